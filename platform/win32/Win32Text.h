// 1251 <-> UTF-16 for the wide-char Win32 API, with the fixed table of
// common/Cp1251.h (never the PC's ANSI code page).
#pragma once

#include <string>

namespace platform {

std::wstring wideFrom1251(const std::string& text);
std::string cp1251FromWide(const std::wstring& text);
std::string cp1251FromWide(const wchar_t* text, std::size_t count);

}  // namespace platform
