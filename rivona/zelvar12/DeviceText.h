// ToDeviceText: code page 1251 text -> the register's character
// set. Latin a..z become A..Z; every Cyrillic letter of 1251 (0xC0..0xFF,
// upper and lower case alike) becomes its upper-case letter's KOI-7 N2 code;
// every other byte passes unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace rivona {

std::uint8_t ToDeviceChar(std::uint8_t cp1251);
std::string ToDeviceText(const std::string& cp1251);

}  // namespace rivona
