/*
 * Builds the byte sequences sent to the display and turns such sequences back into words for the
 * log. Most commands pass through framed(), which wraps a letter and its parameters between a
 * fixed start and end and notes the reply letter; read-back and the printer switches are plain
 * bytes. describeCommand recognises the same layouts from the other side, so a changed frame must
 * be changed in both places. Apart from speedCode's output argument, the functions work on their
 * arguments and constants alone.
 */
#include "dislet/protocol/DisplayCommands.h"

#include <initializer_list>

#include "common/ExchangeLog.h"

namespace dislet {
namespace {

constexpr uint8_t kEot = 0x04;
constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kEtb = 0x17;
constexpr uint8_t kTableOrSpeedMark = 0x4E;  // 'N' after the code-table and speed parameters

// One byte per number, even beyond 9: 40 becomes 0x58. Values above 207 would not fit.
uint8_t number(int n) { return static_cast<uint8_t>(0x30 + n); }

// The frame is built in one buffer of its final size: growing a 3-byte
// vector by an insert made the compiler see a copy past its old end.
FramedCommand framed(char replyLetter, uint8_t frameLetter, std::initializer_list<uint8_t> parameters) {
    FramedCommand command{replyLetter, {}};
    // The 4 covers the two start bytes, the letter and the end byte.
    command.bytes.reserve(parameters.size() + 4);
    command.bytes.push_back(kEot);
    command.bytes.push_back(kSoh);
    command.bytes.push_back(frameLetter);
    for (uint8_t parameter : parameters) command.bytes.push_back(parameter);
    command.bytes.push_back(kEtb);
    return command;
}

struct SpeedRow {
    int32_t baud;
    uint8_t code;
};
constexpr SpeedRow kSpeeds[] = {{9600, 0x31}, {4800, 0x32}, {2400, 0x33}, {1200, 0x34}, {600, 0x35}, {300, 0x36}};

}  // namespace

FramedCommand clearRangeCommand(int first, int last) { return framed('C', 'C', {number(first), number(last)}); }

// Gives 04 01 43 31 58 17.
FramedCommand clearAllCommand() { return clearRangeCommand(1, 40); }

FramedCommand cursorCommand(int position) { return framed('P', 'P', {number(position)}); }

FramedCommand codeTableCommand(int table) {
    // Tables count from 1 for callers and from 0 in the frame: 11 is sent as 0x30 + 10 = 0x3A, and
    // so is an invalid 0.
    return framed('I', 'I', {number(codeTableOrDefault(table) - 1), kTableOrSpeedMark});
}

// The frame letter 'D' is shared with the demo command; the closing mark tells them apart.
FramedCommand speedCommand(uint8_t speedCode) { return framed('B', 'D', {speedCode, kTableOrSpeedMark}); }

FramedCommand saveDemoCommand(int n) { return framed('S', 'S', {number(n)}); }

FramedCommand showDemoCommand(int first, int second) { return framed('D', 'D', {number(first), number(second)}); }

Bytes readBackCommand() { return {kEot, kSoh, 'T', kEtb}; }

Bytes printerOnBytes() { return {0x1B, 0x47}; }

Bytes printerOffBytes() { return {0x1B, 0x53}; }

int32_t codeTableOrDefault(int32_t table) { return table >= 1 && table <= 11 ? table : 11; }

// 0 is no speed in the table, so callers can use it as "unknown".
int32_t speedOfCode(uint8_t code) {
    for (const SpeedRow& row : kSpeeds)
        if (row.code == code) return row.baud;
    return 0;
}

const char* codeTableName(int table) {
    static const char* const kNames[] = {"U.S.A.", "France", "Germany", "U.K.",   "Denmark 1", "Sweden",
                                         "Italy",  "Spain",  "Japan",   "Norway", "Russia"};
    // The answer for an unknown table is an empty string and not null, because describeFrame
    // builds a std::string from it.
    return table >= 1 && table <= 11 ? kNames[table - 1] : "";
}

namespace {

// A parameter byte as the number it carries (0x30 + n), or in hex when it
// is below 0x30 and so carries none.
std::string parameter(uint8_t b) {
    if (b < 0x30) return "0x" + common::hexByte(b);
    return std::to_string(b - 0x30);
}

std::string describeFrame(const Bytes& f) {
    // Relies on describeCommand's length check; with fewer than 4 bytes the unsigned subtraction
    // would wrap.
    const std::size_t params = f.size() - 4;
    const auto p = [&f](std::size_t i) { return f[3 + i]; };
    switch (f[2]) {
    case 'C':
        if (params == 2) return "clear " + parameter(p(0)) + ".." + parameter(p(1));
        break;
    case 'P':
        if (params == 1) return "cursor " + parameter(p(0));
        break;
    case 'I':
        // Without the lower bound a smaller byte would yield a table number of 0 or less. 0x3A
        // gives 58 - 48 + 1 = 11, "code table 11 Russia".
        if (params == 2 && p(1) == kTableOrSpeedMark && p(0) >= 0x30) {
            const int table = p(0) - 0x30 + 1;
            const std::string name = codeTableName(table);
            return "code table " + std::to_string(table) + (name.empty() ? "" : " " + name);
        }
        break;
    case 'D':
        // Must be tested before the demo case, which also has two parameters. Demo numbers up to 7
        // end at 0x37 and so do not collide with the mark 0x4E.
        if (params == 2 && p(1) == kTableOrSpeedMark) {
            const int32_t speed = speedOfCode(p(0));
            return speed ? "display speed " + std::to_string(speed) : "display speed, unknown code " + parameter(p(0));
        }
        if (params == 2) return "show demo " + parameter(p(0)) + ", " + parameter(p(1));
        break;
    case 'S':
        if (params == 1) return "save demo " + parameter(p(0));
        break;
    case 'T':
        if (params == 0) return "read back";
        break;
    default:
        break;
    }
    // Frames whose letter or parameter count does not fit end here; an unprintable letter is shown
    // as '?' to keep the log readable.
    return std::string("unknown frame, letter ") + static_cast<char>(f[2] >= 0x20 && f[2] < 0x7F ? f[2] : '?');
}

}  // namespace

std::string describeCommand(const Bytes& bytes) {
    // The length test comes first because the indexing and back() need those bytes to exist.
    if (bytes.size() >= 4 && bytes[0] == kEot && bytes[1] == kSoh && bytes.back() == kEtb) return describeFrame(bytes);
    if (bytes == printerOnBytes()) return "printer on";
    if (bytes == printerOffBytes()) return "printer off";
    return "bytes";
}

// `recorded` is set on every path: 4800 returns 0x32 and records 4800, while 1000 returns 0x31 and
// records 9600.
uint8_t speedCode(int32_t requested, int32_t& recorded) {
    for (const SpeedRow& row : kSpeeds) {
        if (row.baud == requested) {
            recorded = requested;
            return row.code;
        }
    }
    recorded = 9600;
    return 0x31;
}

}  // namespace dislet
