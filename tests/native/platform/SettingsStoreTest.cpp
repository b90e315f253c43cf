// Settings store: 1251 texts (Cyrillic sections, keys and values) round trip,
// names compare without regard to case, integer helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "common/Cp1251.h"
#include "platform/IniSettingsStore.h"
#include "platform/NoCase.h"

using platform::IniSettingsStore;

namespace {
const std::string kSection = text::utf8ToCp1251("Общие");
const std::string kKey = text::utf8ToCp1251("ПутьКБазе");
const std::string kValue = text::utf8ToCp1251("C:\\Чеки\\Ёлка\\");

// mkstemp reserves a unique name, then the file is removed, so the store under test starts without
// one.
std::string tempPath() {
    char name[] = "/tmp/zvini_XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    std::remove(name);
    return name;
}

std::string slurp(const std::string& path) {
    // Binary mode keeps the CR LF pairs for the exact comparison; a missing file gives an empty
    // string.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(SettingsStore, CyrillicRoundTripInMemory) {
    IniSettingsStore ini;
    // Checks the conversion itself first, since the section and key names used below rest on it.
    EXPECT_EQ(kSection, "\xCE\xE1\xF9\xE8\xE5");
    EXPECT_FALSE(ini.read(kSection, kKey).has_value());
    EXPECT_EQ(ini.readString(kSection, kKey, "def"), "def");
    ASSERT_TRUE(ini.writeString(kSection, kKey, kValue));
    EXPECT_EQ(ini.readString(kSection, kKey), kValue);
    // Names compare without regard to case, Cyrillic included.
    EXPECT_EQ(ini.readString(text::utf8ToCp1251("ОБЩИЕ"), text::utf8ToCp1251("путькбазе")), kValue);
    ASSERT_TRUE(ini.writeString(text::utf8ToCp1251("общие"), kKey, "2"));
    EXPECT_EQ(ini.readString(kSection, kKey), "2");
    // The differently cased write replaced the value in place: one section, one key, both in their
    // first spelling.
    EXPECT_EQ(ini.text(), "[" + kSection + "]\r\n" + kKey + "=2\r\n");
    EXPECT_TRUE(ini.remove(kSection, kKey));
    EXPECT_FALSE(ini.read(kSection, kKey).has_value());
}

TEST(SettingsStore, FileBackedStoreWritesAtOnceIn1251) {
    const std::string path = tempPath();
    {
        IniSettingsStore ini(path);
        ASSERT_TRUE(ini.writeString(kSection, kKey, kValue));
        ASSERT_TRUE(ini.writeInt(kSection, "IsEnabled", 1));
    }
    const std::string bytes = slurp(path);
    // The file is compared byte for byte: keys in the order written, CR LF after each line, no
    // blanks around the equals sign.
    EXPECT_EQ(bytes, "[" + kSection + "]\r\n" + kKey + "=" + kValue + "\r\nIsEnabled=1\r\n");
    IniSettingsStore again(path);
    EXPECT_EQ(again.readString(kSection, kKey), kValue);
    EXPECT_EQ(again.readInt(kSection, "isenabled", 0), 1);
    // Another writer changes the file: the next read sees it.
    std::ofstream(path, std::ios::binary) << "; comment\r\n[" << kSection << "]\r\n  PortNumber =  \"COM3\"  \r\n";
    // Blanks around key and value and the quotes are dropped. The temporary stream was closed at
    // the end of its statement, so the text is on disk by now.
    EXPECT_EQ(again.readString(kSection, "PortNumber"), "COM3");
    // The old key is gone too: the reread replaces what the store knew and does not merge with it.
    EXPECT_FALSE(again.read(kSection, kKey).has_value());
    std::remove(path.c_str());
    EXPECT_EQ(again.readString(kSection, "PortNumber", "COM1"), "COM1");  // file gone: defaults
}

TEST(SettingsStore, IntegersAreStrictDecimal) {
    IniSettingsStore ini;
    ini.writeString("S", "a", "42");
    ini.writeString("S", "b", "-7");
    ini.writeString("S", "c", "12abc");
    ini.writeString("S", "d", "");
    ini.writeString("S", "e", "99999999999");
    ini.writeString("S", "f", " 5 ");
    EXPECT_EQ(ini.readInt("S", "a", 0), 42);
    EXPECT_EQ(ini.readInt("S", "b", 0), -7);
    // Trailing letters make the whole value invalid; the result is the default 3, not 12.
    EXPECT_EQ(ini.readInt("S", "c", 3), 3);
    EXPECT_EQ(ini.readInt("S", "d", 4), 4);
    // 99999999999 does not fit an int, so the default comes back instead of a clipped number.
    EXPECT_EQ(ini.readInt("S", "e", 5), 5);
    // Surrounding blanks are no error: " 5 " reads as 5.
    EXPECT_EQ(ini.readInt("S", "f", 0), 5);
    EXPECT_EQ(ini.readInt("S", "missing", 6), 6);
    // Written as a difference because 2147483648 alone does not fit an int. The smallest value
    // must survive the round trip.
    EXPECT_TRUE(ini.writeInt("S", "g", -2147483647 - 1));
    EXPECT_EQ(ini.readInt("S", "g", 0), -2147483647 - 1);
}

TEST(SettingsStore, CaseFoldingCoversCyrillicAndYo) {
    // The A pair lies 0x20 apart (C0, E0) but the Yo pair 0x10 (A8, B8), so one fixed offset would
    // not fold both.
    EXPECT_TRUE(platform::cp1251EqualNoCase("\xC0\xA8Z", "\xE0\xB8z"));  // АЁZ / аёz
    EXPECT_FALSE(platform::cp1251EqualNoCase("\xC0", "\xC1"));
}
