/*
 * Converts between integers and packed BCD. Execute data is built by packing from the units
 * upwards and then reversing the bytes, while the single-byte helpers serve short fields such as
 * dates and times.
 */
#include "kassin/link/Bcd.h"

namespace kassin {

Bcd12 PackBcd12(std::int64_t value) {
    Bcd12 bytes{};
    // Each pass takes two digits, so 1234 gives 34 12 00 00 00 00; digits beyond the twelfth are
    // dropped.
    for (auto& byte : bytes) {
        const std::int64_t low = value % 10;
        value /= 10;
        const std::int64_t high = value % 10;
        value /= 10;
        byte = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

ExecuteData Bcd12Data(std::int64_t value) {
    const Bcd12 bcd = PackBcd12(value);
    ExecuteData data{};
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = bcd[bcd.size() - 1 - i];
    return data;
}

std::optional<ExecuteData> ScaledBcd12Data(double value, double scale, Rounding rounding) {
    // The limit keeps PackBcd12 from cutting digits off: 12.5 at scale 1000 becomes 12500, sent as
    // 00 00 00 01 25 00.
    const std::optional<std::int64_t> whole = ScaledInteger(value, scale, rounding, kMaxTwelveDigits);
    if (!whole) return std::nullopt;
    return Bcd12Data(*whole);
}

ExecuteData BcdData(std::int64_t value) {
    ExecuteData data{};
    data[5] = PackBcd12(value)[0];
    return data;
}

std::uint8_t ByteToBcd(int value) {
    const int v = value & 0xFF;
    return static_cast<std::uint8_t>((v / 10) * 16 + v % 10);
}

// Nibbles are not checked: 0x59 gives 59, but 0xFF gives 165.
std::uint8_t BcdToByte(std::uint8_t bcd) { return static_cast<std::uint8_t>((bcd >> 4) * 10 + (bcd & 0x0F)); }

}  // namespace kassin
