/*
 * Turns received bytes into changes of a simulated display and into answers. The parser splits the
 * input into text, frames, escapes and broken pieces; text goes to the screen, escapes switch the
 * printer, and a frame is decoded, matched with a reply rule and then carried out unless refused.
 * Each parsed piece leaves a record in the command log. The latest link is kept for its clock and
 * for sending; without one, records get time 0 and nothing is sent.
 */
#include "sim/core/HexText.h"
#include "sim/display/DisplayModel.h"

#include <cstdio>

#include "sim/display/Cp866Glyphs.h"

namespace sim {
namespace {

constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kTableOrSpeedMark = 0x4E;

using Kind = DisplayCommandRecord::Kind;

const char* nameOf(Kind kind) {
    switch (kind) {
    case Kind::Text: return "text";
    case Kind::Clear: return "clear";
    case Kind::Cursor: return "cursor";
    case Kind::CodeTable: return "code-table";
    case Kind::Speed: return "speed";
    case Kind::DemoSave: return "demo-save";
    case Kind::DemoShow: return "demo-show";
    case Kind::ReadBack: return "read-back";
    case Kind::PrinterOn: return "printer-on";
    case Kind::PrinterOff: return "printer-off";
    case Kind::UnknownFrame: return "unknown-frame";
    case Kind::UnknownEscape: return "unknown-escape";
    case Kind::BrokenFrame: return "broken-frame";
    }
    return "?";
}

std::string describeReply(const Bytes& reply) {
    if (reply.empty()) return "nothing";
    if (reply.size() == 1 && reply[0] == kAck) return "ACK";
    if (reply.size() == 1 && reply[0] == kNak) return "NAK";
    if (reply.size() == 1) return hexText(reply);
    return std::to_string(reply.size()) + " bytes";
}

bool inRange(int v, int low, int high) { return v >= low && v <= high; }

// The display speed of a speed code 0x31..0x36; 0 for any other byte.
std::uint32_t speedOfCode(std::uint8_t code) {
    static const std::uint32_t kRates[] = {9600, 4800, 2400, 1200, 600, 300};
    // Code 0x33 gives index 2 and so 2400; the range check comes first and keeps the index inside
    // the table.
    return code >= 0x31 && code <= 0x36 ? kRates[code - 0x31] : 0;
}

}  // namespace

std::string DisplayCommandRecord::describe() const {
    std::string line = nameOf(kind);
    if (kind == Kind::Text) {
        std::string shown;
        for (std::uint8_t b : bytes) shown += cp866Glyph(b);
        return line + " \"" + shown + "\" [" + hexText(bytes) + "]";
    }
    for (int n : numbers) line += ' ' + std::to_string(n);
    line += " [" + hexText(bytes) + "]";
    // Only onFrame sets a reply, so escapes and broken frames end at the bytes; a refused frame
    // can end in -> NAK (not carried out).
    if (reply) {
        line += " -> " + describeReply(*reply);
        if (!carriedOut) line += " (not carried out)";
    }
    return line;
}

void DisplayModel::onReceive(const std::uint8_t* data, std::size_t n, DeviceLink& link) {
    // Set before the parser runs, because the handlers below stamp records with the link's clock
    // and answer through it.
    link_ = &link;
    received_.insert(received_.end(), data, data + n);
    for (const DisplayInput& input : parser_.feed(data, n)) {
        switch (input.kind) {
        case DisplayInput::Kind::Text: onText(input.bytes); break;
        case DisplayInput::Kind::Frame: onFrame(input.bytes); break;
        case DisplayInput::Kind::Escape: onEscape(input.bytes); break;
        case DisplayInput::Kind::Broken: commands_.push_back(record(Kind::BrokenFrame, input.bytes)); break;
        }
    }
}

void DisplayModel::onHostOpen(DeviceLink& link) {
    link_ = &link;
    // Only the parser starts afresh; screen, demos, speed, reply rules and records stay as they
    // were.
    parser_.reset();
}

void DisplayModel::setReadBackLimit(int n) {
    readBackLimit_ = n < 0 ? 0 : (n > DisplayScreen::kWidth ? DisplayScreen::kWidth : n);
}

void DisplayModel::sendUnsolicited(const Bytes& bytes, std::uint32_t delayMs) {
    if (link_ && !bytes.empty()) link_->send(bytes, delayMs);
}

std::optional<std::string> DisplayModel::demo(int slot) const {
    // An empty result means either a slot outside 1..3 or a slot nothing was saved to.
    if (!inRange(slot, 1, kDemoSlots)) return std::nullopt;
    return demos_[static_cast<std::size_t>(slot - 1)];
}

void DisplayModel::clearRecords() {
    received_.clear();
    commands_.clear();
}

DisplayCommandRecord DisplayModel::record(Kind kind, const Bytes& bytes) const {
    DisplayCommandRecord r;
    r.kind = kind;
    r.bytes = bytes;
    r.atMs = link_ ? link_->now() : 0;
    return r;
}

void DisplayModel::onText(const Bytes& text) {
    // Control bytes show nothing and leave the cursor where it is.
    for (std::uint8_t b : text)
        if (b >= 0x20) screen_.put(b);
    commands_.push_back(record(Kind::Text, text));
}

void DisplayModel::onEscape(const Bytes& escape) {
    // Starts as unknown and is changed by a known second byte, so the escape must hold at least
    // two bytes.
    DisplayCommandRecord r = record(Kind::UnknownEscape, escape);
    if (escape[1] == 0x47) {
        r.kind = Kind::PrinterOn;
        printerOn_ = true;
    } else if (escape[1] == 0x53) {
        r.kind = Kind::PrinterOff;
        printerOn_ = false;
    }
    r.carriedOut = r.kind != Kind::UnknownEscape;
    commands_.push_back(r);
}

// Decodes without touching the display. For a known letter, kind and numbers are filled in even
// when the parameters are wrong, so the log still shows what was tried.
bool DisplayModel::understand(DisplayCommandRecord& r) const {
    // Drops two leading bytes and the closing one, so the frame needs at least three: 04 01 43 31
    // 58 17 leaves 43 31 58, letter C with 1 and 40.
    const Bytes body(r.bytes.begin() + 2, r.bytes.end() - 1);  // letter and parameters
    if (body.empty()) {
        r.letter = '?';
        return false;
    }
    const char letter = static_cast<char>(body[0]);
    const Bytes p(body.begin() + 1, body.end());
    auto number = [&p](std::size_t i) { return static_cast<int>(p[i]) - 0x30; };
    for (std::size_t i = 0; i < p.size(); ++i) r.numbers.push_back(number(i));
    r.letter = letter;
    switch (letter) {
    case 'C':
        r.kind = Kind::Clear;
        return p.size() == 2 && inRange(number(0), 1, 40) && inRange(number(1), 1, 40);
    case 'P':
        r.kind = Kind::Cursor;
        return p.size() == 1 && inRange(number(0), 1, 40);
    case 'I':
        r.kind = Kind::CodeTable;
        if (p.size() != 2 || p[1] != kTableOrSpeedMark) return false;
        // The table number is one above the parameter: byte 0x30 gives table 1 and 0x3A gives 11.
        r.numbers = {number(0) + 1};
        return inRange(number(0) + 1, 1, 11);
    case 'D':
        // D 33 4E becomes speed 2400 and goes by letter B, which reply rules look for. No demo
        // show is lost, as 0x4E would be parameter 30, outside 1..7.
        if (p.size() == 2 && p[1] == kTableOrSpeedMark) {
            r.kind = Kind::Speed;
            r.letter = 'B';
            r.numbers = {static_cast<int>(speedOfCode(p[0]))};
            return speedOfCode(p[0]) != 0;
        }
        r.kind = Kind::DemoShow;
        return p.size() == 2 && inRange(number(0), 1, 7) && inRange(number(1), 1, 7);
    case 'S':
        r.kind = Kind::DemoSave;
        return p.size() == 1 && inRange(number(0), 1, kDemoSlots);
    case 'T':
        r.kind = Kind::ReadBack;
        return p.empty();
    default:
        return false;
    }
}

// Call it only for a record that understand accepted: the numbers are indexed here without a
// further check.
void DisplayModel::carryOut(const DisplayCommandRecord& r) {
    switch (r.kind) {
    case Kind::Clear: screen_.clear(r.numbers[0], r.numbers[1]); break;
    case Kind::Cursor: screen_.setCursor(r.numbers[0]); break;
    case Kind::CodeTable: codeTable_ = r.numbers[0]; break;
    case Kind::Speed: speed_ = static_cast<std::uint32_t>(r.numbers[0]); break;
    case Kind::DemoSave: demos_[static_cast<std::size_t>(r.numbers[0] - 1)] = screen_.bytes(); break;
    case Kind::DemoShow:
        // Demo a shows what slot a holds (slots 1..3); b only goes into the record.
        shownDemo_ = std::make_pair(r.numbers[0], r.numbers[1]);
        // Slots 4..7 pass the check in understand but hold nothing, so the screen stays as it is,
        // just as for an empty slot.
        if (auto saved = demo(r.numbers[0])) screen_.load(*saved);
        break;
    default: break;
    }
}

Bytes DisplayModel::readBackAnswer() const {
    const std::string& cells = screen_.bytes();
    return Bytes(cells.begin(), cells.begin() + readBackLimit_);
}

void DisplayModel::onFrame(const Bytes& frame) {
    DisplayCommandRecord r = record(Kind::UnknownFrame, frame);
    const bool understood = understand(r);
    // Asked after understand has set the letter, and even for a frame that was not understood; the
    // call can use up a one-off rule.
    const DisplayReply reply = replies_.replyFor(r.letter);
    Bytes answer;
    bool refused = !understood;
    switch (reply.kind) {
    case DisplayReply::Kind::Normal:
        if (r.kind == Kind::ReadBack && understood)
            answer = readBackAnswer();
        else
            answer = {understood ? kAck : kNak};
        break;
    // Silence withholds the answer only; an understood command is still carried out.
    case DisplayReply::Kind::Silent: break;
    case DisplayReply::Kind::Byte:
        answer = {reply.byte};
        // A forced NAK also stops the command, so the display does not change after refusing.
        // Another byte, even ACK, does not make a bad frame run.
        refused = refused || reply.byte == kNak;
        break;
    }
    if (!refused) carryOut(r);
    r.carriedOut = !refused;
    r.reply = answer;
    if (link_ && !answer.empty()) link_->send(answer, reply.delayMs.value_or(0));
    commands_.push_back(r);
}

}  // namespace sim
