// Whole numbers made from doubles that come from outside (property values,
// register records). Casting a double that the integer cannot hold is
// undefined, so every such conversion goes through here: it checks first
// and refuses what is not finite or too large, and the caller answers with
// its own out-of-range code.
#pragma once

#include <cstdint>
#include <optional>

namespace kassin {

enum class Rounding {
    NearestEven,   // to the nearest integer, an exact half to the even one (llrint)
    TowardZero,    // the fraction cut off
};

// The largest magnitude of twelve decimal digits, as the execute blocks carry them.
inline constexpr std::int64_t kMaxTwelveDigits = 999999999999;
// The largest limit ScaledInteger takes: well inside the 64-bit range and
// exact as a double.
inline constexpr std::int64_t kMaxScaledLimit = 9000000000000000000;

// value * scale rounded as asked, when that is finite and at most `limit`
// (capped at kMaxScaledLimit) in magnitude; nothing for NaN, infinities and
// everything larger.
std::optional<std::int64_t> ScaledInteger(double value, double scale, Rounding rounding, std::int64_t limit);

}  // namespace kassin
