/*
 * Screens and decodes a barcode block; the sender check stands apart from the decoding, which runs
 * the digit check itself.
 */
#include "kassin/link/UnsolicitedMessage.h"

#include "kassin/link/Ean13.h"

namespace kassin {

bool AcceptsSender(const std::uint8_t* block, const DeviceAddressBytes& ownAddress) {
    const bool anySender = ownAddress[0] == 0 && ownAddress[1] == 0 && ownAddress[2] == 0;
    return anySender || (block[0] == ownAddress[0] && block[1] == ownAddress[1] && block[2] == ownAddress[2]);
}

bool HasDecimalDigits(const std::uint8_t* block) {
    for (std::size_t i = 3; i < kUnsolicitedBlockBytes; ++i)
        if ((block[i] >> 4) > 9 || (block[i] & 0x0F) > 9) return false;
    return true;
}

std::string BarcodeFromMessage(const std::uint8_t* block) {
    if (!HasDecimalDigits(block)) return std::string();
    std::string digits;
    for (std::size_t i = 3; i < kUnsolicitedBlockBytes; ++i) {
        // The high nibble comes first: 0x46 adds "46".
        digits += static_cast<char>('0' + (block[i] >> 4));
        digits += static_cast<char>('0' + (block[i] & 0x0F));
    }
    digits += static_cast<char>('0' + Ean13CheckDigit(digits));
    // Zeros are cut only now because the check digit is computed over all twelve digits. An
    // all-zero message ends up empty, just like a rejected one.
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string() : digits.substr(first);
}

}  // namespace kassin
