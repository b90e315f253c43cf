// A private settings (ini) file: strings by section and key. Every text is
// Windows code page 1251 bytes (sections, keys and values alike).
// Win32SettingsStore uses the wide-char private-profile API with a fixed
// 1251 table; IniSettingsStore is the portable file/in-memory version.
#pragma once

#include <optional>
#include <string>

namespace platform {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The value, or nothing when the key (or section) is missing.
    virtual std::optional<std::string> read(const std::string& section, const std::string& key) = 0;
    // Writes at once (creates the file / section as needed).
    virtual bool write(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual bool remove(const std::string& section, const std::string& key) = 0;

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue = std::string());
    bool writeString(const std::string& section, const std::string& key, const std::string& value) {
        return write(section, key, value);
    }
    // A value that is not a decimal integer (optional sign, digits, nothing
    // else but surrounding blanks; within int range) reads as defaultValue.
    int readInt(const std::string& section, const std::string& key, int defaultValue);
    bool writeInt(const std::string& section, const std::string& key, int value);

    static std::optional<int> parseDecimal(const std::string& text);
};

}  // namespace platform
