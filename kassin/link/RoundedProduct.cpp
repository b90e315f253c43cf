/*
 * Scales the product to ten-thousandths and does the rest in integers.
 */
#include "kassin/link/RoundedProduct.h"

#include <cstdint>
#include <optional>

#include "kassin/link/ScaledInteger.h"

namespace kassin {

double RoundedProduct(double a, double b) {
    const std::optional<std::int64_t> c = ScaledInteger(a * b, 10000.0, Rounding::NearestEven, kMaxScaledLimit);
    if (!c) return a * b;
    std::int64_t d = *c / 10;
    const std::int64_t e = d % 10;
    // For a product of 1.235, d = 1235 and e = 5, so d becomes 1245 and the result 1.24.
    if (e >= 5 || e <= -5) d = d >= 0 ? d + 10 : d - 10;
    return static_cast<double>(d / 10) / 100.0;
}

}  // namespace kassin
