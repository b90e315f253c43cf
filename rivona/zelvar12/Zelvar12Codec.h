// Byte-level codecs of the ЗЕЛВАР-12 protocol: the 13-byte
// request frame with its check byte, the low-byte sums that acknowledge data
// phases, and packed BCD (two decimal digits a byte, high nibble first).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rivona/zelvar12/DateTime.h"

namespace rivona {

using Bytes = std::vector<std::uint8_t>;
using Frame = std::array<std::uint8_t, 13>;

// Request commands.
enum : std::uint8_t {
    kCmdReadIdentity = 0x00,
    kCmdWriteBlock = 0x01,
    kCmdRunService = 0x02,
    kCmdInternal = 0x03,        // high address byte: 0x01 write, 0x00 read
    kCmdReadBlock = 0x04,
    kCmdReadPaymentMemory = 0x07,
};

// The byte a frame opens with, six times. A register still waiting for the
// data of a write whose data byte was lost takes the next frame's first byte
// as that data.
inline constexpr std::uint8_t kFrameLead = 0xF0;

// The check byte of a frame: 0xFF minus the low byte of the sum of bytes 6..11.
std::uint8_t FrameCheckByte(std::uint8_t command, std::uint8_t addressLow, std::uint8_t addressHigh,
                            std::uint8_t length);

// F0 x 6, command, address low, address high, length, 0F, 0F, check byte.
Frame BuildFrame(std::uint8_t command, std::uint8_t addressLow, std::uint8_t addressHigh, std::uint8_t length);

// Low byte of the sum of the bytes (overflow ignored).
std::uint8_t SumLow(const std::uint8_t* data, std::size_t n);
inline std::uint8_t SumLow(const Bytes& data) { return SumLow(data.data(), data.size()); }

// A non-negative whole number as `digits` decimal digits (digits even),
// zero-padded on the left, packed two a byte. Digits beyond the field are
// cut from the left (callers check the range first).
Bytes ToBcd(std::uint64_t value, int digits);
// The decimal digits of packed BCD, high nibble first, as text ("001234").
std::string BcdDigits(const std::uint8_t* data, std::size_t n);
// The whole number of packed BCD (nibbles above 9 count as their value).
std::uint64_t FromBcd(const std::uint8_t* data, std::size_t n);
// One byte of two decimal digits (0..99): 0x09 for 9, 0x45 for 45.
std::uint8_t ToBcdByte(int value);
int FromBcdByte(std::uint8_t byte);
// The register clock from ClockArea's bytes (BCD day, month, two-digit year,
// minutes, hours); the seconds are 0.
DateTime ClockAreaTime(const std::uint8_t* bytes);

}  // namespace rivona
