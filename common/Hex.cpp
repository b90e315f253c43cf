/*
 * Builds upper-case hexadecimal text from the single digit up: hexByte() joins two digits, and the
 * word and block forms join bytes.
 */
#include "common/Hex.h"

namespace common {

// The mask lets hexByte() pass a whole byte for its low digit: 0x1F gives 'F'.
char hexDigit(unsigned nibble) { return "0123456789ABCDEF"[nibble & 0x0F]; }

std::string hexByte(std::uint8_t b) { return std::string{hexDigit(b >> 4), hexDigit(b)}; }

std::string hexWord(std::uint16_t w) {
    return "0x" + hexByte(static_cast<std::uint8_t>(w >> 8)) + hexByte(static_cast<std::uint8_t>(w & 0xFF));
}

std::string hexDigits(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) out += hexByte(bytes[i]);
    return out;
}

std::string hexBytes(const std::uint8_t* bytes, std::size_t n, std::size_t hideFrom, std::size_t hideCount) {
    std::string out;
    out.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ' ';
        // The subtraction runs only once i has reached hideFrom, so it cannot wrap below zero.
        out += i >= hideFrom && i - hideFrom < hideCount ? std::string("**") : hexByte(bytes[i]);
    }
    return out;
}

}  // namespace common
