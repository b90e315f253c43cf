#include "kassin/link/ScaledInteger.h"

#include <algorithm>
#include <cmath>

namespace kassin {

std::optional<std::int64_t> ScaledInteger(double value, double scale, Rounding rounding, std::int64_t limit) {
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) return std::nullopt;
    const double whole = rounding == Rounding::NearestEven ? std::nearbyint(scaled) : std::trunc(scaled);
    // Compared as doubles, before the cast: only a value the integer holds is cast.
    const double bound = static_cast<double>(std::min(limit, kMaxScaledLimit));
    if (!(std::fabs(whole) <= bound)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

}  // namespace kassin
