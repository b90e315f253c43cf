// Double-quoted text with backslash escapes, shared by the script, the
// VARIANT formatter and the profile file:
//   \\  \"  \n  \r  \t  \0  \xHH (one code unit up to 0xFF)  \uHHHH (one UTF-16 code unit)
// Other characters, Cyrillic included, stand for themselves.
#pragma once

#include <string>

namespace host {

// Surrounds with quotes and escapes control characters, quotes, backslashes
// and unpaired surrogates, so that unquote() gives back the same code units.
std::wstring quote(const std::wstring& text);
std::wstring quote(const wchar_t* text, size_t length);

// Reads a quoted string starting at text[pos] (which must be '"'); on success
// pos is just past the closing quote.
bool unquote(const std::wstring& text, size_t& pos, std::wstring& out, std::wstring& error);

// The whole of text is one quoted string.
bool unquoteWhole(const std::wstring& text, std::wstring& out, std::wstring& error);

}  // namespace host
