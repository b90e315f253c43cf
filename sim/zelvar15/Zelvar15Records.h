// How the simulated register writes its records: sale records (free sales
// and PLU sales, 6 bytes), the shift record, PLU price and name records and
// tax records; and its character set (Cyrillic where code page 866 has it).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sim {

using SaleRecord = std::array<std::uint8_t, 6>;

struct SaleEntry {
    bool plu = false;
    // Free sale: the amount in hundredths (25 bits). PLU sale: the PLU number and the quantity.
    std::uint32_t amountHundredths = 0;
    int pluNumber = 0;
    double quantity = 1;
    int department = 1;          // free sales
    bool isReturn = false;
    bool credit = false;
    int tax = 0;                 // 0 ... 15
    int startMinutes = -1;       // >= 0: the receipt's first record, its time of day
    int recordClass = 1;         // 1 ... 4
};

SaleRecord encodeSale(const SaleEntry& entry);

// The quantity field of a PLU sale: whole units, or thousandths when the
// quantity has a fraction; at most 16383 either way.
bool encodeQuantity(double quantity, int& raw, bool& thousandths);

struct ShortDateTime {
    int day = 1, month = 1, year = 0;   // two-digit year
    int hour = 0, minute = 0, second = 0;
};

std::uint8_t toBcd(int value);          // 0 ... 99
int fromBcd(std::uint8_t bcd);          // -1 when a nibble is not a digit

std::array<std::uint8_t, 8> encodeShiftRecord(const ShortDateTime& opened);
ShortDateTime nextDay(ShortDateTime date);

std::array<std::uint8_t, 4> encodePluPrice(std::uint32_t hundredths, int department, int sign);
// 11 characters (1251 text, padded with spaces, 0xFF when empty) and 12 barcode digits (FF x 5 when empty).
std::array<std::uint8_t, 16> encodePluName(const std::string& name1251, const std::string& barcodeDigits);
std::array<std::uint8_t, 2> encodeTax(double percent, int kind);

std::uint8_t deviceCharOf(char c1251);
char charOfDevice(std::uint8_t code);
// Register characters as UTF-8 text, for the simulator's log.
std::string deviceTextToUtf8(const std::uint8_t* codes, std::size_t count);

}  // namespace sim
