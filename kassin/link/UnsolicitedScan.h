// Finding whole barcode messages among bytes that came off the line: among
// the stray bytes a purge would drop, at the front of an answer, and inside
// a reply whose own frame tells what is left once they are taken out.
//
// A byte stream cannot always be told apart: a message is recognised by its
// frame only (packed-decimal address and digits, a right check byte, a
// sender this link accepts), so reply bytes next to a message may by chance
// form a frame too (about 1 in 256 per byte position once the nibbles are
// decimal). Device number 0 accepts every sender, so any packed-decimal
// address counts; with another number the three address bytes must match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "kassin/link/LinkFrames.h"

namespace kassin {

using LineBytes = std::vector<std::uint8_t>;

// The 9 data bytes and the check byte of a barcode message.
inline constexpr std::size_t kUnsolicitedMessageBytes = 10;

// Whether bytes[at ... at + 9] is a whole barcode message for this link.
bool IsOwnMessageAt(const LineBytes& bytes, std::size_t at, const DeviceAddressBytes& own);
// Whether a message for this link may begin with this byte.
bool CouldStartOwnMessage(std::uint8_t byte, const DeviceAddressBytes& own);

// Whether the bytes hold a whole message for this link, or end with bytes
// that may begin one.
bool MayHoldMessage(const LineBytes& bytes, const DeviceAddressBytes& own);

// Whole messages anywhere among stray bytes, left to right without overlap;
// `rest` gets every other byte in order.
struct StraySplit {
    std::vector<LineBytes> messages;
    LineBytes rest;
};
StraySplit SplitStray(const LineBytes& bytes, const DeviceAddressBytes& own);

// Messages back to back at the front of the bytes: how many bytes they take.
std::size_t LeadingMessages(const LineBytes& bytes, const DeviceAddressBytes& own, std::vector<LineBytes>& messages);

// A reply of `replyBytes` bytes that came with whole messages inside: the
// messages are taken out wherever they are, as long as what is left is
// exactly `replyBytes` bytes that `fits` (its own check). Up to four
// messages; false (and nothing changed) when no such reading exists.
bool TakeMessagesOutOfReply(const LineBytes& bytes, std::size_t replyBytes, const DeviceAddressBytes& own,
                            const std::function<bool(const LineBytes&)>& fits, LineBytes& reply,
                            std::vector<LineBytes>& messages);

}  // namespace kassin
