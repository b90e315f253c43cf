#include "kassin/link/RoundedProduct.h"

#include <cmath>
#include <cstdint>

namespace kassin {

double RoundedProduct(double a, double b) {
    const double scaled = a * b * 10000.0;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18) return a * b;
    const std::int64_t c = std::llrint(scaled);   // default rounding: ties to even
    std::int64_t d = c / 10;
    const std::int64_t e = d % 10;
    if (e >= 5 || e <= -5) d = d >= 0 ? d + 10 : d - 10;
    return static_cast<double>(d / 10) / 100.0;
}

}  // namespace kassin
