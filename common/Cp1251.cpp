/*
 * Converts single 1251 bytes to UTF-16 units by arithmetic for ASCII and the main Cyrillic letters
 * and by a 64-entry table for the rest, and goes back by searching the same table. The string
 * functions loop over these two, and the UTF-8 pair passes through the same UTF-16 step, so one
 * mapping serves them all. No state is kept and no conversion reports failure: what has no
 * counterpart becomes '?'.
 */
#include "common/Cp1251.h"

namespace text {
namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order. 0x98 has no character
// in the code page and maps to U+0098, as Windows does, so it round-trips.
const char16_t kUpperHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

}  // namespace

// Every byte has a result: 0xC1 gives 0x0410 + 1 = U+0411, while 0x88 reads table entry 8, U+20AC.
char16_t cp1251ToUtf16(unsigned char byte) {
    if (byte < 0x80) return byte;
    if (byte >= 0xC0) return static_cast<char16_t>(0x0410 + (byte - 0xC0));
    return kUpperHalf[byte - 0x80];
}

unsigned char utf16ToCp1251(char16_t unit) {
    if (unit < 0x80) return static_cast<unsigned char>(unit);
    if (unit >= 0x0410 && unit <= 0x044F) return static_cast<unsigned char>(0xC0 + (unit - 0x0410));
    // Only units outside both ranges reach the search. U+2116 is entry 57, so it returns 0x80 + 57
    // = 0xB9.
    for (int i = 0; i < 64; ++i)
        if (kUpperHalf[i] == unit) return static_cast<unsigned char>(0x80 + i);
    return '?';
}

std::u16string fromCp1251(const std::string& bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) out.push_back(cp1251ToUtf16(static_cast<unsigned char>(c)));
    return out;
}

std::string toCp1251(const char16_t* units, size_t count) {
    std::string out;
    out.reserve(count);
    // Units are converted one by one, so a surrogate pair becomes two '?'.
    for (size_t i = 0; i < count; ++i) out.push_back(static_cast<char>(utf16ToCp1251(units[i])));
    return out;
}

std::string toCp1251(const std::u16string& units) { return toCp1251(units.data(), units.size()); }

std::string cp1251ToUtf8(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        char16_t u = cp1251ToUtf16(static_cast<unsigned char>(c));
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            // U+0410 becomes 0xD0 0x90.
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            // Three bytes are enough for every table entry: U+20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

std::string utf8ToCp1251(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { out.push_back('?'); ++i; continue; }
        // A sequence cut off by the end of the text gives a single '?' and ends the loop, which
        // keeps the next line inside the string.
        if (i + len > utf8.size()) { out.push_back('?'); break; }
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // The range test has to precede the narrowing cast, or U+10041 would shrink to 0x0041 and
        // come out as 'A'.
        out.push_back(cp > 0xFFFF ? '?' : static_cast<char>(utf16ToCp1251(static_cast<char16_t>(cp))));
        i += len;
    }
    return out;
}

}  // namespace text
