// Exact, locale-independent number and date text used by the VARIANT
// formatter, the typed-value parser and the profile file.
#pragma once

#include <string>

namespace host {

// Shortest text that reads back to the same double; "nan", "inf", "-inf".
std::wstring formatReal(double value);
std::wstring formatFloat(float value);
// Currency scaled by 10000, as "1.25", "-3", "0.0001".
std::wstring formatCurrency(long long scaled);
// OLE date as "2024-01-31 12:30:00" (whole seconds) or, when that would lose
// precision or is out of range, the raw day number.
std::wstring formatDate(double oleDate);
// Same, with 'T' between date and time so it is one word in a script.
std::wstring formatDateWord(double oleDate);

// Whole text must be a number; decimal or 0x hexadecimal, optional sign.
bool parseSigned(const std::wstring& text, long long& value);
bool parseUnsigned(const std::wstring& text, unsigned long long& value);
// Decimal or exponent notation, "nan", "inf", "+inf", "-inf".
bool parseReal(const std::wstring& text, double& value);
// Up to four decimals.
bool parseCurrency(const std::wstring& text, long long& scaled);
// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM:SS" (or a space instead of T), or a day number.
bool parseDate(const std::wstring& text, double& oleDate);

}  // namespace host
