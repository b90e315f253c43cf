/*
 * Reads, writes and deletes string values in a private profile file, converting 1251 text to
 * UTF-16 for the API and back for the caller. The API gets the file name as given; a write first
 * makes sure the file exists, at the full path worked out here. No value is cached between calls.
 */
#include "platform/win32/Win32SettingsStore.h"

#include <windows.h>

#include <vector>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Text.h"

namespace platform {
namespace {
// Default handed to the API for an absent key, so that read() can tell it from a key stored with
// an empty value.
const wchar_t kMissing[] = L"\x01zv\x02missing\x03";
}

Win32SettingsStore::Win32SettingsStore(const std::string& fileName) : file_(wideFrom1251(fileName)) {}

Win32SettingsStore::Win32SettingsStore(std::wstring fileName) : file_(std::move(fileName)) {}

std::wstring Win32SettingsStore::fullPath() const {
    if (file_.find_first_of(L"\\/:") != std::wstring::npos) return file_;
    wchar_t dir[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return file_;
    std::wstring path(dir, n);
    if (path.back() != L'\\') path += L'\\';
    return path + file_;
}

void Win32SettingsStore::ensureUnicodeFile() const {
    const std::wstring path = fullPath();
    // CREATE_NEW fails on an existing file, so its contents are never overwritten by the mark.
    const UniqueFile f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return;  // exists already (or cannot be made: the API reports that)
    const unsigned char bom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    WriteFile(f.get(), bom, 2, &written, nullptr);
}

std::optional<std::string> Win32SettingsStore::read(const std::string& section, const std::string& key) {
    const std::wstring s = wideFrom1251(section), k = wideFrom1251(key);
    std::vector<wchar_t> buf(512);
    for (;;) {
        const DWORD n = GetPrivateProfileStringW(s.c_str(), k.c_str(), kMissing, buf.data(),
                                                 static_cast<DWORD>(buf.size()), file_.c_str());
        // A cut-off value comes back as size - 1 characters: 511 in a buffer of 512 means another
        // try with 2048. Growth ends at 2097152, the first size past the limit, and what fitted is
        // returned.
        if (n + 1 < buf.size() || buf.size() >= (1u << 20)) {
            const std::wstring value(buf.data(), n);
            if (value == kMissing) return std::nullopt;
            return cp1251FromWide(value);
        }
        buf.resize(buf.size() * 4);
    }
}

bool Win32SettingsStore::write(const std::string& section, const std::string& key, const std::string& value) {
    ensureUnicodeFile();
    return WritePrivateProfileStringW(wideFrom1251(section).c_str(), wideFrom1251(key).c_str(),
                                      wideFrom1251(value).c_str(), file_.c_str()) != 0;
}

bool Win32SettingsStore::remove(const std::string& section, const std::string& key) {
    // A null value makes the API delete the key.
    return WritePrivateProfileStringW(wideFrom1251(section).c_str(), wideFrom1251(key).c_str(), nullptr,
                                      file_.c_str()) != 0;
}

}  // namespace platform
