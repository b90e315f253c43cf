// The PLU records of the register's memory, as bytes and back.
//
// Price record, 4 bytes read as a 32-bit number (first byte high): bits
// 0-26 price in hundredths (valid when neither 0 nor above 0x1FFFFFF),
// bit 27 the PLU sign, bits 28-30 department - 1; FF FF FF FF is empty.
// Name record, 16 bytes: 11 register characters (11 x 0xFF: no name), then
// the barcode's first 12 digits as a 40-bit number (FF x 5: no barcode).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kassin {

using PluPriceBytes = std::array<std::uint8_t, 4>;
using PluNameBytes = std::array<std::uint8_t, 16>;

inline constexpr std::uint32_t kMaxPluPriceHundredths = 0x1FFFFFF;   // 335544.31
inline constexpr std::size_t kPluNameChars = 11;
inline constexpr std::size_t kPluBarcodeOffset = 11;
inline constexpr std::uint64_t kMaxPluBarcodeNumber = 999999999999;   // the first 12 digits of an EAN-13

struct PluPrice {
    std::uint32_t word = 0xFFFFFFFFu;

    static PluPrice FromBytes(const PluPriceBytes& bytes);
    std::uint32_t hundredths() const { return word & 0x7FFFFFFu; }
    bool valid() const { return hundredths() != 0 && hundredths() <= kMaxPluPriceHundredths; }
    double price() const { return hundredths() / 100.0; }     // without the validity test
    int department() const { return static_cast<int>((word >> 28) & 7u) + 1; }
    int sign() const { return static_cast<int>((word >> 27) & 1u); }
};

// The record SetRecord writes: FF FF FF FF when the price in hundredths
// (rounded) is 0 or less, above 0x1FFFFFF or not a number at all. The
// department must be 1 ... 8.
PluPriceBytes EncodePluPrice(double price, int department, int sign);

// The 11 name characters through the register's character set (0xFF reads as a space).
std::string DecodePluName(const PluNameBytes& record);
// The stored barcode with its check digit, leading "0"s removed; empty when
// there is none (FF x 5) and when the number has more than 12 digits.
std::string DecodePluBarcode(const PluNameBytes& record);

// Bytes 0-10 of a new record: 11 x 0xFF when the name (cut to 16 characters)
// is empty or all spaces, else its first 11 characters, spaces past its end.
void EncodePluName(const std::string& name, PluNameBytes& record);
// Bytes 11-15 of a new record from a barcode text: cut to 16 characters,
// to its leading run of digits, to 13; padded to 13 with leading "0"s, the
// 13th digit must be the check digit of the first 12. False (code 36) when
// it is not; nothing left stores FF x 5.
bool EncodePluBarcode(const std::string& barcode, PluNameBytes& record);

}  // namespace kassin
