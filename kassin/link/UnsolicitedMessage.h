// What the register sends by itself: a 9-byte barcode message (sender's
// device address, 12 BCD digits) with its check byte, or a lone 0xFF (the
// register's print request).
#pragma once

#include <cstdint>
#include <string>

#include "kassin/link/LinkFrames.h"

namespace kassin {

inline constexpr std::size_t kUnsolicitedBlockBytes = 9;
inline constexpr const char* kPrintRequestText = "FF";

// Whether a message's sender (bytes 0 ... 2) is this link's device; device
// number 0 accepts every sender.
bool AcceptsSender(const std::uint8_t* block, const DeviceAddressBytes& ownAddress);
// The barcode text: bytes 3 ... 8 as upper-case hex pairs, their EAN-13
// check digit appended, leading "0"s removed.
std::string BarcodeFromMessage(const std::uint8_t* block);

}  // namespace kassin
