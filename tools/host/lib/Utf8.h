// UTF-8 <-> UTF-16 conversion for the stand-in's text input and output.
#pragma once

#include <string>

namespace host {

// Unpaired surrogates become U+FFFD.
std::string toUtf8(const std::wstring& text);
std::string toUtf8(const wchar_t* text, size_t length);

// Invalid byte sequences become U+FFFD.
std::wstring fromUtf8(const std::string& bytes);

bool isValidUtf8(const std::string& bytes);

}  // namespace host
