// The register's character set: Latin as ASCII, Cyrillic letters where DOS
// code page 866 has them. Texts on the computer side are code page 1251.
#pragma once

#include <cstdint>
#include <string>

namespace kassin {

// Register code to 1251: 0x00-0x7F unchanged, 0x80-0xAF -> А...п,
// 0xE0-0xEF -> р...я, anything else a space.
char FromDeviceChar(std::uint8_t code);
// 1251 to register code: 0x00-0x7F unchanged, 0xC0-0xEF minus 0x40,
// 0xF0-0xFF minus 0x10, Ё and ё as Е and е (0x85, 0xA5), the rest of
// 0x80-0xBF a space.
std::uint8_t ToDeviceChar(char character);

// `count` register bytes as 1251 text (no trimming).
std::string FromDeviceText(const std::uint8_t* codes, std::size_t count);

}  // namespace kassin
