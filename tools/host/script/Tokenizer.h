// Splits a script line into words at spaces and tabs; a double-quoted part
// (with backslash escapes) may contain spaces and stays in its word as
// written, quotes included, for the word's reader to decode.
#pragma once

#include <string>
#include <vector>

namespace host {

bool splitWords(const std::wstring& line, std::vector<std::wstring>& words, std::wstring& error);

}  // namespace host
