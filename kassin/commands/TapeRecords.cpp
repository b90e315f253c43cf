/*
 * Decodes the packed bytes of sale records, shift records and money counters into numbers and
 * text. No decoder here checks its input: the caller must pick the accessors that suit the
 * record's kind, since PLU and free sales use the same bits differently.
 */
#include "kassin/commands/TapeRecords.h"

#include "common/Hex.h"
#include "kassin/commands/RegisterMemoryMap.h"

namespace kassin {

bool TapeRecord::empty() const {
    for (std::uint8_t b : r)
        if (b != 0) return false;
    return true;
}

double TapeRecord::quantity() const {
    // Bit 5 of the high part comes from r4 because in r2 that bit is the credit flag. With r2 =
    // 0x81, r3 = 0xF4 and r4 = 0x40, raw is 500 and the quantity 0.5.
    const int raw = ((r[2] & 0x1F) | (r[4] & 0x20)) * 256 + r[3];
    double q = (r[4] & 0x40) ? raw / 1000.0 : raw;
    return (r[4] & 0x80) ? -q : q;
}

std::uint32_t TapeRecord::amountHundredths() const {
    // The 25th bit is bit 0 of r2, whose next bits hold the credit flag and the department; the
    // largest amount is 33554431 hundredths.
    return static_cast<std::uint32_t>(r[2] & 0x01) << 24 | static_cast<std::uint32_t>(r[3]) << 16 |
           static_cast<std::uint32_t>(r[4]) << 8 | r[5];
}

std::string ShiftRecord::openingDateText() const {
    return common::hexByte(b[0]) + "." + common::hexByte(b[1]) + "." + common::hexByte(b[2]);
}

std::string ShiftRecord::followingDateText() const {
    return common::hexByte(b[5]) + "." + common::hexByte(b[6]) + "." + common::hexByte(b[7]);
}

std::string ReceiptTimeText(int minutes) {
    const int hour = minutes / 60;
    const int minute = minutes % 60;
    return std::to_string(hour) + (minute >= 10 ? ":" : ":0") + std::to_string(minute);
}

double MoneyCounter5(const std::array<std::uint8_t, 5>& b) {
    return b[0] * 10000000.0 + static_cast<double>(memory::BigEndian(b.data() + 1, 4)) / 100.0;
}

double MoneyCounter4(const std::array<std::uint8_t, 4>& b) {
    return static_cast<double>(memory::BigEndian(b.data(), 4)) / 100.0;
}

std::int64_t MoneyCounter5Hundredths(const std::array<std::uint8_t, 5>& b) {
    // The factor is 64-bit because b0 = 3 already gives 3000000000, more than a 32-bit int holds.
    return b[0] * std::int64_t{1000000000} + static_cast<std::int64_t>(memory::BigEndian(b.data() + 1, 4));
}

std::int64_t MoneyCounter4Hundredths(const std::array<std::uint8_t, 4>& b) {
    return static_cast<std::int64_t>(memory::BigEndian(b.data(), 4));
}

}  // namespace kassin
