// Packed BCD as the register uses it: two decimal digits a byte, high nibble first.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "kassin/link/ScaledInteger.h"

namespace kassin {

using Bcd12 = std::array<std::uint8_t, 6>;     // byte 0 = the two lowest digits
using ExecuteData = std::array<std::uint8_t, 6>;  // d0 ... d5 of an execute block

// Byte k holds digit 2k in its low nibble and digit 2k+1 in its high nibble,
// counted from the units. Signed division and remainder: -1 gives FF 00 00 00 00 00.
Bcd12 PackBcd12(std::int64_t value);

// The six bytes of PackBcd12 most significant first, as execute blocks carry them.
ExecuteData Bcd12Data(std::int64_t value);
// Bcd12Data of value * scale rounded as asked (an amount in thousandths, say);
// nothing when that is not finite or needs more than twelve digits.
std::optional<ExecuteData> ScaledBcd12Data(double value, double scale, Rounding rounding);
// The lowest byte of PackBcd12 in d5, d0 ... d4 zero.
ExecuteData BcdData(std::int64_t value);

// (value div 10) in the high nibble, (value mod 10) in the low one, of the
// value taken modulo 256: only 0 ... 99 give valid BCD.
std::uint8_t ByteToBcd(int value);
// High nibble * 10 + low nibble.
std::uint8_t BcdToByte(std::uint8_t bcd);

}  // namespace kassin
