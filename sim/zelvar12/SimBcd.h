// Packed BCD as the simulated register stores numbers: two digits a byte,
// high nibble first, the last byte holding the lowest digits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/core/DeviceModel.h"

namespace sim {

inline Bytes packBcd(std::uint64_t value, std::size_t bytes) {
    Bytes out(bytes, 0);
    for (std::size_t i = bytes; i-- > 0;) {
        const unsigned lo = static_cast<unsigned>(value % 10);
        value /= 10;
        const unsigned hi = static_cast<unsigned>(value % 10);
        value /= 10;
        out[i] = static_cast<std::uint8_t>((hi << 4) | lo);
    }
    return out;
}

}  // namespace sim
