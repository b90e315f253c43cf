// The stored passwords and the tax table.
#pragma once

#include <cstdint>

#include "kassin/link/RegisterLink.h"

namespace kassin {

// Purposes 1, 2, 3, 4, 5 at 0x012B, 0x012E, 0x0131, 0x011F, 0x0122; any other at 0x0128.
std::uint16_t PasswordAddress(int purpose);
int GetPassword(RegisterLink& link, int PasswordPurpose, int& Password);

// Tax in percent (negative for a discount; 0 when the tax is not programmed)
// and its kind. 30 with Tax 0 for a number outside 1 ... 16.
int GetTax(RegisterLink& link, int TaxNumber, double& Tax, int& TaxSign);

}  // namespace kassin
