// The register's key table: key name (code page 1251) -> the code
// that EmulateKeys writes to KeyBuffer, and the key sequences the driver uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Cp1251.h"

namespace rivona {

// Key sequences the driver uses, names separated by ",", as 1251 text.
inline const std::string kKeysSubtotal = text::utf8ToCp1251("СБ");
inline const std::string kKeysPointZeroZero = ".,00";  // the keys "." and "00"
inline const std::string kKeysEnter = text::utf8ToCp1251("ВВ");

// The code of one key name; empty for a name that is not in the table.
std::optional<std::uint8_t> KeyCode(const std::string& cp1251Name);
// The key name of a code (1251); empty when no key has it.
std::string KeyName(std::uint8_t code);
// Splits a sequence at every "," and looks each piece up; pieces that are
// not key names are left out (the callers pass only names of the table).
std::vector<std::uint8_t> KeySequenceCodes(const std::string& cp1251Sequence);

}  // namespace rivona
