// What the user types into zv-test's value and argument edits, as VARIANTs,
// and values as the property table shows them. The words are those of the
// stand-in's scripts (tools/host/README.md: 5, 1.5, "text", str:word,
// bool:1, ...); a word that is none of them is taken as text, so that
// Хлеб needs no quotes.
#pragma once

#include <string>
#include <vector>

#include "tools/host/lib/Variant.h"

namespace zvtest {

// The whole text as one value: a typed word, or else the text as it stands
// (blanks included); an empty edit gives an empty text.
host::Variant parseValue(const std::wstring& text);

// Words separated by blanks, each one value; a double-quoted word may hold
// blanks. False (with the reason) for an unclosed quote or a bad escape.
bool parseArguments(const std::wstring& text, std::vector<host::Variant>& out, std::wstring& error);

// A value for the table: the text of a string as it is, the number of a
// number, `true`/`false`; other types in the stand-in's notation.
std::wstring valueText(const VARIANT& value);

}  // namespace zvtest
