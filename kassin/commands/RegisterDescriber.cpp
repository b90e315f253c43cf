#include "kassin/commands/RegisterDescriber.h"

#include <cstdio>

#include "common/Cp1251.h"
#include "common/ExchangeLog.h"
#include "kassin/commands/ErrorTexts.h"
#include "kassin/commands/ExecuteCodes.h"
#include "kassin/commands/PluRecords.h"
#include "kassin/commands/RegisterAnswer.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/StatusCommands.h"
#include "kassin/commands/TaxRecords.h"
#include "kassin/link/DeviceCharset.h"

namespace kassin {
namespace {

using namespace memory;

// A tape half opens with its shift record, so the sale records are counted from an offset into the
// half, not from its first byte.
constexpr std::uint16_t kTapeARecords = kTapeHalfA + kHalfRecordsOffset;
constexpr std::uint16_t kTapeBRecords = kTapeHalfB + kHalfRecordsOffset;
constexpr std::uint16_t kReceiptRecordsEnd = kExtensionModule;

// Maps a write command to the read command of the same memory, relying on each of these write
// codes being one above its read code. Data and SecretMemory both go through it, so a write is
// decoded and withheld by the same rules as a read.
std::uint8_t ReadCommandOf(std::uint8_t command) {
    switch (command) {
    case kSettingsWrite: case kExtensionWrite: case kTapeWrite: case kPluNamesWrite:
        return static_cast<std::uint8_t>(command - 1);
    default: return command;
    }
}

std::string Utf8(const std::string& cp1251) { return text::cp1251ToUtf8(cp1251); }

// A text of spaces alone comes out empty: find_last_not_of gives npos, and npos + 1 wraps to 0, so
// everything is erased.
std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The sign is printed apart from the digits because the whole part can be 0: -5 becomes "-0.05",
// where -5 / 100 alone would lose the minus.
std::string Hundredths(std::int64_t value) {
    const long long v = value < 0 ? -static_cast<long long>(value) : static_cast<long long>(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", value < 0 ? "-" : "", v / 100, v % 100);
    return buf;
}

std::string TwoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// The decimal value of packed BCD bytes, most significant first; false when
// a nibble is no decimal digit.
bool BcdValue(const std::uint8_t* bytes, std::size_t n, std::int64_t& value) {
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int high = bytes[i] >> 4, low = bytes[i] & 0x0F;
        if (high > 9 || low > 9) return false;
        // Each byte adds two decimal digits: 0x12 0x34 gives 12, then 1234. When a later nibble is
        // bad, value keeps the digits read so far, so callers must go by the return value.
        value = value * 100 + high * 10 + low;
    }
    return true;
}

// Reads the whole data block as one decimal number of thousandths: 00 00 00 01 25 00 is 12500 and
// shows as "12.5".
std::string BcdAmount(const ExecuteData& data) {
    std::int64_t v = 0;
    return BcdValue(data.data(), data.size(), v) ? ThousandthsText(v) : "? (not decimal)";
}

std::string BcdNumber(const std::uint8_t* bytes, std::size_t n) {
    std::int64_t v = 0;
    return BcdValue(bytes, n, v) ? std::to_string(v) : "? (not decimal)";
}

// Bits are numbered from 1, lowest first, as departments and taxes are: mask 0x05 gives "1 3".
// Bits from `bits` up are ignored.
std::string BitList(unsigned mask, int bits, const char* none) {
    std::string out;
    for (int k = 0; k < bits; ++k)
        if ((mask >> k) & 1u) out += (out.empty() ? "" : " ") + std::to_string(k + 1);
    return out.empty() ? none : out;
}

// "records 3-5", "record 3"; numbered from 0 as the area counts them.
std::string RecordRange(const char* area, std::uint16_t address, std::uint16_t start, int count) {
    const int offset = address - start;
    // An address inside a record gets no name, since a record number would be misleading there.
    if (offset % kSaleRecordBytes != 0) return std::string();
    const int first = offset / kSaleRecordBytes;
    // The count is in bytes: 18 bytes read at offset 18 are records 3-5. Less than two whole
    // records is named as a single one.
    const int records = count / kSaleRecordBytes;
    if (records <= 1) return std::string(area) + " record " + std::to_string(first);
    return std::string(area) + " records " + std::to_string(first) + "-" + std::to_string(first + records - 1);
}

// A block of sale records: how many before the first all-zero one; a single
// record decoded.
std::string RecordsText(const std::uint8_t* bytes, std::size_t n) {
    // Bytes after the last whole record are not looked at.
    const std::size_t records = n / kSaleRecordBytes;
    if (records == 0) return std::string();
    if (records == 1) {
        SaleRecordBytes r{};
        for (std::size_t i = 0; i < r.size(); ++i) r[i] = bytes[i];
        return DescribeSaleRecord(r);
    }
    const auto empty = [bytes](std::size_t k) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(kSaleRecordBytes); ++i)
            if (bytes[k * kSaleRecordBytes + i] != 0) return false;
        return true;
    };
    std::size_t filled = 0;
    while (filled < records && !empty(filled)) ++filled;
    // No all-zero record in the block means that the end was not seen, so the text gives the count
    // without claiming that the records stop there.
    if (filled == records) return "records: " + std::to_string(records);
    if (filled == 0) return "records: none";
    return "records: " + std::to_string(filled) + ", then the end";
}

std::string PluPriceText(const std::uint8_t* b) {
    const PluPrice price = PluPrice::FromBytes({b[0], b[1], b[2], b[3]});
    // Must come before valid(): the low 27 bits of FF FF FF FF are above the largest price, so an
    // empty record would otherwise be reported as "no valid price".
    if (price.word == 0xFFFFFFFFu) return "empty";
    if (!price.valid()) return "no valid price";
    return "price " + Hundredths(price.hundredths()) + ", department " + std::to_string(price.department()) +
           ", sign " + std::to_string(price.sign());
}

std::string PluNameText(const std::uint8_t* b) {
    PluNameBytes record{};
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = b[i];
    // Tested on the raw bytes because DecodePluName reads 0xFF as a space; in the decoded text a
    // missing name and a name of spaces look the same.
    bool noName = true;
    for (std::size_t i = 0; i < kPluNameChars; ++i) noName = noName && record[i] == 0xFF;
    const std::string barcode = DecodePluBarcode(record);
    return (noName ? std::string("no name") : "name \"" + Utf8(Trimmed(DecodePluName(record))) + "\"") + ", " +
           (barcode.empty() ? std::string("no barcode") : "barcode " + barcode);
}

std::string MoneyText(const std::uint8_t* b, std::size_t n) {
    const auto number = [](const std::uint8_t* bytes, std::size_t count) {
        return static_cast<std::int64_t>(BigEndian(bytes, count));
    };
    if (n == 5) return Hundredths(number(b, 1) * 1000000000 + number(b + 1, 4));
    if (n == 4) return Hundredths(number(b, 4));
    return std::string();
}

std::string SettingsData(std::uint16_t a, const std::uint8_t* b, std::size_t n) {
    if (a == kOpenDepartments && n == 1) return "open departments: " + BitList(b[0], 8, "none");
    if (a == kTaxMask && n == 2) return "taxes set: " + BitList(static_cast<unsigned>(b[0]) << 8 | b[1], kProgrammableTaxes, "none");
    if (a == kMode && n == 1) return "mode " + std::to_string(b[0] + 1 > 4 ? 0 : b[0] + 1);
    if (a == kDigitCapacity && n == 1) return "up to " + std::to_string((b[0] >> 4) - 1) + " digits";
    if (a == kTapeNumber && n == 2) {
        const int number = b[0] * 256 + b[1];
        return "tape " + std::to_string(number) + ", half " + ((b[1] & 0x01) ? "A" : "B") +
               (number >= kFiscalMemoryFullTapeNumber ? ", fiscal memory full" : "");
    }
    if (a > kTaxRecords && a < kCaptions && (a - kTaxRecords) % 2 == 0 && n == 2) {
        const TaxRecord t{b[0], b[1]};
        return "rate " + Hundredths(t.discount() ? -t.hundredths() : t.hundredths()) + " %, kind " +
               std::to_string(t.kind());
    }
    if (a >= kCaptions && a < kCaptions + kCaptionBytes * kCaptionCount && (a - kCaptions) % kCaptionBytes == 0 &&
        n == static_cast<std::size_t>(kCaptionBytes))
        return "sign " + std::to_string(b[0]) + ", \"" + Utf8(Trimmed(FromDeviceText(b + 1, n - 1))) + "\"";
    if (a == kMoneyCounter1 && n == 19)
        return "counters " + MoneyText(b, 5) + ", " + MoneyText(b + 5, 5) + ", " + MoneyText(b + 10, 5) + ", " +
               MoneyText(b + 15, 4);
    if ((a == kMoneyCounter1 || a == kMoneyCounter2 || a == kMoneyCounter3) && n == 5)
        return "counter " + MoneyText(b, 5);
    if (a == kMoneyCounter4 && n == 4) return "counter " + MoneyText(b, 4);
    if (a == kTapeWritePosition && n == 2) {
        const int position = b[0] * 256 + b[1];
        return "position " + common::hexWord(static_cast<std::uint16_t>(position)) +
               (position == kTapeHalfB || position == kPluPrices ? ", tape full" : "");
    }
    if (a >= kReceiptRecords && a < kReceiptRecordsEnd && (a - kReceiptRecords) % kSaleRecordBytes == 0)
        return RecordsText(b, n);
    if (a == kExtensionModule && n == 1) return (b[0] >> 4) == 0 ? "extension module present" : "no extension module";
    if (a == kPasswordFlag && n == 1) return (b[0] & 0x01) ? "password R not entered" : "password R entered";
    if (a == kProgramVersion && n == 1) return "version " + VersionText(b[0]);
    return std::string();
}

std::string TapeData(std::uint16_t a, const std::uint8_t* b, std::size_t n) {
    if ((a == kTapeHalfA || a == kTapeHalfB) && n >= 1 && n <= static_cast<std::size_t>(kShiftRecordBytes)) {
        if (b[0] == kNoShift) return "no shift open";
        // The first byte alone settles whether a shift is open; the date and time need five bytes,
        // so a shorter read says no more than that.
        if (n < 5) return "a shift is open";
        // The opening time is a 16-bit count of minutes since midnight: 02 3A is 570, shown as
        // "9:30". The date bytes before it are printed as their hex digits.
        const int minutes = b[3] * 256 + b[4];
        return "shift opened " + common::hexByte(b[0]) + "." + common::hexByte(b[1]) + "." + common::hexByte(b[2]) +
               " " + std::to_string(minutes / 60) + ":" + TwoDigits(minutes % 60);
    }
    // The half's records end where the next area begins, so an address past them cannot be taken
    // for a record.
    if ((a >= kTapeARecords && a < kTapeHalfB && (a - kTapeARecords) % kSaleRecordBytes == 0) ||
        (a >= kTapeBRecords && a < kPluPrices && (a - kTapeBRecords) % kSaleRecordBytes == 0))
        return RecordsText(b, n);
    if (a >= kPluPrices && a < kSerialNumber && (a - kPluPrices) % kPluPriceBytes == 0 && n == 4)
        return PluPriceText(b);
    if (a == kSerialNumber && n == 4)
        return "serial " + common::hexByte(b[0]) + common::hexByte(b[1]) + common::hexByte(b[2]) +
               common::hexByte(b[3]);
    if (a == kFiscalMode && n == 1) return b[0] == 0xFF ? "not fiscalised" : "fiscalised";
    return std::string();
}

std::string ExtensionData(std::uint16_t a, const std::uint8_t* b, std::size_t n) {
    if (a >= kExtensionPluPrices && a < kExtensionPluNames && (a - kExtensionPluPrices) % kPluPriceBytes == 0 && n == 4)
        return PluPriceText(b);
    if (a >= kExtensionPluNames && (a - kExtensionPluNames) % kPluNameBytes == 0 && n == 16) return PluNameText(b);
    return std::string();
}

std::string SettingsName(std::uint16_t a, int count) {
    if (a == kOpenDepartments) return "open departments";
    if (a == kTaxMask) return "tax mask";
    if (a == kMode) return "mode";
    if (a == kDigitCapacity) return "digit capacity";
    if (a == kTapeNumber) return "tape number";
    if (a > kTaxRecords && a < kCaptions && (a - kTaxRecords) % 2 == 0)
        return "tax " + std::to_string((a - kTaxRecords) / 2) + " record";
    if (a >= kCaptions && a < kCaptions + kCaptionBytes * kCaptionCount) {
        const int p = (a - kCaptions) / kCaptionBytes, i = (a - kCaptions) % kCaptionBytes;
        if (i == 0) return "caption " + std::to_string(p) + (count == 1 ? " sign" : "");
        return "caption " + std::to_string(p) + " character " + std::to_string(i);
    }
    if (a >= kStoredPasswords && a < kStoredPasswordsEnd) {
        const int purpose = StoredPasswordPurpose(a);
        return purpose < 0 ? "stored passwords" : "stored password " + std::to_string(purpose);
    }
    if (a == kMoneyCounter1) return count > 5 ? "money counters" : "money counter 1";
    if (a == kMoneyCounter2) return "money counter 2";
    if (a == kMoneyCounter3) return "money counter 3";
    if (a == kMoneyCounter4) return "money counter 4";
    if (a == kTapeWritePosition) return "tape write position";
    if (a >= kReceiptRecords && a < kReceiptRecordsEnd) return RecordRange("receipt", a, kReceiptRecords, count);
    if (a == kExtensionModule) return "extension module";
    if (a == kPasswordFlag) return "password flag";
    if (a == kProgramVersion) return "program version";
    return std::string();
}

std::string TapeName(std::uint16_t a, int count) {
    if (a == kTapeHalfA) return "shift record, half A";
    if (a == kTapeHalfB) return "shift record, half B";
    if (a >= kTapeARecords && a < kTapeHalfB) return RecordRange("tape A", a, kTapeARecords, count);
    if (a >= kTapeBRecords && a < kPluPrices) return RecordRange("tape B", a, kTapeBRecords, count);
    // PLU numbers start at 1 while the records are laid out from 0: the third price record belongs
    // to PLU 3.
    if (a >= kPluPrices && a < kSerialNumber && (a - kPluPrices) % kPluPriceBytes == 0)
        return "PLU " + std::to_string((a - kPluPrices) / kPluPriceBytes + 1) + " price";
    if (a == kSerialNumber) return "serial number";
    if (a == kFiscalMode) return "fiscal mode";
    return std::string();
}

// The extension carries on the numbering of the base memory: its first record belongs to PLU
// kBasePlu + 1. Prices and names are separate areas, each counted from its own start.
std::string ExtensionName(std::uint16_t a) {
    if (a >= kExtensionPluPrices && a < kExtensionPluNames && (a - kExtensionPluPrices) % kPluPriceBytes == 0)
        return "PLU " + std::to_string((a - kExtensionPluPrices) / kPluPriceBytes + kBasePlu + 1) + " price";
    if (a >= kExtensionPluNames && (a - kExtensionPluNames) % kPluNameBytes == 0)
        return "PLU " + std::to_string((a - kExtensionPluNames) / kPluNameBytes + kBasePlu + 1) + " name";
    return std::string();
}

}  // namespace

std::string ThousandthsText(std::int64_t value) {
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest 64-bit value defined, which a signed
    // negation would overflow.
    const std::uint64_t v = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string out = (negative ? "-" : "") + std::to_string(v / 1000);
    // Adding 1000 and dropping the leading 1 keeps the zeros after the point: for 1050 the rest 50
    // becomes "1050", then "050", then "05", giving "1.05". For 2000 nothing is left of the
    // fraction and the point is dropped as well.
    std::string fraction = std::to_string(1000 + v % 1000).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return fraction.empty() ? out : out + "." + fraction;
}

std::string DescribeSaleRecord(const SaleRecordBytes& bytes) {
    const TapeRecord r{bytes};
    if (r.empty()) return "empty (the end)";
    std::string out;
    // The kind of record must be settled first, because a PLU sale and a free sale use the same
    // bytes for different things.
    if (r.pluSale()) {
        char q[32];
        std::snprintf(q, sizeof q, "%g", r.quantity());
        out = "PLU " + std::to_string(r.pluNumber()) + " sale, quantity " + q;
    } else {
        // The amount has 25 bits: bit 0 of byte 2 on top of bytes 3-5. 01 00 00 64 is 16777316
        // hundredths, shown as "167773.16". The other bits of byte 2 must be masked off or they
        // would inflate it.
        const std::int64_t hundredths = static_cast<std::int64_t>(bytes[2] & 0x01) << 24 | bytes[3] << 16 |
                                        bytes[4] << 8 | bytes[5];
        out = std::string(r.isReturn() ? "free return " : "free sale ") + Hundredths(hundredths) + ", department " +
              std::to_string(r.department());
    }
    if (r.credit()) out += ", credit";
    if (r.taxNumber() != 0) out += ", tax " + std::to_string(r.taxNumber());
    if (r.receiptStart()) out += ", receipt at " + ReceiptTimeText(r.receiptMinutes());
    return out;
}

std::string ExecuteName(std::uint8_t code) {
    switch (code) {
    case execute::kModePassword: return "mode password";
    case execute::kResetMode: return "reset mode";
    case execute::kSetPrice: return "sale price";
    case execute::kSetPricePlu: return "sale PLU";
    case execute::kSetQuantity: return "quantity";
    case execute::kSetTaxSale: return "sale tax";
    case execute::kSetDepartment: return "department";
    case execute::kSubResult: return "subtotal";
    case execute::kAddCash: return "cash in";
    case execute::kRemoveCash: return "cash out";
    case execute::kReturnReceipt: return "return receipt";
    case execute::kSetTaxCheck: return "receipt tax";
    case execute::kCloseCheckDelivery: return "close with cash";
    case execute::kCloseCheck: return "close";
    case execute::kCreditReceipt: return "credit receipt";
    case execute::kSetTime: return "set time";
    case execute::kSetDate: return "set date";
    case execute::kSaleAnnulate: return "annul sale";
    // A code without a name still shows its value, so an unexpected command can be told from
    // others.
    default: return "execute code " + common::hexByte(code);
    }
}

// Takes the read command as it is: unlike Data it does not map write commands, so the caller
// passes the matching read command for a write.
std::string RegisterDescriber::MemoryName(std::uint8_t readCommand, std::uint16_t address, int count) const {
    switch (readCommand) {
    case kSettingsRead: return SettingsName(address, count);
    case kTapeRead: return TapeName(address, count);
    case kExtensionRead: return ExtensionName(address);
    case kPluNamesRead:
        if (address % kPluNameBytes == 0) return "PLU " + std::to_string(address / kPluNameBytes + 1) + " name";
        return std::string();
    default: return std::string();
    }
}

std::string RegisterDescriber::Data(std::uint8_t command, std::uint16_t address, const std::uint8_t* bytes,
                                    std::size_t n) const {
    if (n == 0 || SecretMemory(command, address, static_cast<int>(n))) return std::string();
    switch (ReadCommandOf(command)) {
    case kSettingsRead: return SettingsData(address, bytes, n);
    case kTapeRead: return TapeData(address, bytes, n);
    case kExtensionRead: return ExtensionData(address, bytes, n);
    case kPluNamesRead: return address % kPluNameBytes == 0 && n == 16 ? PluNameText(bytes) : std::string();
    case kFmVersionCommand:
        return n == 1 ? "version " + VersionText(bytes[0]) : std::string();
    case kTimeCommand:
        return n == 3 ? "time " + common::hexByte(bytes[0]) + ":" + common::hexByte(bytes[1]) + ":" +
                            common::hexByte(bytes[2])
                      : std::string();
    case kDateCommand:
        return n == 3 ? "date " + common::hexByte(bytes[0]) + "." + common::hexByte(bytes[1]) + "." +
                            common::hexByte(bytes[2])
                      : std::string();
    default: return std::string();
    }
}

std::string RegisterDescriber::Execute(std::uint8_t code, const ExecuteData& d) const {
    const std::string name = ExecuteName(code);
    switch (code) {
    case execute::kModePassword: return name;   // the data is the password
    case execute::kSetPrice:
    case execute::kSetQuantity:
    case execute::kAddCash:
    case execute::kRemoveCash:
    case execute::kCloseCheckDelivery: return name + " " + BcdAmount(d);
    case execute::kSetPricePlu: return name + " " + BcdNumber(d.data(), d.size());
    case execute::kSetTaxSale:
    // The tax number is in the last byte of the block, at index 5; the five before it are not
    // shown.
    case execute::kSetTaxCheck: return name + " " + BcdNumber(d.data() + 5, 1);
    case execute::kSetDepartment: {
        std::int64_t v = 0;
        // The department goes to the register counted from 0, so a last byte of 02 is shown as
        // "department 3".
        return BcdValue(d.data() + 5, 1, v) ? name + " " + std::to_string(v + 1) : name + " ? (not decimal)";
    }
    case execute::kReturnReceipt: return d[5] == 0x01 ? "return receipt on credit" : name;
    case execute::kSetTime: return name + " " + common::hexByte(d[4]) + ":" + common::hexByte(d[5]);
    case execute::kSetDate:
        return name + " " + common::hexByte(d[3]) + "." + common::hexByte(d[4]) + "." + common::hexByte(d[5]);
    case execute::kSaleAnnulate: return name + " " + BcdNumber(d.data() + 4, 2);
    default: return name;
    }
}

std::string RegisterDescriber::Result(int code) const { return "result " + DescribeAnswer(AnswerOfResult(code)); }

std::string RegisterDescriber::MissingResult(const std::string& waited) const {
    return "no result byte in " + waited + ": the answer is missing";
}

bool RegisterDescriber::SecretExecute(std::uint8_t code) const { return code == execute::kModePassword; }

bool RegisterDescriber::SecretMemory(std::uint8_t command, std::uint16_t address, int count) const {
    if (ReadCommandOf(command) != kSettingsRead) return false;
    const long first = address, end = first + (count < 1 ? 1 : count);
    return first < kStoredPasswordsEnd && end > kStoredPasswords;
}

const RegisterDescriber& RegisterNames() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const RegisterDescriber names;
    return names;
}

}  // namespace kassin
