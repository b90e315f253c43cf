// What the exchange log says about the display's line: the bytes sent, the
// replies and unsolicited input, and an error code with its text. Only
// called while the log is on; the texts are short, English and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dislet/protocol/DisplayCommands.h"

namespace dislet {

// What bytes sent to the display are, for the exchange log: "clear 1..40",
// "cursor 5", "code table 11 Russia", "display speed 4800", "save demo 2",
// "show demo 1, 7", "read back", "printer on", "printer off"; anything else
// "unknown frame" or "bytes".
std::string describeCommand(const Bytes& bytes);

// For the exchange log, what a reply byte does after the command with the
// letter `lastLetter`: "ACK", "NAK -> error 5: Ошибка установки курсора",
// "zero byte -> error 1: Ошибка соединения", "garbled reply 41, ignored".
std::string describeReply(const std::string& lastLetter, uint8_t reply);
// What a block of unsolicited input is and does: its replies in order,
// the text appended to String, the control bytes dropped and what the first
// zero byte cut off, e.g. `unsolicited 3 bytes: NAK -> error 5: ..., text "Рр" appended`.
std::string describeBlock(const std::string& lastLetter, const std::vector<uint8_t>& block);

// A code and its text for the exchange log, the text in UTF-8: "error 0",
// "error 5: Ошибка установки курсора".
std::string errorForLog(int32_t code, const std::string& cp1251Text);

}  // namespace dislet
