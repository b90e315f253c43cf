// How the checks see numbers: as the general format with 15 significant
// digits prints them.
#pragma once

#include <cstdint>

namespace kassin {

// Digits after the decimal separator of the value printed with 15
// significant digits (12.345 -> 3, 12.34 -> 2, 0.1 + 0.2 -> 1, 5 -> 0).
int DigitsAfterComma(double value);
// Characters of the integer printed in decimal (12 -> 2, 0 -> 1, -5 -> 2).
int PrintedDigits(std::int64_t value);

}  // namespace kassin
