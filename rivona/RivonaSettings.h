// The settings file "Rivona22.ini", section "Общие", with its four keys, as
// the extension objects and the settings page read and write it. Texts are
// code page 1251.
#pragma once

#include <string>

#include "platform/SettingsStore.h"

namespace rivona {

// "COM1".."COM4" give 1..4 (exact, case-sensitive); anything else gives 1.
int PortFromText(const std::string& text);

class RivonaSettings {
public:
    static const char* const kFileName;   // "Rivona22.ini"

    explicit RivonaSettings(platform::SettingsStore& store) : store_(store) {}

    int IsEnabled();                       // default 0
    std::string PortNumber();              // default "COM1"
    std::string PathToDBF();               // default empty
    int LinesCount();                      // default 0
    void SetIsEnabled(int value);
    // False, and the key left as it was, for a text with a line break or
    // another control character (platform::SettingsStore::writeString) or
    // when the file cannot be written.
    bool SetPortNumber(const std::string& text);
    bool SetPathToDBF(const std::string& path);
    void SetLinesCount(int value);

    static const std::string& Section();   // "Общие"

private:
    platform::SettingsStore& store_;
};

}  // namespace rivona
