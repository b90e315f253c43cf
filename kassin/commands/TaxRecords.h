// The register's taxes and its 2-byte tax record: rate in hundredths of a
// percent in the low 14 bits, bit 7 of the first byte a discount (negative
// rate), the tax kind in the top two bits.
#pragma once

#include <cstdint>

namespace kassin {

// The register programs taxes 1 ... kProgrammableTaxes: a record each and
// a bit of the set-tax mask.
inline constexpr int kProgrammableTaxes = 16;
// A sale carries one of taxes 1 ... kSaleTaxes (its record's tax field; 0 is
// none): the ones the sales operations take.
inline constexpr int kSaleTaxes = 15;

inline constexpr bool IsProgrammableTax(int tax) { return tax >= 1 && tax <= kProgrammableTaxes; }
inline constexpr bool IsSaleTax(int tax) { return tax >= 1 && tax <= kSaleTaxes; }

struct TaxRecord {
    std::uint8_t b0 = 0;
    std::uint8_t b1 = 0;

    int hundredths() const { return (b0 & 0x3F) * 256 + b1; }
    bool discount() const { return (b0 & 0x80) != 0; }
    // The rate in percent, negative for a discount.
    double percent() const { return (discount() ? -hundredths() : hundredths()) / 100.0; }
    int kind() const { return b0 >> 6; }
};

// Bit (tax - 1) of the 16-bit set-tax mask (first byte high).
inline bool TaxIsSet(std::uint8_t maskHigh, std::uint8_t maskLow, int tax) {
    const unsigned mask = static_cast<unsigned>(maskHigh) << 8 | maskLow;
    return IsProgrammableTax(tax) && ((mask >> (tax - 1)) & 1u) != 0;
}

}  // namespace kassin
