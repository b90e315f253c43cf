// The two roundings of the receipt image.
#pragma once

namespace rivona {

// Rounds value * scale to the nearest integer, exact halves to the even
// integer, and divides by scale again (scale 100: hundredths; 1000: thousandths).
// A value that is not finite, or has no fraction left at that scale, comes
// back unchanged.
double RoundHalfEven(double value, double scale);
// The integer nearest to value * scale with halves to even (the BCD fields).
// Defined for every double: NaN gives 0, a value beyond the range of long
// long the nearest end of it; callers refuse such values first.
long long ScaledHalfEven(double value, double scale);
// Adds 1 when the fractional part is at least 0.5, then drops the fraction
// (used on non-negative values only).
double RoundHalfUp(double value);

}  // namespace rivona
