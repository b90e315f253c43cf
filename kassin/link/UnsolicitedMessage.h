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
// Whether bytes 3 ... 8 are packed decimal digits (no nibble A ... F). A
// message with other nibbles is line noise whose check byte happened to
// match, not a barcode.
bool HasDecimalDigits(const std::uint8_t* block);
// The barcode text: bytes 3 ... 8 as their 12 digits, the EAN-13 check digit
// appended, leading "0"s removed; empty when the digits are not all decimal.
std::string BarcodeFromMessage(const std::uint8_t* block);

}  // namespace kassin
