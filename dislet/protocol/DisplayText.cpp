/*
 * Recodes text byte by byte between code page 1251 and the display's character positions, and
 * renders 1251 text for the exchange log. Both recodings share one loop and differ only in the
 * byte map handed to it; the two log functions share one escaping routine and differ only in
 * quoting. A round trip through the display does not restore Ё and ё, which come back as Е and е.
 * No state is kept between calls.
 */
#include "dislet/protocol/DisplayText.h"

#include "common/Cp1251.h"
#include "common/ExchangeLog.h"

namespace dislet {
namespace {

template <typename Map>
std::string convert(const std::string& text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (b == 0x00) break;
        out.push_back(static_cast<char>(map(b)));
    }
    return out;
}

constexpr uint8_t kYo = 0xA8;        // Ё in 1251
constexpr uint8_t kSmallYo = 0xB8;   // ё
constexpr uint8_t kYe = 0xC5;        // Е
constexpr uint8_t kSmallYe = 0xE5;   // е

uint8_t toDisplay(uint8_t b) {
    // The display has no Ё: Е stands in for it (0xA8 would show as "и").
    if (b == kYo) b = kYe;
    // Both replacements must come before the range tests, which then move the substitute too: 0xB8
    // becomes 0xE5 and leaves as 0xA5.
    if (b == kSmallYo) b = kSmallYe;
    if (b >= 0xC0 && b <= 0xEF) return static_cast<uint8_t>(b - 0x40);  // А..п
    // The lower-case letters are split on the display, hence a second offset: 0xEF goes to 0xAF,
    // but the next letter, 0xF0, goes to 0xE0.
    if (b >= 0xF0) return static_cast<uint8_t>(b - 0x10);                // р..я
    return b;
}

uint8_t fromDisplay(uint8_t b) {
    if (b >= 0x80 && b <= 0xAF) return static_cast<uint8_t>(b + 0x40);
    // Bytes outside both ranges pass unchanged, so 0xE0 and 0xF0 from the display both come out as
    // 0xF0.
    if (b >= 0xE0 && b <= 0xEF) return static_cast<uint8_t>(b + 0x10);
    return b;
}

uint8_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 0;
}

}  // namespace

std::string ToDisplayText(const std::string& text) { return convert(text, toDisplay); }

std::string FromDisplayText(const std::string& text) { return convert(text, fromDisplay); }

bool isFilteredByte(uint8_t byte) {
    switch (byte) {
    case 0x00: case 0x01: case 0x06: case 0x13: case 0x15: case 0x17: case 0x23: return true;
    default: return false;
    }
}

uint8_t HexTextToByte(const std::string& text) {
    // Only the low eight bits count, so higher digits may fall off as we go.
    unsigned value = 0;
    // "123" runs through 0x01 and 0x12 to 0x23.
    for (char c : text) value = ((value << 4) | hexDigit(c)) & 0xFFu;
    return static_cast<uint8_t>(value);
}

namespace {

std::string escaped(const std::string& cp1251, bool quoted) {
    std::string out;
    out.reserve(cp1251.size() + 2);
    if (quoted) out += '"';
    for (char c : cp1251) {
        // As a signed char a Cyrillic byte would be negative and pass for a control byte in the
        // test below.
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b == 0x7F) {
            out += "\\x" + common::hexByte(b);
        } else if (quoted && (c == '"' || c == '\\')) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    if (quoted) out += '"';
    return text::cp1251ToUtf8(out);
}

}  // namespace

std::string plainForLog(const std::string& cp1251) { return escaped(cp1251, false); }

std::string textForLog(const std::string& cp1251) { return escaped(cp1251, true); }

}  // namespace dislet
