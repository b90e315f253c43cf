// The product of two numbers rounded to two decimals half away from zero,
// judged on the third decimal after the product was rounded to four.
#pragma once

namespace kassin {

// c = a * b * 10000 to the nearest integer (a half to the even neighbour),
// d = c div 10, a third decimal of 5 or more moves d by 10 away from zero,
// result (d div 10) / 100. A product too large for that arithmetic (or not
// finite) comes back unrounded.
double RoundedProduct(double a, double b);

}  // namespace kassin
