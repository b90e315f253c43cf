// What the component relies on in the register's memory: the four memory
// spaces (read and write commands of the link header), the other header
// commands and the addresses of the settings, tape and PLU records.
// Addresses are 16 bits; computed ones wrap modulo 65536.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kassin {
namespace memory {

// A number as the register keeps it: `count` bytes, the first the highest.
inline constexpr std::uint64_t BigEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// Memory spaces: read command, write command.
inline constexpr std::uint8_t kSettingsRead = 0x01;
inline constexpr std::uint8_t kSettingsWrite = 0x02;      // WriteMemoryByte
inline constexpr std::uint8_t kExtensionRead = 0x03;      // goods-base extension module
inline constexpr std::uint8_t kExtensionWrite = 0x04;     // WriteMemoryByte
inline constexpr std::uint8_t kTapeRead = 0x05;           // control tape, PLU prices, identity
inline constexpr std::uint8_t kTapeWrite = 0x06;          // WriteMemoryBlock
inline constexpr std::uint8_t kPluNamesRead = 0x07;       // names and barcodes of PLUs 1 ... 4096
inline constexpr std::uint8_t kPluNamesWrite = 0x08;      // WriteMemoryBlock

// Other header commands.
inline constexpr std::uint8_t kFmVersionCommand = 0x09;   // 1 byte: fiscal-memory program version
inline constexpr std::uint8_t kTimeCommand = 0x0B;        // 3 bytes: hours, minutes, seconds (BCD)
inline constexpr std::uint8_t kDateCommand = 0x0C;        // 3 bytes: day, month, year (BCD)
inline constexpr std::uint8_t kPaperFeedCommand = 0x0D;   // header echo only

// Settings memory.
inline constexpr std::uint16_t kOpenDepartments = 0x0010;   // bit k: department k + 1 open
inline constexpr std::uint16_t kTaxMask = 0x0011;           // 2 bytes, bit k: tax k + 1 programmed
inline constexpr std::uint16_t kMode = 0x0013;              // register mode minus 1
inline constexpr std::uint16_t kDigitCapacity = 0x0014;     // high nibble: capacity + 1
inline constexpr std::uint16_t kTapeNumber = 0x0015;        // 2 bytes; bit 0 of the second: half A
inline constexpr std::uint16_t kTaxRecords = 0x0017;        // + 2t, tax t = 1 ... kProgrammableTaxes
inline constexpr std::uint16_t kCaptions = 0x0043;          // + 17p, caption p = 0 ... 6
inline constexpr std::uint16_t kStoredPasswords = 0x011F;   // 3 bytes each, by purpose: StoredPasswordAddress
inline constexpr std::uint16_t kStoredPasswordsEnd = 0x0134;
inline constexpr std::uint16_t kMoneyCounter1 = 0x0134;     // 5 bytes
inline constexpr std::uint16_t kMoneyCounter2 = 0x0139;     // 5 bytes
inline constexpr std::uint16_t kMoneyCounter3 = 0x013E;     // 5 bytes
inline constexpr std::uint16_t kMoneyCounter4 = 0x0143;     // 4 bytes
inline constexpr std::uint16_t kTapeWritePosition = 0x01FC; // 2 bytes; 0x3C80 or 0x7900: full
inline constexpr std::uint16_t kReceiptRecords = 0x0200;    // 6-byte records of the receipt in progress
inline constexpr std::uint16_t kExtensionModule = 0x07FB;   // high nibble 0: module present
inline constexpr std::uint16_t kPasswordFlag = 0x07FC;      // bit 0: password R not entered
inline constexpr std::uint16_t kProgramVersion = 0x07FF;    // high nibble major, low minor

inline constexpr int kFiscalMemoryFullTapeNumber = 2010;
inline constexpr int kCaptionCount = 7;
inline constexpr int kCaptionBytes = 17;

// Tape memory.
inline constexpr std::uint16_t kTapeHalfA = 0x0000;
inline constexpr std::uint16_t kTapeHalfB = 0x3C80;
inline constexpr std::uint16_t kHalfRecordsOffset = 0x0080;
inline constexpr std::uint16_t kPluPrices = 0x7900;        // + 4(n - 1), PLU 1 ... 4096
inline constexpr std::uint16_t kSerialNumber = 0xBF80;     // 4 bytes
inline constexpr std::uint16_t kFiscalMode = 0xBF90;       // 0xFF: not fiscalised
inline constexpr int kTapeRecordCapacity = 2560;           // records of one tape half
inline constexpr std::uint8_t kNoShift = 0xFF;             // byte 0 of the shift record

// Extension memory.
inline constexpr std::uint16_t kExtensionPluPrices = 0x02B0;   // + 4(n - 4097)
inline constexpr std::uint16_t kExtensionPluNames = 0x1BC0;    // + 16(n - 4097)

// PLU numbers.
inline constexpr int kBasePlu = 4096;
inline constexpr int kExtendedBasePlu = 5700;
inline constexpr int kPluPriceBytes = 4;
inline constexpr int kPluNameBytes = 16;

// Record sizes.
inline constexpr int kSaleRecordBytes = 6;
inline constexpr int kShiftRecordBytes = 8;

// Where each purpose's stored password starts (0x0125 holds none of them);
// purpose 0 first, the one any other purpose reads.
struct StoredPassword {
    int purpose;
    std::uint16_t address;
};
inline constexpr StoredPassword kStoredPasswordPlaces[] = {
    {0, 0x0128}, {1, 0x012B}, {2, 0x012E}, {3, 0x0131}, {4, 0x011F}, {5, 0x0122},
};
// A purpose outside 1 ... 5 reads the password of purpose 0.
inline constexpr std::uint16_t StoredPasswordAddress(int purpose) {
    for (const StoredPassword& p : kStoredPasswordPlaces)
        if (p.purpose == purpose) return p.address;
    return kStoredPasswordPlaces[0].address;
}
// The purpose whose password starts at `address`; -1 where none starts.
inline constexpr int StoredPasswordPurpose(std::uint16_t address) {
    for (const StoredPassword& p : kStoredPasswordPlaces)
        if (p.address == address) return p.purpose;
    return -1;
}

inline constexpr std::uint16_t TaxRecordAddress(int tax) {
    return static_cast<std::uint16_t>(kTaxRecords + 2 * tax);
}
inline constexpr std::uint16_t CaptionAddress(int purpose) {
    return static_cast<std::uint16_t>(kCaptions + kCaptionBytes * purpose);
}
// Bit 0 of the tape number's second byte set: half A, else half B.
inline constexpr std::uint16_t ActiveHalfStart(std::uint8_t tapeNumberLow) {
    return (tapeNumberLow & 0x01) ? kTapeHalfA : kTapeHalfB;
}

// Where a PLU's records live: the read command, the write command and the address.
struct PluLocation {
    std::uint8_t readSpace;
    std::uint8_t writeSpace;
    std::uint16_t address;
    bool extension;   // extension memory: written byte by byte
};

inline PluLocation PluPriceLocation(int plu) {
    if (plu <= kBasePlu)
        return {kTapeRead, kTapeWrite, static_cast<std::uint16_t>(kPluPrices + kPluPriceBytes * (plu - 1)), false};
    return {kExtensionRead, kExtensionWrite,
            static_cast<std::uint16_t>(kExtensionPluPrices + kPluPriceBytes * (plu - kBasePlu - 1)), true};
}

inline PluLocation PluNameLocation(int plu) {
    if (plu <= kBasePlu)
        return {kPluNamesRead, kPluNamesWrite, static_cast<std::uint16_t>(kPluNameBytes * (plu - 1)), false};
    return {kExtensionRead, kExtensionWrite,
            static_cast<std::uint16_t>(kExtensionPluNames + kPluNameBytes * (plu - kBasePlu - 1)), true};
}

}  // namespace memory
}  // namespace kassin
