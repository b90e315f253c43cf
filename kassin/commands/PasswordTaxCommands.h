// The stored passwords and the tax table.
#pragma once

#include <cstdint>

#include "kassin/link/RegisterLink.h"

namespace kassin {

// The stored password of a purpose (memory::StoredPasswordAddress).
int GetPassword(RegisterLink& link, int PasswordPurpose, int& Password);

// Tax in percent (negative for a discount; 0 when the tax is not programmed)
// and its kind. 30 with Tax 0 for a number outside 1 ... kProgrammableTaxes.
int GetTax(RegisterLink& link, int TaxNumber, double& Tax, int& TaxSign);

}  // namespace kassin
