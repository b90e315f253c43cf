// The receipt captions 0 ... 6: a sign byte and 16 register characters each.
#pragma once

#include <string>

#include "kassin/link/RegisterLink.h"

namespace kassin {

// 9 characters when the sign is 2, else 16; trailing spaces removed. 254 for a purpose outside 0 ... 6.
int GetCaption(RegisterLink& link, int purpose, std::string& Caption, int& CaptionSign);
// The sign, then 16 characters (cut, filled with spaces), one byte write each.
int SetCaption(RegisterLink& link, int purpose, const std::string& Caption, int CaptionSign);

}  // namespace kassin
