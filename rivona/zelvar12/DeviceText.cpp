#include "rivona/zelvar12/DeviceText.h"

namespace rivona {
namespace {

// KOI-7 N2 codes of А..Я, in the order of code page 1251 (0xC0..0xDF).
const std::uint8_t kKoi7[32] = {
    0x61, 0x62, 0x77, 0x67, 0x64, 0x65, 0x76, 0x7A,  // А Б В Г Д Е Ж З
    0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70,  // И Й К Л М Н О П
    0x72, 0x73, 0x74, 0x75, 0x66, 0x68, 0x63, 0x7E,  // Р С Т У Ф Х Ц Ч
    0x7B, 0x7D, 0x7F, 0x79, 0x78, 0x7C, 0x60, 0x71,  // Ш Щ Ъ Ы Ь Э Ю Я
};

}  // namespace

std::uint8_t ToDeviceChar(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
    if (c >= 0xC0) return kKoi7[(c - 0xC0) & 0x1F];  // 0xE0..0xFF: lower case, same letters
    return c;
}

std::string ToDeviceText(const std::string& text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(ToDeviceChar(static_cast<std::uint8_t>(ch)));
    return out;
}

}  // namespace rivona
