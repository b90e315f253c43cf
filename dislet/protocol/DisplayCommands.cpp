/*
 * Turns display operations into the exact bytes to send, and maps speed codes and code table
 * numbers to values and names. The framed commands go through one helper that adds the control
 * bytes around a letter and its parameters, and pairs the frame with the letter a refusal is
 * charged to. Nothing here does I/O or keeps state between calls.
 */
#include "dislet/protocol/DisplayCommands.h"

#include <initializer_list>

namespace dislet {
namespace {

// 1 becomes 0x31 and 40 becomes 0x58, so the result is a digit character only for 0 to 9.
uint8_t number(int n) { return static_cast<uint8_t>(0x30 + n); }

// The frame is built in one buffer of its final size: growing a 3-byte
// vector by an insert made the compiler see a copy past its old end.
FramedCommand framed(char replyLetter, uint8_t frameLetter, std::initializer_list<uint8_t> parameters) {
    FramedCommand command{replyLetter, {}};
    // The 4 extra bytes are kEot, kSoh, the letter and kEtb.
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

FramedCommand clearAllCommand() { return clearRangeCommand(1, 40); }

FramedCommand cursorCommand(int position) { return framed('P', 'P', {number(position)}); }

FramedCommand codeTableCommand(int table) {
    // The wire counts tables from 0: table 1 travels as 0x30 and table 11 as 0x3A. Table 0 is
    // replaced by 11 and so also gives 0x3A.
    return framed('I', 'I', {number(codeTableOrDefault(table) - 1), kTableOrSpeedMark});
}

// The frame letter D is shared with showDemoCommand; the mark in second place tells a speed frame
// apart, and the reply letter B keeps the two refusals apart.
FramedCommand speedCommand(uint8_t speedCode) { return framed('B', 'D', {speedCode, kTableOrSpeedMark}); }

FramedCommand saveDemoCommand(int n) { return framed('S', 'S', {number(n)}); }

FramedCommand showDemoCommand(int first, int second) { return framed('D', 'D', {number(first), number(second)}); }

Bytes readBackCommand() { return {kEot, kSoh, 'T', kEtb}; }

Bytes printerOnBytes() { return {0x1B, 0x47}; }

Bytes printerOffBytes() { return {0x1B, 0x53}; }

int32_t codeTableOrDefault(int32_t table) { return table >= 1 && table <= 11 ? table : 11; }

int32_t speedOfCode(uint8_t code) {
    for (const SpeedRow& row : kSpeeds)
        if (row.code == code) return row.baud;
    return 0;
}

const char* codeTableName(int table) {
    static const char* const kNames[] = {"U.S.A.", "France", "Germany", "U.K.",   "Denmark 1", "Sweden",
                                         "Italy",  "Spain",  "Japan",   "Norway", "Russia"};
    return table >= 1 && table <= 11 ? kNames[table - 1] : "";
}

// A request for 4800 returns 0x32 and records 4800; a request for 5000 matches no row, so it
// returns 0x31 and records 9600.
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
