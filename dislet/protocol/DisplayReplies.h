// What bytes from the display do to the status: the one-byte reply to a
// framed command, and blocks of input that arrive on their own (late
// replies, replies to write-only operations, text the display sends).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dislet/protocol/DisplayStatus.h"

namespace dislet {

inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;

// ACK: code 0 (text kept). NAK: the error of the last command letter, or
// code 0 with an empty text when no error has that letter. 0x00: code 1.
// Any other byte changes nothing.
void InterpretReply(DisplayStatus& status, uint8_t reply);

// One block of unsolicited input: the bytes before its first 0x00 each go
// through InterpretReply; those that are not filtered are appended, converted
// from the display's encoding, to the status text.
void HandleDisplayData(DisplayStatus& status, const std::vector<uint8_t>& block);


}  // namespace dislet
