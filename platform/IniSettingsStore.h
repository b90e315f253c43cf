// Portable ini store for native tests and Linux tools: in memory, or backed by
// a file that is re-read before every read and rewritten on every write (as
// the Win32 private-profile functions do). Bytes are stored as they come
// (1251 on both sides, CRLF line ends). Names compare without regard to case
// (ASCII and 1251 Cyrillic); values are trimmed of surrounding blanks and of
// one pair of matching quotes, like GetPrivateProfileString.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/SettingsStore.h"

namespace platform {

class IniSettingsStore : public SettingsStore {
public:
    IniSettingsStore() = default;                        // memory only
    explicit IniSettingsStore(std::string filePath);     // file-backed

    std::optional<std::string> read(const std::string& section, const std::string& key) override;
    bool write(const std::string& section, const std::string& key, const std::string& value) override;
    bool remove(const std::string& section, const std::string& key) override;

    // The whole content as ini text (what the file holds).
    std::string text() const;
    // Replaces the content by parsing ini text (and saves it when file-backed).
    void setText(const std::string& iniText);
    const std::string& path() const { return path_; }

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    void load();
    bool save() const;
    void parse(const std::string& text);
    Section* findSection(const std::string& name);

    std::string path_;
    std::vector<Section> sections_;
};

}  // namespace platform
