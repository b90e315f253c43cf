#include "rivona/zelvar12/Rounding.h"

#include <cmath>

namespace rivona {
namespace {

// Prices and quantities arrive as decimal numbers held in binary doubles, so
// a decimal half such as 0.135 * 100 lands a hair off 13.5. A scaled value
// within this distance of a half counts as the half: the roundings then act
// on the decimal value the user wrote (no amount with at most three decimals
// is that close to a half without being one).
double HalfTolerance(double x) { return 1e-9 + std::fabs(x) * 1e-12; }

}  // namespace

long long ScaledHalfEven(double value, double scale) {
    const double x = value * scale;
    const double f = std::floor(x);
    const double diff = x - f;
    const double tol = HalfTolerance(x);
    double r;
    if (std::fabs(diff - 0.5) <= tol) r = (std::fmod(f, 2.0) == 0.0) ? f : f + 1;  // a half: to the even neighbour
    else if (diff > 0.5) r = f + 1;
    else r = f;
    return static_cast<long long>(r);
}

double RoundHalfEven(double value, double scale) {
    return static_cast<double>(ScaledHalfEven(value, scale)) / scale;
}

double RoundHalfUp(double value) {
    const double f = std::floor(value);
    return (value - f >= 0.5 - HalfTolerance(value)) ? f + 1 : f;
}

}  // namespace rivona
