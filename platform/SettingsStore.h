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
    // Whatever writeString takes, readString gives back byte for byte. A
    // text with a control character is refused (false, nothing written): a
    // line break would end the key's line and start another key or section,
    // and the ini format has no escape for it. A text that starts or ends
    // with a blank or a quote is written in double quotes, which the reader
    // takes off again (it takes off the blanks and one pair of matching
    // quotes around every value, as GetPrivateProfileString does; files of
    // earlier versions read as before).
    bool writeString(const std::string& section, const std::string& key, const std::string& value);
    // No control character (0x00..0x1F, 0x7F): what writeString takes.
    static bool isStorableText(const std::string& value);
    // The text as the file holds it: quoted when the reader would change it.
    static std::string fileFormOf(const std::string& value);
    // A value that is not a decimal integer (optional sign, digits, nothing
    // else but surrounding blanks; within int range) reads as defaultValue.
    int readInt(const std::string& section, const std::string& key, int defaultValue);
    bool writeInt(const std::string& section, const std::string& key, int value);

    static std::optional<int> parseDecimal(const std::string& text);
};

}  // namespace platform
