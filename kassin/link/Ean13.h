// The EAN-13 check digit of the first 12 characters of a text.
#pragma once

#include <string>

namespace kassin {

// Digits in odd positions from the left weigh 1, in even positions 3; the
// check digit is (10 - weighted sum mod 10) mod 10. Characters that are not
// decimal digits count as 0 (the register's BCD data may hold nibbles A-F).
int Ean13CheckDigit(const std::string& twelveDigits);

}  // namespace kassin
