/*
 * Packs sales, shift openings, PLU prices and names and tax rates into fixed byte layouts, and
 * converts text between code page 1251 and the register's characters. The functions share no
 * state: each encoder returns an array, and the caller writes it into memory. encodeSale relies on
 * encodeQuantity for PLU sales, encodeShiftRecord on nextDay and toBcd, encodePluName on
 * deviceCharOf. Numbers longer than a byte are stored high byte first.
 */
#include "sim/zelvar15/Zelvar15Records.h"

#include <cmath>

#include "common/Cp1251.h"

namespace sim {

// The sign is dropped here; encodeSale keeps it in a bit of its own. 3 gives raw 3 in whole units
// and 2.5 gives raw 2500 in thousandths, so a fractional quantity reaches 16.383 at most. On
// false, raw is left as it was.
bool encodeQuantity(double quantity, int& raw, bool& thousandths) {
    const double magnitude = std::fabs(quantity);
    const double whole = std::nearbyint(magnitude);
    thousandths = std::fabs(magnitude - whole) > 1e-9;
    const double value = thousandths ? std::nearbyint(magnitude * 1000.0) : whole;
    if (value > 16383) return false;
    raw = static_cast<int>(value);
    return true;
}

SaleRecord encodeSale(const SaleEntry& e) {
    SaleRecord r{};
    // The start time is stored inverted in 11 bits: 08:00 is 480 = 0x1E0 and becomes 0x61F. Zero
    // can then mean "no time", because no minute of the day (0 to 1439) inverts to zero.
    const int field = e.startMinutes >= 0 ? (~e.startMinutes & 0x7FF) : 0;
    r[0] = static_cast<std::uint8_t>(((e.recordClass - 1) & 3) << 6 | (e.tax & 7) << 3 | (field >> 8));
    r[1] = static_cast<std::uint8_t>(field & 0xFF);
    // The tax number's fourth bit does not fit beside the other three in r[0], so it moves to bit
    // 6 of r[2].
    const std::uint8_t taxHigh = static_cast<std::uint8_t>((e.tax & 8) << 3);
    if (e.plu) {
        int raw = 0;
        bool thousandths = false;
        encodeQuantity(e.quantity, raw, thousandths);
        const bool negative = e.quantity < 0 || e.isReturn;
        const int index = e.pluNumber - 1;
        // The 14-bit quantity is spread out: bits 8 to 12 here, the low byte in r[3], bit 13 in
        // bit 5 of r[4]. Raw 2500 = 0x9C4 puts 9 here and 0xC4 in r[3]. Bit 7 marks a PLU record.
        r[2] = static_cast<std::uint8_t>(0x80 | taxHigh | (e.credit ? 0x20 : 0) | ((raw >> 8) & 0x1F));
        r[3] = static_cast<std::uint8_t>(raw & 0xFF);
        r[4] = static_cast<std::uint8_t>((negative ? 0x80 : 0) | (thousandths ? 0x40 : 0) | ((raw >> 8) & 0x20) |
                                         ((index >> 8) & 0x1F));
        r[5] = static_cast<std::uint8_t>(index & 0xFF);
    } else {
        const std::uint32_t a = e.amountHundredths & 0x1FFFFFF;
        r[2] = static_cast<std::uint8_t>(taxHigh | (e.isReturn ? 0x20 : 0) | ((e.department - 1) & 7) << 2 |
                                         (e.credit ? 0x02 : 0) | (a >> 24));
        r[3] = static_cast<std::uint8_t>(a >> 16);
        r[4] = static_cast<std::uint8_t>(a >> 8);
        r[5] = static_cast<std::uint8_t>(a);
    }
    return r;
}

std::uint8_t toBcd(int value) { return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10); }

int fromBcd(std::uint8_t bcd) {
    if ((bcd >> 4) > 9 || (bcd & 0x0F) > 9) return -1;
    return (bcd >> 4) * 10 + (bcd & 0x0F);
}

ShortDateTime nextDay(ShortDateTime d) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int length = (d.month >= 1 && d.month <= 12) ? kDays[d.month - 1] : 31;
    // Every fourth year is enough for two-digit years of this century, as 2000 was a leap year
    // too.
    if (d.month == 2 && d.year % 4 == 0) length = 29;
    if (++d.day > length) {
        d.day = 1;
        if (++d.month > 12) {
            d.month = 1;
            d.year = (d.year + 1) % 100;
        }
    }
    return d;
}

std::array<std::uint8_t, 8> encodeShiftRecord(const ShortDateTime& opened) {
    const ShortDateTime next = nextDay(opened);
    const int minutes = opened.hour * 60 + opened.minute;
    return {toBcd(opened.day), toBcd(opened.month),  toBcd(opened.year), static_cast<std::uint8_t>(minutes >> 8),
            static_cast<std::uint8_t>(minutes & 0xFF), toBcd(next.day), toBcd(next.month), toBcd(next.year)};
}

std::array<std::uint8_t, 4> encodePluPrice(std::uint32_t hundredths, int department, int sign) {
    // A price of zero, or one over 25 bits, is written as four 0xFF bytes. Otherwise 12.50 in
    // department 3 gives 20 00 04 E2.
    if (hundredths == 0 || hundredths > 0x1FFFFFF) return {0xFF, 0xFF, 0xFF, 0xFF};
    std::uint32_t w = static_cast<std::uint32_t>((department - 1) & 7) << 28 | hundredths;
    if (sign) w |= 1u << 27;
    return {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(w)};
}

std::array<std::uint8_t, 16> encodePluName(const std::string& name1251, const std::string& barcodeDigits) {
    std::array<std::uint8_t, 16> r{};
    for (std::size_t i = 0; i < 11; ++i)
        r[i] = name1251.empty() ? 0xFF : (i < name1251.size() ? deviceCharOf(name1251[i]) : ' ');
    std::uint64_t number = 0;
    // Digits past the twelfth are ignored; twelve fit the five bytes, since 10^12 is below 2^40.
    // The characters must be digits, as nothing here checks them.
    for (std::size_t i = 0; i < barcodeDigits.size() && i < 12; ++i)
        number = number * 10 + static_cast<std::uint64_t>(barcodeDigits[i] - '0');
    for (std::size_t i = 0; i < 5; ++i)
        r[11 + i] = barcodeDigits.empty() ? 0xFF : static_cast<std::uint8_t>(number >> (8 * (4 - i)));
    return r;
}

std::array<std::uint8_t, 2> encodeTax(double percent, int kind) {
    const int hundredths = static_cast<int>(std::lround(std::fabs(percent) * 100.0)) & 0x3FFF;
    std::uint8_t b0 = static_cast<std::uint8_t>((kind & 3) << 6 | hundredths >> 8);
    // The minus sign shares bit 7 with the upper bit of kind; -5 % of kind 0 becomes 81 F4.
    if (percent < 0) b0 |= 0x80;
    return {b0, static_cast<std::uint8_t>(hundredths & 0xFF)};
}

std::uint8_t deviceCharOf(char c1251) {
    const auto c = static_cast<std::uint8_t>(c1251);
    if (c < 0x80) return c;
    // The capitals and the first half of the small letters move down together, 0xC0 to 0x80; the
    // rest move from 0xF0 to 0xE0. Other codes above 0x7F become spaces.
    if (c >= 0xC0 && c <= 0xEF) return static_cast<std::uint8_t>(c - 0x40);
    if (c >= 0xF0) return static_cast<std::uint8_t>(c - 0x10);
    return ' ';
}

char charOfDevice(std::uint8_t code) {
    if (code < 0x80) return static_cast<char>(code);
    if (code <= 0xAF) return static_cast<char>(code + 0x40);
    if (code >= 0xE0 && code <= 0xEF) return static_cast<char>(code + 0x10);
    return ' ';
}

std::string deviceTextToUtf8(const std::uint8_t* codes, std::size_t count) {
    std::string text1251;
    for (std::size_t i = 0; i < count; ++i) text1251 += charOfDevice(codes[i]);
    return text::cp1251ToUtf8(text1251);
}

}  // namespace sim
