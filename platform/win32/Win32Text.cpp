/*
 * Converts between 1251 bytes and Win32 wide strings through the shared table functions; UTF-16
 * units pass between wchar_t and char16_t unchanged, which the size assertion makes possible.
 */
#include "platform/win32/Win32Text.h"

#include "common/Cp1251.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wchar_t is UTF-16");

namespace platform {

std::wstring wideFrom1251(const std::string& text) {
    const std::u16string u = text::fromCp1251(text);
    return std::wstring(u.begin(), u.end());
}

std::string cp1251FromWide(const wchar_t* p, std::size_t count) {
    return text::toCp1251(reinterpret_cast<const char16_t*>(p), count);
}

std::string cp1251FromWide(const std::wstring& s) { return cp1251FromWide(s.data(), s.size()); }

}  // namespace platform
