// Case folding of 1251 names as the private-profile API compares them:
// ASCII A-Z, Cyrillic А-Я (0xC0-0xDF) and Ё (0xA8) fold to lower case.
// (Conversion 1251 <-> UTF-16/UTF-8 lives in common/Cp1251.h, namespace text.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline std::uint8_t cp1251ToLower(std::uint8_t b) {
    if (b >= 'A' && b <= 'Z') return static_cast<std::uint8_t>(b + 0x20);
    if (b >= 0xC0 && b <= 0xDF) return static_cast<std::uint8_t>(b + 0x20);
    if (b == 0xA8) return 0xB8;
    return b;
}

inline bool cp1251EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (cp1251ToLower(static_cast<std::uint8_t>(a[i])) != cp1251ToLower(static_cast<std::uint8_t>(b[i])))
            return false;
    return true;
}

inline std::string cp1251Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(cp1251ToLower(static_cast<std::uint8_t>(c)));
    return out;
}

}  // namespace platform
