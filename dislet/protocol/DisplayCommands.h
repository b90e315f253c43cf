// The display's commands as bytes. A framed command is 04 01, a letter, its
// parameter bytes and 17; a number n travels as the byte 0x30 + n. Each
// framed command that expects a reply carries the letter its refusal is
// charged to (the speed command: B, although its frame says D).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dislet {

using Bytes = std::vector<uint8_t>;

// The bytes around a framed command and the mark after the code-table and
// speed parameters ('N').
inline constexpr uint8_t kEot = 0x04;
inline constexpr uint8_t kSoh = 0x01;
inline constexpr uint8_t kEtb = 0x17;
inline constexpr uint8_t kTableOrSpeedMark = 0x4E;

struct FramedCommand {
    char replyLetter;   // the LastCommandLetter this command sets
    Bytes bytes;        // the whole frame
};

FramedCommand clearRangeCommand(int first, int last);   // 04 01 43 (30+a) (30+b) 17
FramedCommand clearAllCommand();                        // 04 01 43 31 58 17
FramedCommand cursorCommand(int position);              // 04 01 50 (30+p) 17
FramedCommand codeTableCommand(int table);              // 04 01 49 (30+n-1) 4E 17, n outside 1..11 as 11
FramedCommand speedCommand(uint8_t speedCode);          // 04 01 44 code 4E 17
FramedCommand saveDemoCommand(int number);              // 04 01 53 (30+n) 17
FramedCommand showDemoCommand(int first, int second);   // 04 01 44 (30+a) (30+b) 17

Bytes readBackCommand();                                // 04 01 54 17 (answered with text)
Bytes printerOnBytes();                                 // 1B 47
Bytes printerOffBytes();                                // 1B 53

// Code tables are 1..11 (11 = "Russia"); any other number becomes 11.
int32_t codeTableOrDefault(int32_t table);

// The speed code for a requested display speed (9600 0x31, 4800 0x32, 2400
// 0x33, 1200 0x34, 600 0x35, 300 0x36). Any other value gives 0x31 and is
// recorded as 9600; a listed one is recorded as asked.
uint8_t speedCode(int32_t requested, int32_t& recorded);
// The display speed a speed code stands for; 0 for a code not in the table.
int32_t speedOfCode(uint8_t code);

// The name of code table 1..11 as the settings page lists it ("Russia");
// empty for any other number.
const char* codeTableName(int table);

}  // namespace dislet
