// The shift's records as the register keeps them: the 8-byte shift record
// at the start of the active tape half, the 6-byte sale records (in the
// receipt-in-progress area and on the control tape), and the money counters.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kassin {

using SaleRecordBytes = std::array<std::uint8_t, 6>;
using ShiftRecordBytes = std::array<std::uint8_t, 8>;

struct TapeRecord {
    SaleRecordBytes r{};

    bool empty() const;                       // all zero: the end of an area
    int taxNumber() const { return ((r[0] & 0x38) | (r[2] & 0x40)) >> 3; }   // 0 = none
    int timeField() const { return (r[0] * 256 + r[1]) & 0x7FF; }
    bool receiptStart() const { return timeField() != 0; }   // only in a receipt's first record
    int receiptMinutes() const { return ~(r[0] * 256 + r[1]) & 0x7FF; }
    int recordClass() const { return (r[0] >> 6) + 1; }
    bool pluSale() const { return (r[2] & 0x80) != 0; }
    bool credit() const { return pluSale() ? (r[2] & 0x20) != 0 : (r[2] & 0x02) != 0; }

    // PLU sale records.
    int pluNumber() const { return (r[4] & 0x1F) * 256 + r[5] + 1; }
    double quantity() const;                  // thousandths when bit 6 of r4, negative when bit 7

    // Free sale records.
    std::uint32_t amountHundredths() const;   // 25 bits
    double amount() const { return amountHundredths() / 100.0; }
    int department() const { return ((r[2] >> 2) & 7) + 1; }
    bool isReturn() const { return (r[2] & 0x20) != 0; }
};

struct ShiftRecord {
    ShiftRecordBytes b{};

    bool open() const { return b[0] != 0xFF; }
    int openingMinutes() const { return b[3] * 256 + b[4]; }
    std::string openingDateText() const;      // "31.12.99": the BCD bytes as hex pairs
    std::string followingDateText() const;
};

// "10:09", "7:35", "1:01".
std::string ReceiptTimeText(int minutes);

// b0 * 10 000 000 + (b1 ... b4, b1 high) / 100.
double MoneyCounter5(const std::array<std::uint8_t, 5>& b);
// (b0 ... b3, b0 high) / 100.
double MoneyCounter4(const std::array<std::uint8_t, 4>& b);
// The same counters in whole hundredths.
std::int64_t MoneyCounter5Hundredths(const std::array<std::uint8_t, 5>& b);
std::int64_t MoneyCounter4Hundredths(const std::array<std::uint8_t, 4>& b);

}  // namespace kassin
