// The register's key table: key name (code page 1251) -> the code
// that EmulateKeys writes to KeyBuffer, and the key sequences the driver uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rivona {

// Key sequences as 1251 text, names separated by ",".
inline const std::string kKeysSubtotal = "\xD1\xC1";      // "СБ"
inline const std::string kKeysPointZeroZero = ".,00";     // "." and "00"
inline const std::string kKeysEnter = "\xC2\xC2";         // "ВВ"

// The code of one key name; empty for a name that is not in the table.
std::optional<std::uint8_t> KeyCode(const std::string& cp1251Name);
// The key name of a code (1251); empty when no key has it.
std::string KeyName(std::uint8_t code);
// Splits a sequence at every "," and looks each piece up; pieces that are
// not key names are left out (the callers pass only names of the table).
std::vector<std::uint8_t> KeySequenceCodes(const std::string& cp1251Sequence);

}  // namespace rivona
