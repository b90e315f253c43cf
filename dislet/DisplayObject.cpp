/*
 * Turns a host's indexed property accesses and procedure calls into display commands and holds the
 * values that scripts read back. A procedure enters at callProcedure, which clears the error, and
 * is carried out by connect() or run(); these convert and check the parameters before they drive
 * protocol_. The protocol object is built with status_ and log_, so the command code and the
 * properties work on the same error and text. onInit must come before a Connect can succeed: it
 * replaces the protocol object and resets most of the state, but keeps the port number and code
 * table loaded from the profile.
 */
#include "dislet/DisplayObject.h"

#include <algorithm>
#include <iterator>

using frame::Answer;
using frame::Value;

namespace dislet {
namespace {

using Kind = Value::Kind;
// Every property is readable and none writable (a write stores all the same).
constexpr frame::PropertyInfo kNumber = {Kind::Integer, true, false};
constexpr frame::PropertyInfo kText = {Kind::Text, true, false};
constexpr frame::PropertyInfo kProperties[] = {
    kNumber,   // NumPort
    kNumber,   // BaudRate
    kNumber,   // CodeTable
    kText,     // String
    kNumber,   // PosCursor
    kNumber,   // Enabled
    kNumber,   // CodeError
    kText,     // ErrorDescription
};
// This checks the row count only. The rows are found by enum value, so a new property needs its
// row at the same place as its enumerator.
static_assert(std::size(kProperties) == DisplayObject::kPropertyCount);

// Every method is a procedure; the number is its parameter count.
constexpr frame::MethodInfo kMethods[] = {
    {0, false},   // Connect
    {0, false},   // Disconnect
    {1, false},   // SetNumPort(port)
    {1, false},   // SetBaudRate(speed)
    {1, false},   // SetCodeTable(table)
    {1, false},   // AddString(text)
    {1, false},   // PutString(text)
    {1, false},   // AddChar(hex)
    {2, false},   // Clear(from, to)
    {1, false},   // SetCursor(position)
    {1, false},   // SaveDemo(number)
    {2, false},   // ShowDemo(from, to)
    {0, false},   // PrinterOn
    {0, false},   // PrinterOff
    {0, false},   // GetString
};
// As with the properties, the order of rows must follow the Method enum; a swap of two rows would
// still compile.
static_assert(std::size(kMethods) == DisplayObject::kMethodCount);

constexpr frame::MemberTable kMembers(kProperties, kMethods);

// Cuts trailing blanks and control characters (codes up to 0x20).
std::string trimTrailing(std::string text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.pop_back();
    return text;
}

bool inRange(long long v, long long low, long long high) { return v >= low && v <= high; }

}  // namespace

// Until InitComponent the object has a port object that is never opened.
DisplayObject::DisplayObject(platform::System& system)
    : Component(kMembers),
      system_(system),
      log_([&system] { return system.openExchangeLog("dislet"); }),
      protocol_(std::make_unique<DisplayProtocol>(system, status_, log_)) {}

DisplayObject::~DisplayObject() = default;

// --- properties ---

Answer DisplayObject::get(long index, Value& out) {
    // Reads come from memory and send nothing to the display. An unknown index leaves `out`
    // untouched.
    switch (index) {
    case kNumPort: out = Value::ofInteger(numPort_); break;
    case kBaudRate: out = Value::ofInteger(baudRate_); break;
    case kCodeTable: out = Value::ofInteger(codeTable_); break;
    case kString: out = Value::ofText(status_.text); break;
    case kPosCursor: out = Value::ofInteger(posCursor_); break;
    case kEnabled: out = Value::ofInteger(enabled_); break;
    case kCodeError: out = Value::ofInteger(status_.codeError); break;
    case kErrorDescription: out = Value::ofText(status_.errorDescription); break;
    default: return Answer::False;
    }
    return Answer::Ok;
}

// Although no property is writable, a write stores into the field; a value
// that does not convert leaves the field as it was.
Answer DisplayObject::set(long index, const frame::Args& value) {
    // The switch sets exactly one of the two pointers, and that choice decides below whether the
    // value is converted as a number or as text.
    int32_t* integerField = nullptr;
    std::string* textField = nullptr;
    switch (index) {
    case kNumPort: integerField = &numPort_; break;
    case kBaudRate: integerField = &baudRate_; break;
    case kCodeTable: integerField = &codeTable_; break;
    case kString: textField = &status_.text; break;
    case kPosCursor: integerField = &posCursor_; break;
    case kEnabled: integerField = &enabled_; break;
    case kCodeError: integerField = &status_.codeError; break;
    case kErrorDescription: textField = &status_.errorDescription; break;
    default: return Answer::False;
    }
    if (integerField) {
        int32_t v = 0;
        if (value.toInteger(0, v)) *integerField = v;
    } else {
        std::string v;
        if (value.toText(0, v)) *textField = v;
    }
    // Needed for a long String; harmless for the other properties. A write has no further effect
    // here: a new NumPort does not move the port and a new CodeTable is not sent until the next
    // Connect that opens the port.
    keepNewestText();
    return Answer::Ok;
}

// --- methods ---

Answer DisplayObject::callProcedure(long method, frame::Args& params) {
    // Both parts are cleared together, so an error seen after the call does not stem from an
    // earlier one.
    status_.codeError = 0;
    status_.errorDescription.clear();
    return Component::callProcedure(method, params);
}

Answer DisplayObject::call(long method, frame::Args& params, Value&) {
    // Connect alone reports failure through its answer. The other procedures answer Ok even when
    // they did nothing.
    if (method == kConnect) return connect();
    run(method, params);
    return Answer::Ok;
}

Answer DisplayObject::connect() {
    // A repeated Connect sends nothing and leaves the cursor and the text on the display alone.
    if (protocol_->isOpen()) return Answer::Ok;
    protocol_->pointAt(comPort_);   // a number set while the port was open counts now
    log_.reopen();                  // a log switched on meanwhile starts here
    // The flag is tested first, so before onInit no attempt is made to open the port and the
    // caller gets the connection error.
    if (!initialised_ || !protocol_->open()) {
        setConnectionError(status_);
        return Answer::False;
    }
    enabled_ = 1;
    // Passing the field to its own setter normalises it: a code table of 0 becomes 11 before it is
    // sent.
    applyCodeTable(codeTable_);
    protocol_->clearAll();
    // Matches the display that was just cleared from position 1, so the next AddString starts
    // there.
    posCursor_ = 1;
    return Answer::Ok;
}

// Every parameter that does not convert makes the method do nothing.
void DisplayObject::run(long method, const frame::Args& params) {
    int32_t a = 0, b = 0;
    std::string text;
    switch (method) {
    case kDisconnect:
        protocol_->close();
        enabled_ = 0;
        return;
    case kSetNumPort:
        if (!params.toInteger(0, a)) return;
        // A number outside 1..9 leaves NumPort as it was but still points the port at COM1: after
        // SetNumPort(3), SetNumPort(12) keeps 3 in the property and selects COM1 for the next
        // opening.
        if (inRange(a, 1, 9)) numPort_ = a;
        pointPortAt(inRange(a, 1, 9) ? a : 1);
        return;
    case kSetBaudRate:
        if (!params.toInteger(0, a)) return;
        {
            // speedCode also stores the speed in baudRate_, so the property shows the speed chosen
            // even when the request was unknown.
            const uint8_t code = speedCode(a, baudRate_);
            protocol_->setDisplaySpeed(code);
        }
        return;
    case kSetCodeTable:
        if (!params.toInteger(0, a)) return;
        applyCodeTable(a);
        return;
    case kAddString:
        if (!params.toText(0, text)) return;
        text = trimTrailing(text);
        // A text of blanks alone ends here, with no traffic and no cursor movement.
        if (text.empty()) return;
        // The text is written at the old position, so the cursor may only be advanced afterwards.
        protocol_->writeText(text, posCursor_);
        advanceCursor(text.size());
        return;
    case kPutString:
        if (!params.toText(0, text)) return;
        // Unlike AddString, trailing blanks are kept and posCursor_ does not move, so a second
        // PutString starts at the same place. The cut to 40 bytes is the length of the whole
        // display range.
        if (text.size() > 40) text.resize(40);
        if (!text.empty()) protocol_->writeText(text, posCursor_);
        return;
    case kAddChar:
        if (!params.toText(0, text)) return;
        text = trimTrailing(text);
        if (text.size() != 1 && text.size() != 2) return;
        protocol_->writeRawByte(HexTextToByte(text), posCursor_);
        // One or two characters describe one byte, so the cursor moves by 1 and not by the text's
        // length.
        advanceCursor(1);
        return;
    case kClear:
        if (!params.toInteger(0, a) || !params.toInteger(1, b)) return;
        // Both ends are checked before anything is sent, so a bad second number does not leave a
        // half-done command.
        if (!inRange(a, 1, 40) || !inRange(b, 1, 40)) return;
        protocol_->clearRange(a, b);
        posCursor_ = a;
        return;
    case kSetCursor:
        if (!params.toInteger(0, a) || !inRange(a, 1, 40)) return;
        protocol_->setCursor(a);
        posCursor_ = a;
        return;
    case kSaveDemo:
        if (!params.toInteger(0, a) || !inRange(a, 1, 3)) return;
        protocol_->saveDemo(a);
        return;
    case kShowDemo:
        if (!params.toInteger(0, a) || !params.toInteger(1, b)) return;
        if (!inRange(a, 1, 7) || !inRange(b, 1, 7)) return;
        protocol_->showDemo(a, b);
        return;
    case kPrinterOn:
        protocol_->printerOn();
        return;
    case kPrinterOff:
        protocol_->printerOff();
        return;
    case kGetString:
        protocol_->readBack();
        return;
    default:
        return;
    }
}

void DisplayObject::applyCodeTable(int32_t n) {
    // The default is resolved before storing, so the property holds the number that is sent and
    // not the one asked for.
    codeTable_ = codeTableOrDefault(n);
    protocol_->selectCodeTable(codeTable_);
}

void DisplayObject::pointPortAt(int32_t n) {
    comPort_ = inRange(n, 2, 9) ? n : 1;
    // Only comPort_ and the protocol are changed; numPort_ is the caller's business, since it may
    // hold a number that was not usable.
    protocol_->pointAt(comPort_);
}

void DisplayObject::keepNewestText() {
    std::string& text = status_.text;
    // Cuts from the front, so the end of the text, which is the newest part, survives.
    if (text.size() > kStringLimit) text.erase(0, text.size() - kStringLimit);
}

// Signed arithmetic: a cursor written through the property table may be
// negative, and the result must not depend on the width of size_t.
void DisplayObject::advanceCursor(size_t k) {
    // A cursor at 38 moved by 5 gives 43 and so 2; one at 36 moved by 5 gives 41, remainder 0,
    // which the next line raises to 1.
    posCursor_ = static_cast<int32_t>((static_cast<int64_t>(posCursor_) + static_cast<int64_t>(k)) % 41);
    if (posCursor_ == 0) posCursor_ = 1;
}

// --- settings and life cycle ---

bool DisplayObject::loadSettings(frame::Profile& profile) {
    Value port = Value::ofInteger(0);
    if (!profile.read("NumPort:0", port)) return false;
    // Taken over before the second read, so a profile without a code table returns false with the
    // port number already loaded. The port itself is pointed at this number by onInit.
    numPort_ = port.integer;
    Value table = Value::ofInteger(0);
    if (!profile.read("CodeTable:0", table)) return false;
    codeTable_ = table.integer;
    return true;
}

void DisplayObject::saveSettings(frame::Profile& profile) {
    profile.write("NumPort:0", Value::ofInteger(numPort_));
    profile.write("CodeTable:0", Value::ofInteger(codeTable_));
}

void DisplayObject::onInit(const frame::HostServices& host) {
    ownerWindow_ = host.mainWindow;
    protocol_ = std::make_unique<DisplayProtocol>(system_, status_, log_);
    initialised_ = true;
    // Has to follow the creation of the new protocol object, which would otherwise not know the
    // port.
    pointPortAt(numPort_);
    baudRate_ = 9600;
    posCursor_ = 1;
    status_.text.clear();
    enabled_ = 0;
    status_.codeError = 0;
    status_.errorDescription.clear();
}

int32_t DisplayObject::getSetting(int slot) {
    // The slot numbers must agree with setSetting; an unknown slot reads as 0.
    if (slot == 0) return numPort_;
    if (slot == 1) return codeTable_;
    return 0;
}

// The settings page's writes are no host calls: the log gets its own lines.
void DisplayObject::setSetting(int slot, int32_t value) {
    if (slot == 0) {
        if (log_.on()) log_.call("settings page: port number " + std::to_string(value));
        // The number is stored as given, while pointPortAt maps 0 or 12 to COM1.
        numPort_ = value;
        pointPortAt(value);
    } else if (slot == 1) {
        if (log_.on()) log_.call("settings page: code table " + std::to_string(value));
        applyCodeTable(value);
        // The second line shows the table really used: a request for 0 is logged first as 0 and
        // then as 11 with the outcome.
        if (log_.on()) log_.call("settings page: code table " + std::to_string(codeTable_) + " -> " + outcomeForLog());
    }
}

std::string DisplayObject::outcomeForLog() { return errorForLog(status_.codeError, status_.errorDescription); }

}  // namespace dislet
