/*
 * Translates single characters between the two code pages by fixed offsets, since the Cyrillic
 * letters lie in the same order in both. ASCII and the letters the register has survive a round
 * trip; Ё and ё come back as Е and е.
 */
#include "kassin/link/DeviceCharset.h"

namespace kassin {

char FromDeviceChar(std::uint8_t code) {
    if (code <= 0x7F) return static_cast<char>(code);
    if (code <= 0xAF) return static_cast<char>(code + 0x40);
    // The lower-case letters are split in the register's set, so р to я need their own offset.
    if (code >= 0xE0 && code <= 0xEF) return static_cast<char>(code + 0x10);
    return ' ';
}

std::uint8_t ToDeviceChar(char character) {
    // Unsigned first: where char is signed, codes above 0x7F would compare as negative.
    const auto c = static_cast<std::uint8_t>(character);
    if (c <= 0x7F) return c;
    // The register has no Ё: Е and е stand in for it rather than a blank.
    if (c == 0xA8) return ToDeviceChar(static_cast<char>(0xC5));
    if (c == 0xB8) return ToDeviceChar(static_cast<char>(0xE5));
    if (c >= 0xC0 && c <= 0xEF) return static_cast<std::uint8_t>(c - 0x40);
    if (c >= 0xF0) return static_cast<std::uint8_t>(c - 0x10);
    return ' ';
}

std::string FromDeviceText(const std::uint8_t* codes, std::size_t count) {
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) text += FromDeviceChar(codes[i]);
    return text;
}

}  // namespace kassin
