// SettingsStore on Win32: GetPrivateProfileStringW/WritePrivateProfileStringW
// with 1251 <-> UTF-16 by the fixed table. A file that does not exist yet is
// created with a UTF-16LE byte-order mark before the first write, so the
// profile API keeps it in Unicode: Cyrillic sections, keys and values
// survive on a Windows whose ANSI code page is not 1251. A bare file name
// (no path) lives in the Windows directory, as the profile API has it.
#pragma once

#include <string>

#include "platform/SettingsStore.h"

namespace platform {

class Win32SettingsStore : public SettingsStore {
public:
    explicit Win32SettingsStore(const std::string& fileName);   // 1251
    explicit Win32SettingsStore(std::wstring fileName);

    std::optional<std::string> read(const std::string& section, const std::string& key) override;
    bool write(const std::string& section, const std::string& key, const std::string& value) override;
    bool remove(const std::string& section, const std::string& key) override;

    const std::wstring& fileName() const { return file_; }   // as given to the profile API
    std::wstring fullPath() const;                            // where it lives

private:
    void ensureUnicodeFile() const;
    std::wstring file_;
};

}  // namespace platform
