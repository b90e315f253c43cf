// Text in the display's encoding: the Cyrillic letters А..я of code page 1251
// sit in their code page 866 positions on the display (Ё and ё as Е and е);
// every other byte is the same on both sides. Each conversion gives one byte per input byte and
// stops at the first 0x00 of its input.
#pragma once

#include <cstdint>
#include <string>

namespace dislet {

// 1251 -> display: 0xC0..0xEF -> 0x80..0xAF, 0xF0..0xFF -> 0xE0..0xEF; the
// display has no Ё, so Ё and ё go as Е and е (0x85, 0xA5).
std::string ToDisplayText(const std::string& text);
// display -> 1251: 0x80..0xAF -> 0xC0..0xEF, 0xE0..0xEF -> 0xF0..0xFF.
std::string FromDisplayText(const std::string& text);

// Bytes the display sends that never become text: 00 01 06 13 15 17 23.
bool isFilteredByte(uint8_t byte);

// A hexadecimal text as one byte: 0-9, A-F, a-f are digits, any other
// character counts as 0; the low eight bits of the value ("41" -> 0x41,
// "7" -> 0x07, "G1" -> 0x01).
uint8_t HexTextToByte(const std::string& text);

// A 1251 text for the exchange log, in UTF-8 with control bytes shown as
// \x0D so that no text breaks a log line; textForLog also puts it in double
// quotes and escapes the quote and the backslash (\", \\).
std::string plainForLog(const std::string& cp1251);
std::string textForLog(const std::string& cp1251);

}  // namespace dislet
