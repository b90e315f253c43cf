/*
 * Measures numbers by printing them and counting characters, so binary noise past the 15th
 * significant digit does not count as decimals.
 */
#include "kassin/commands/NumberFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kassin {

int DigitsAfterComma(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    const char* exponent = std::strpbrk(text, "eE");
    const char* separator = std::strpbrk(text, ".,");   // whatever the C locale prints
    int fraction = 0;
    if (separator) {
        const char* end = exponent ? exponent : text + std::strlen(text);
        fraction = static_cast<int>(end - separator - 1);
    }
    if (exponent) {
        // The exponent moves the separator: 1.5e-07 has one digit after it, and 1 + 7 gives 8,
        // while 1.5e+20 falls below zero and counts as 0.
        fraction -= std::atoi(exponent + 1);
        if (fraction < 0) fraction = 0;
    }
    return fraction;
}

int PrintedDigits(std::int64_t value) { return static_cast<int>(std::to_string(value).size()); }

}  // namespace kassin
