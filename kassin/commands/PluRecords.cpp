#include "kassin/commands/PluRecords.h"

#include <optional>

#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/link/DeviceCharset.h"
#include "kassin/link/Ean13.h"
#include "kassin/link/ScaledInteger.h"

namespace kassin {

PluPrice PluPrice::FromBytes(const PluPriceBytes& bytes) {
    PluPrice p;
    p.word = static_cast<std::uint32_t>(memory::BigEndian(bytes.data(), bytes.size()));
    return p;
}

PluPriceBytes EncodePluPrice(double price, int department, int sign) {
    const std::optional<std::int64_t> h = ScaledInteger(price, 100.0, Rounding::NearestEven, kMaxPluPriceHundredths);
    if (!h || *h <= 0) return {0xFF, 0xFF, 0xFF, 0xFF};
    // Department - 1 starts at bit 28, the sign is bit 27, and the hundredths lie below. Price
    // 12.34, department 3 and sign 1 give 0x280004D2.
    std::uint32_t w = static_cast<std::uint32_t>(department - 1) << 28 | static_cast<std::uint32_t>(*h);
    if (sign != 0) w |= 1u << 27;
    return {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(w)};
}

std::string DecodePluName(const PluNameBytes& record) { return FromDeviceText(record.data(), kPluNameChars); }

std::string DecodePluBarcode(const PluNameBytes& record) {
    const std::uint64_t number =
        memory::BigEndian(record.data() + kPluBarcodeOffset, record.size() - kPluBarcodeOffset);
    // Twelve digits at most; FF x 5 (no barcode) and larger numbers from
    // corrupt or unprogrammed memory read as none, so that the record can be
    // written back as it was read.
    if (number > kMaxPluBarcodeNumber) return std::string();
    std::string digits = std::to_string(number);
    if (digits.size() < 12) digits.insert(0, 12 - digits.size(), '0');
    digits += static_cast<char>('0' + Ean13CheckDigit(digits));
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string() : digits.substr(first);
}

void EncodePluName(const std::string& name, PluNameBytes& record) {
    const std::string cut = name.substr(0, 16);
    // An empty or all-space name is stored as FF bytes, not as spaces.
    if (cut.find_first_not_of(' ') == std::string::npos) {
        for (std::size_t i = 0; i < kPluNameChars; ++i) record[i] = 0xFF;
        return;
    }
    for (std::size_t i = 0; i < kPluNameChars; ++i) record[i] = i < cut.size() ? ToDeviceChar(cut[i]) : ' ';
}

bool EncodePluBarcode(const std::string& barcode, PluNameBytes& record) {
    std::string digits = barcode.substr(0, 16);
    std::size_t run = 0;
    while (run < digits.size() && digits[run] >= '0' && digits[run] <= '9') ++run;
    // Only the leading digits count, 13 at most: "17AB" is taken as "17". With none left the
    // barcode is absent, which is no error.
    digits = digits.substr(0, run < 13 ? run : 13);
    std::uint64_t number = 0;
    if (!digits.empty()) {
        // Undoes the stripping on reading, so that "17" passes the check again and is stored as 1.
        digits.insert(0, 13 - digits.size(), '0');
        if (digits[12] - '0' != Ean13CheckDigit(digits.substr(0, 12))) return false;
        for (std::size_t i = 0; i < 12; ++i) number = number * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    }
    // Highest byte first. Twelve digits stay below 2 to the 40th, so five bytes hold any number.
    for (std::size_t i = 0; i < 5; ++i)
        record[kPluBarcodeOffset + i] = number == 0 ? 0xFF : static_cast<std::uint8_t>(number >> (8 * (4 - i)));
    return true;
}

}  // namespace kassin
