/*
 * Carries the host's property reads, writes and procedure calls over to the display protocol. An
 * index picks a handler from tables built from the same rows as the member table; the handlers
 * convert and check parameters and then call protocol_. The protocol is given status_ and log_ of
 * this object, and the error and text properties read status_. posCursor_ is this object's own
 * count of the cursor position, so each handler that moves the cursor must update it. onInit() has
 * to run before connect() can open the port.
 */
#include "dislet/DisplayObject.h"

#include <algorithm>

#include "dislet/protocol/DisplayDescriber.h"

using frame::Answer;
using frame::Value;

namespace dislet {
namespace {

// Cuts trailing blanks and control characters (codes up to 0x20).
std::string trimTrailing(std::string text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.pop_back();
    return text;
}

// Both ends belong to the range.
bool inRange(long long v, long long low, long long high) { return v >= low && v <= high; }

}  // namespace

// Until InitComponent the object has a port object that is never opened.
DisplayObject::DisplayObject(platform::System& system)
    : Component(kMembers),
      system_(system),
      log_([&system] { return system.openExchangeLog("dislet"); }),
      protocol_(std::make_unique<DisplayProtocol>(system, status_, log_)) {
    // Runs when a header is written, so it reports the protocol and code table of that moment,
    // also after onInit() has replaced the protocol.
    log_.describeSettings([this] {
        return protocol_ ? protocol_->settingsForLog() + ", code table " + std::to_string(codeTable_) : std::string();
    });
}

// The port's closed line while everything the header reads is there.
DisplayObject::~DisplayObject() {
    if (protocol_) protocol_->close();
}

// --- properties ---

const frame::PropertyHandlers<DisplayObject> DisplayObject::kPropertyHandlers[] = {DISLET_PROPERTIES(ZV_PROPERTY_HANDLERS)};

// The index goes straight into the handler table, so it must be that of a row.
Answer DisplayObject::get(long index, Value& out) {
    out = frame::readProperty(*this, kPropertyHandlers[index], index);
    return Answer::Ok;
}

// Although no property is writable, a write stores into the field; a value
// that does not convert leaves the field as it was.
Answer DisplayObject::set(long index, const frame::Args& value) {
    frame::writeProperty(*this, kPropertyHandlers[index], kProperties[index].kind, index, value);
    // A write to String stores the text at its full length; this brings it back under the limit.
    keepNewestText();
    return Answer::Ok;
}

Value DisplayObject::readNumPort(long) const { return Value::ofInteger(numPort_); }
Value DisplayObject::readBaudRate(long) const { return Value::ofInteger(baudRate_); }
Value DisplayObject::readCodeTable(long) const { return Value::ofInteger(codeTable_); }
Value DisplayObject::readString(long) const { return Value::ofText(status_.text); }
Value DisplayObject::readPosCursor(long) const { return Value::ofInteger(posCursor_); }
// 0 while the display's port is lost (its device went away and could not be
// opened again yet); 1 again once a call has opened it.
Value DisplayObject::readEnabled(long) const { return Value::ofInteger(protocol_->portLost() ? 0 : enabled_); }
Value DisplayObject::readCodeError(long) const { return Value::ofInteger(status_.lastError); }
Value DisplayObject::readErrorDescription(long) const { return Value::ofText(status_.errorDescription); }

void DisplayObject::writeNumPort(long, const Value& v) { numPort_ = v.integer; }
void DisplayObject::writeBaudRate(long, const Value& v) { baudRate_ = v.integer; }
void DisplayObject::writeCodeTable(long, const Value& v) { codeTable_ = v.integer; }
void DisplayObject::writeString(long, const Value& v) { status_.text = v.text; }
void DisplayObject::writePosCursor(long, const Value& v) { posCursor_ = v.integer; }
void DisplayObject::writeEnabled(long, const Value& v) { enabled_ = v.integer; }
void DisplayObject::writeCodeError(long, const Value& v) { status_.lastError = v.integer; }
void DisplayObject::writeErrorDescription(long, const Value& v) { status_.errorDescription = v.text; }

// --- methods ---

#define DISLET_METHOD_HANDLER(name, russian, parameters, kind, handler) &DisplayObject::handler,
// The rows also make the Method enumeration, so a method's number and its handler's place here
// stay in step when a row is added or moved.
const DisplayObject::Run DisplayObject::kMethodHandlers[] = {DISLET_METHODS(DISLET_METHOD_HANDLER)};
#undef DISLET_METHOD_HANDLER

// Cleared before the dispatch, so that the error a script reads afterwards is not left over from
// an earlier call.
Answer DisplayObject::callProcedure(long method, frame::Args& params) {
    status_.lastError = 0;
    status_.errorDescription.clear();
    return Component::callProcedure(method, params);
}

// The result is left alone, as every row is a procedure.
Answer DisplayObject::call(long method, frame::Args& params, Value&) { return (this->*kMethodHandlers[method])(params); }

Answer DisplayObject::connect(const frame::Args&) {
    // A second Connect changes nothing: the display is not cleared and the cursor count stays.
    if (protocol_->isOpen()) return Answer::Ok;
    protocol_->pointAt(comPort_);   // a number set while the port was open counts now
    log_.reopen();                  // a log switched on meanwhile starts here
    // The flag is tested first, so open() is not tried on the protocol made by the constructor.
    if (!initialised_ || !protocol_->open()) {
        setConnectionError(status_);
        return Answer::False;
    }
    enabled_ = 1;
    // A table loaded from the profile or written as a property has only been stored so far; it is
    // checked and selected here, once the port is open.
    applyCodeTable(codeTable_);
    protocol_->clearAll();
    posCursor_ = 1;
    return Answer::Ok;
}

Answer DisplayObject::disconnect(const frame::Args&) {
    protocol_->close();
    enabled_ = 0;
    return Answer::Ok;
}

// Only 1 to 9 is stored. With 12, NumPort keeps its former value while the port is pointed at
// COM1.
Answer DisplayObject::setNumPort(const frame::Args& params) {
    int32_t a = 0;
    if (!params.toInteger(0, a)) return Answer::Ok;
    if (inRange(a, 1, 9)) numPort_ = a;
    pointPortAt(inRange(a, 1, 9) ? a : 1);
    return Answer::Ok;
}

Answer DisplayObject::setBaudRate(const frame::Args& params) {
    int32_t a = 0;
    if (params.toInteger(0, a)) protocol_->setDisplaySpeed(speedCode(a, baudRate_));
    return Answer::Ok;
}

Answer DisplayObject::setCodeTable(const frame::Args& params) {
    int32_t a = 0;
    if (params.toInteger(0, a)) applyCodeTable(a);
    return Answer::Ok;
}

Answer DisplayObject::addString(const frame::Args& params) {
    std::string text;
    if (!params.toText(0, text)) return Answer::Ok;
    // Text of nothing but blanks ends up empty: it is neither written nor moves the cursor.
    text = trimTrailing(text);
    if (text.empty()) return Answer::Ok;
    protocol_->writeText(text, posCursor_);
    // Moved after the write, which needs the position where the text starts.
    advanceCursor(text.size());
    return Answer::Ok;
}

// Unlike addString(), this keeps trailing blanks, cuts the text to 40 bytes and does not call
// advanceCursor().
Answer DisplayObject::putString(const frame::Args& params) {
    std::string text;
    if (!params.toText(0, text)) return Answer::Ok;
    if (text.size() > 40) text.resize(40);
    if (!text.empty()) protocol_->writeText(text, posCursor_);
    return Answer::Ok;
}

Answer DisplayObject::addChar(const frame::Args& params) {
    std::string text;
    if (!params.toText(0, text)) return Answer::Ok;
    text = trimTrailing(text);
    if (text.size() != 1 && text.size() != 2) return Answer::Ok;
    protocol_->writeRawByte(HexTextToByte(text), posCursor_);
    // The one or two characters stand for a single byte, so the count moves by 1 in both cases.
    advanceCursor(1);
    return Answer::Ok;
}

// Both numbers are checked before anything is sent. Clear(5, 10) leaves the cursor count at 5.
Answer DisplayObject::clear(const frame::Args& params) {
    int32_t a = 0, b = 0;
    if (!params.toInteger(0, a) || !params.toInteger(1, b)) return Answer::Ok;
    if (!inRange(a, 1, 40) || !inRange(b, 1, 40)) return Answer::Ok;
    protocol_->clearRange(a, b);
    posCursor_ = a;
    return Answer::Ok;
}

Answer DisplayObject::setCursor(const frame::Args& params) {
    int32_t a = 0;
    if (!params.toInteger(0, a) || !inRange(a, 1, 40)) return Answer::Ok;
    protocol_->setCursor(a);
    posCursor_ = a;
    return Answer::Ok;
}

// Numbers 1 to 3 can be saved, while showDemo() takes 1 to 7; others send nothing.
Answer DisplayObject::saveDemo(const frame::Args& params) {
    int32_t a = 0;
    if (params.toInteger(0, a) && inRange(a, 1, 3)) protocol_->saveDemo(a);
    return Answer::Ok;
}

Answer DisplayObject::showDemo(const frame::Args& params) {
    int32_t a = 0, b = 0;
    if (!params.toInteger(0, a) || !params.toInteger(1, b)) return Answer::Ok;
    if (inRange(a, 1, 7) && inRange(b, 1, 7)) protocol_->showDemo(a, b);
    return Answer::Ok;
}

Answer DisplayObject::printerOn(const frame::Args&) {
    protocol_->printerOn();
    return Answer::Ok;
}

Answer DisplayObject::printerOff(const frame::Args&) {
    protocol_->printerOff();
    return Answer::Ok;
}

// As a procedure it hands no text back to the script, which reads the String property instead.
Answer DisplayObject::getString(const frame::Args&) {
    protocol_->readBack();
    return Answer::Ok;
}

// The number is stored after the default has been applied, so the property, the profile and the
// log header name the table that was selected.
void DisplayObject::applyCodeTable(int32_t n) {
    codeTable_ = codeTableOrDefault(n);
    protocol_->selectCodeTable(codeTable_);
}

// numPort_ is not touched here: a 0 from the profile still reads as 0 while comPort_ becomes 1.
void DisplayObject::pointPortAt(int32_t n) {
    comPort_ = inRange(n, 2, 9) ? n : 1;
    protocol_->pointAt(comPort_);
}

void DisplayObject::keepNewestText() {
    std::string& text = status_.text;
    // Cuts from the front, so text that is 3 bytes over the limit loses its oldest 3.
    if (text.size() > kStringLimit) text.erase(0, text.size() - kStringLimit);
}

// Signed arithmetic: a cursor written through the property table may be
// negative, and the result must not depend on the width of size_t.
void DisplayObject::advanceCursor(size_t k) {
    // Position 40 plus 1 gives 41, the remainder is 0, and the next line turns that into 1. A
    // negative position can stay negative: -5 plus 3 gives -2.
    posCursor_ = static_cast<int32_t>((static_cast<int64_t>(posCursor_) + static_cast<int64_t>(k)) % 41);
    if (posCursor_ == 0) posCursor_ = 1;
}

// --- settings and life cycle ---

bool DisplayObject::loadSettings(frame::Profile& profile) {
    Value port = Value::ofInteger(0);
    // A failed read returns at once, so when only the code table cannot be read, the port number
    // has already been taken over. These are plain stores: onInit() points the port and connect()
    // selects the table.
    if (!profile.read("NumPort:0", port)) return false;
    numPort_ = port.integer;
    Value table = Value::ofInteger(0);
    if (!profile.read("CodeTable:0", table)) return false;
    codeTable_ = table.integer;
    return true;
}

// Saves the number as it was set, not the COM port derived from it in comPort_.
void DisplayObject::saveSettings(frame::Profile& profile) {
    profile.write("NumPort:0", Value::ofInteger(numPort_));
    profile.write("CodeTable:0", Value::ofInteger(codeTable_));
}

// Puts the object into its starting state with a new, unopened protocol. The port number and code
// table are not reset, so values loaded before this call survive it.
void DisplayObject::onInit(const frame::HostServices& host) {
    ownerWindow_ = host.mainWindow;
    protocol_ = std::make_unique<DisplayProtocol>(system_, status_, log_);
    initialised_ = true;
    pointPortAt(numPort_);
    baudRate_ = 9600;
    posCursor_ = 1;
    status_.text.clear();
    enabled_ = 0;
    status_.lastError = 0;
    status_.errorDescription.clear();
}

// A slot other than 0 and 1 reads as 0, and setSetting() ignores it.
int32_t DisplayObject::getSetting(int slot) {
    if (slot == 0) return numPort_;
    if (slot == 1) return codeTable_;
    return 0;
}

// The settings page's writes are no host calls: the log gets its own lines.
void DisplayObject::setSetting(int slot, int32_t value) {
    if (slot == 0) {
        log_.call([&] { return "settings page: port number " + std::to_string(value); });
        // Stored as given, without the 1 to 9 check of setNumPort(); pointPortAt() still falls
        // back to COM1.
        numPort_ = value;
        pointPortAt(value);
    } else if (slot == 1) {
        log_.call([&] { return "settings page: code table " + std::to_string(value); });
        applyCodeTable(value);
        // The first line holds the number asked for, this one the number in force after the
        // default was applied, with the error state. Bytes logged while the table is selected fall
        // between the two.
        log_.call([&] { return "settings page: code table " + std::to_string(codeTable_) + " -> " + outcomeForLog(); });
    }
}

std::string DisplayObject::outcomeForLog() { return errorForLog(status_.lastError, status_.errorDescription); }

}  // namespace dislet
