// Conversion between Windows code page 1251 bytes and UTF-16 with a fixed
// table: the components keep their texts as 1251 bytes whatever the PC's
// ANSI code page is.
#pragma once

#include <string>

namespace text {

// UTF-16 code unit of one 1251 byte.
char16_t cp1251ToUtf16(unsigned char byte);

// 1251 byte of one UTF-16 code unit; '?' when the code page has no such character.
unsigned char utf16ToCp1251(char16_t unit);

std::u16string fromCp1251(const std::string& bytes);
std::string toCp1251(const std::u16string& units);
std::string toCp1251(const char16_t* units, size_t count);

// UTF-8 helpers for tools and tests that print or read texts.
std::string cp1251ToUtf8(const std::string& bytes);
std::string utf8ToCp1251(const std::string& utf8);

}  // namespace text
