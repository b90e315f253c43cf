/*
 * Sums the weighted digits in one pass; a text shorter than twelve characters is summed as far as
 * it goes.
 */
#include "kassin/link/Ean13.h"

namespace kassin {

int Ean13CheckDigit(const std::string& twelveDigits) {
    int sum = 0;
    for (std::size_t i = 0; i < twelveDigits.size() && i < 12; ++i) {
        const char c = twelveDigits[i];
        const int digit = (c >= '0' && c <= '9') ? c - '0' : 0;
        sum += (i % 2 == 0) ? digit : 3 * digit;
    }
    // The outer remainder turns 10 into 0 when the sum ends in 0; a sum of 89 gives 1.
    return (10 - sum % 10) % 10;
}

}  // namespace kassin
