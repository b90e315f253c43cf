#include "rivona/zelvar12/Rounding.h"

#include <climits>
#include <cmath>

namespace rivona {
namespace {

// Prices and quantities arrive as decimal numbers held in binary doubles, so
// a decimal half such as 0.135 * 100 lands a hair off 13.5. A scaled value
// within this distance of a half counts as the half: the roundings then act
// on the decimal value the user wrote (no amount with at most three decimals
// is that close to a half without being one).
double HalfTolerance(double x) { return 1e-9 + std::fabs(x) * 1e-12; }

// From 2^52 on a double has no fraction left to round; below 2^62 it fits a
// long long with room to spare. NaN is outside both.
constexpr double kNoFraction = 4503599627370496.0;        // 2^52
constexpr double kLongLongSafe = 4611686018427387904.0;   // 2^62

double HalfEvenScaled(double x) {
    const double f = std::floor(x);
    const double diff = x - f;
    const double tol = HalfTolerance(x);
    if (std::fabs(diff - 0.5) <= tol) return (std::fmod(f, 2.0) == 0.0) ? f : f + 1;  // a half: to the even neighbour
    if (diff > 0.5) return f + 1;
    return f;
}

}  // namespace

long long ScaledHalfEven(double value, double scale) {
    const double x = value * scale;
    // Callers refuse such values before they get here; the conversion stays
    // defined all the same (a cast of an out-of-range double is not).
    if (std::isnan(x)) return 0;
    if (!(std::fabs(x) < kLongLongSafe)) return x > 0 ? LLONG_MAX : LLONG_MIN;
    return static_cast<long long>(HalfEvenScaled(x));
}

double RoundHalfEven(double value, double scale) {
    const double x = value * scale;
    // Not finite, or already whole at that scale: nothing to round, and the
    // value goes on as it came for the range checks to refuse.
    if (!(std::fabs(x) < kNoFraction)) return value;
    return HalfEvenScaled(x) / scale;
}

double RoundHalfUp(double value) {
    const double f = std::floor(value);
    return (value - f >= 0.5 - HalfTolerance(value)) ? f + 1 : f;
}

}  // namespace rivona
