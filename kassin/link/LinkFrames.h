// The frames that cross the register's wire: the 8-byte link header, the
// 8-byte execute block, and the check bytes of data blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kassin/link/Bcd.h"

namespace kassin {

using DeviceAddressBytes = std::array<std::uint8_t, 3>;
using HeaderFrame = std::array<std::uint8_t, 8>;
using ExecuteFrame = std::array<std::uint8_t, 8>;

// Link commands (header byte 3) of the link itself.
inline constexpr std::uint8_t kLinkCheckCommand = 0x00;
inline constexpr std::uint8_t kSwitchBaudCommand = 0x0A;
inline constexpr std::uint8_t kExecutePrefixCommand = 0xFF;

// The 8-bit sum of the bytes, and its bitwise NOT.
std::uint8_t PlainSum(const std::uint8_t* bytes, std::size_t count);
std::uint8_t InvertedSum(const std::uint8_t* bytes, std::size_t count);

// Address, command, address high and low, count, then the NOT of the sum of those 7.
HeaderFrame BuildHeader(const DeviceAddressBytes& address, std::uint8_t command, std::uint16_t memoryAddress,
                        std::uint8_t count);
// Code, d0 ... d5, then the plain sum of those 7.
ExecuteFrame BuildExecuteBlock(std::uint8_t code, const ExecuteData& data);

// The device number as 3 packed-BCD bytes, most significant first; digits
// above the sixth are dropped (the sign of a negative number is ignored).
DeviceAddressBytes DeviceAddressFor(std::int64_t number);

}  // namespace kassin
