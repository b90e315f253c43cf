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
// The source literals are UTF-8 while the store works on 1251 bytes, so the names and the value
// are converted once here and compared as bytes below.
const std::string kSection = text::utf8ToCp1251("Общие");
const std::string kKey = text::utf8ToCp1251("ПутьКБазе");
const std::string kValue = text::utf8ToCp1251("C:\\Чеки\\Ёлка\\");

// mkstemp replaces the X's in place, hence the writable array. The file it creates is deleted
// again, so a store opened on the path starts with no file.
std::string tempPath() {
    char name[] = "/tmp/zvini_XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    std::remove(name);
    return name;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(SettingsStore, CyrillicRoundTripInMemory) {
    IniSettingsStore ini;
    EXPECT_EQ(kSection, "\xCE\xE1\xF9\xE8\xE5");
    // A missing key is an empty optional from read, while readString answers the caller's default.
    EXPECT_FALSE(ini.read(kSection, kKey).has_value());
    EXPECT_EQ(ini.readString(kSection, kKey, "def"), "def");
    ASSERT_TRUE(ini.writeString(kSection, kKey, kValue));
    EXPECT_EQ(ini.readString(kSection, kKey), kValue);
    // Names compare without regard to case, Cyrillic included.
    EXPECT_EQ(ini.readString(text::utf8ToCp1251("ОБЩИЕ"), text::utf8ToCp1251("путькбазе")), kValue);
    // Writing under another spelling of the section changes the existing entry. The text below
    // still has one section and one key, in the spelling first used.
    ASSERT_TRUE(ini.writeString(text::utf8ToCp1251("общие"), kKey, "2"));
    EXPECT_EQ(ini.readString(kSection, kKey), "2");
    EXPECT_EQ(ini.text(), "[" + kSection + "]\r\n" + kKey + "=2\r\n");
    EXPECT_TRUE(ini.remove(kSection, kKey));
    EXPECT_FALSE(ini.read(kSection, kKey).has_value());
}

TEST(SettingsStore, FileBackedStoreWritesAtOnceIn1251) {
    const std::string path = tempPath();
    {
        // The block destroys the first store, so the checks after it see only what reached the
        // file.
        IniSettingsStore ini(path);
        ASSERT_TRUE(ini.writeString(kSection, kKey, kValue));
        ASSERT_TRUE(ini.writeInt(kSection, "IsEnabled", 1));
    }
    const std::string bytes = slurp(path);
    EXPECT_EQ(bytes, "[" + kSection + "]\r\n" + kKey + "=" + kValue + "\r\nIsEnabled=1\r\n");
    IniSettingsStore again(path);
    EXPECT_EQ(again.readString(kSection, kKey), kValue);
    EXPECT_EQ(again.readInt(kSection, "isenabled", 0), 1);
    // Another writer changes the file: the next read sees it.
    std::ofstream(path, std::ios::binary) << "; comment\r\n[" << kSection << "]\r\n  PortNumber =  \"COM3\"  \r\n";
    // The comment line is skipped, and the blanks around the name and the value as well as the
    // double quotes come off. The temporary stream closed at the end of its statement, so the new
    // text is already in the file.
    EXPECT_EQ(again.readString(kSection, "PortNumber"), "COM3");
    // The new file lacks this key, so the value read earlier must not survive in memory.
    EXPECT_FALSE(again.read(kSection, kKey).has_value());
    std::remove(path.c_str());
    EXPECT_EQ(again.readString(kSection, "PortNumber", "COM1"), "COM1");  // file gone: defaults
}

// The whole value has to be a number that fits an int, otherwise the default is returned. Each
// failing key has its own default, so 12abc answers 3 and not 12.
TEST(SettingsStore, IntegersAreStrictDecimal) {
    IniSettingsStore ini;
    ini.writeString("S", "a", "42");
    ini.writeString("S", "b", "-7");
    ini.writeString("S", "c", "12abc");
    ini.writeString("S", "d", "");
    // Too large for a 32-bit int: the read falls back to 5 instead of clamping or wrapping.
    ini.writeString("S", "e", "99999999999");
    ini.writeString("S", "f", " 5 ");
    EXPECT_EQ(ini.readInt("S", "a", 0), 42);
    EXPECT_EQ(ini.readInt("S", "b", 0), -7);
    EXPECT_EQ(ini.readInt("S", "c", 3), 3);
    EXPECT_EQ(ini.readInt("S", "d", 4), 4);
    EXPECT_EQ(ini.readInt("S", "e", 5), 5);
    EXPECT_EQ(ini.readInt("S", "f", 0), 5);
    EXPECT_EQ(ini.readInt("S", "missing", 6), 6);
    // Smallest 32-bit int, written as a subtraction because 2147483648 alone does not fit an int.
    EXPECT_TRUE(ini.writeInt("S", "g", -2147483647 - 1));
    EXPECT_EQ(ini.readInt("S", "g", 0), -2147483647 - 1);
}

TEST(SettingsStore, CaseFoldingCoversCyrillicAndYo) {
    // Most letters here differ by 0x20 between cases (C0 and E0), but Ё differs by 0x10 (A8 and
    // B8), so a single offset would miss it.
    EXPECT_TRUE(platform::cp1251EqualNoCase("\xC0\xA8Z", "\xE0\xB8z"));  // АЁZ / аёz
    EXPECT_FALSE(platform::cp1251EqualNoCase("\xC0", "\xC1"));
}

namespace {

// The texts of the round trip: each either refused (the ini format cannot
// hold it) or read back byte for byte.
struct RoundTrip {
    const char* what;
    std::string value;  // UTF-8, converted to 1251
    // Expected both from writeString and from isStorableText, which must agree.
    bool stored;
};
// Control characters, tab included, are refused wherever they stand; quotes, brackets, equals
// signs and blanks are kept. The NUL case passes its length, 6, because a string built from the
// bare literal would end at the NUL.
const RoundTrip kRoundTrips[] = {
    {"quotes, CR LF, a section, CR LF", "\"a\"\r\n[b]\r\nc", false},
    {"LF alone", "C:\\a\nb", false},
    {"CR alone", "C:\\a\rb", false},
    {"a tab inside", "C:\\a\tb\\", false},
    {"a tab around", "\tC:\\a\\\t", false},
    {"NUL", std::string("C:\\a\0b", 6), false},
    {"another control character", "C:\\\x01", false},
    {"DEL", "C:\\\x7F", false},
    {"a section alone", "[b]", true},
    {"an equals sign", "a=b=c", true},
    {"a leading equals sign", "=C:\\", true},
    {"a leading semicolon", ";C:\\", true},
    {"double quotes around", "\"C:\\Чеки\\\"", true},
    {"single quotes around", "'C:\\'", true},
    {"one double quote", "\"", true},
    {"two double quotes", "\"\"", true},
    {"a quote at the start only", "\"C:\\", true},
    {"a quote at the end only", "C:\\\"", true},
    {"a quote inside", "C:\\\"a\"\\", true},
    {"blanks around", "  C:\\Чеки\\  ", true},
    {"a blank at the end", "C:\\Мои чеки\\ ", true},
    {"only blanks", "   ", true},
    {"empty", "", true},
    {"Russian text", "C:\\Чеки\\Ёлка №1\\", true},
};

// Lines of the ini text that open a section.
int sectionLines(const std::string& text) {
    // Counts a bracket only at the start of a line, so a value such as [b] after its key and
    // equals sign adds nothing. A last line without LF ends the loop.
    int n = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '[') ++n;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return n;
}

}  // namespace

TEST(SettingsStore, TextsReadBackIdenticallyOrAreRefused) {
    const std::string path = tempPath();
    for (const bool fileBacked : {false, true}) {
        for (const RoundTrip& c : kRoundTrips) {
            SCOPED_TRACE(std::string(fileBacked ? "file: " : "memory: ") + c.what);
            IniSettingsStore ini = fileBacked ? IniSettingsStore(path) : IniSettingsStore();
            // The file-backed cases share one path, so the text left by the previous case is
            // cleared first.
            ini.setText("");
            ASSERT_TRUE(ini.writeString(kSection, "Before", "1"));
            ASSERT_TRUE(ini.writeString(kSection, kKey, "old"));
            ASSERT_TRUE(ini.writeString(kSection, "After", "2"));
            // Taken after the old value is written, so a refused write can be shown to leave the
            // entire text unchanged.
            const std::string before = ini.text();
            const std::string value = text::utf8ToCp1251(c.value);
            EXPECT_EQ(ini.writeString(kSection, kKey, value), c.stored);
            EXPECT_EQ(platform::SettingsStore::isStorableText(value), c.stored);
            if (c.stored) {
                EXPECT_EQ(ini.read(kSection, kKey), value);
                // A fresh store has to parse the text again, which catches a value that is right
                // only in the first store's memory. The file-backed one reads the path; the other
                // is handed the text.
                IniSettingsStore again = fileBacked ? IniSettingsStore(path) : IniSettingsStore();
                if (!fileBacked) again.setText(ini.text());
                EXPECT_EQ(again.read(kSection, kKey), value) << "from the text: " << ini.text();
            } else {
                EXPECT_EQ(ini.text(), before) << "nothing written";
                EXPECT_EQ(ini.read(kSection, kKey), "old");
            }
            // The other keys stay where they were, in the one section.
            EXPECT_EQ(ini.read(kSection, "Before"), "1");
            EXPECT_EQ(ini.read(kSection, "After"), "2");
            // A value that broke out of its line and opened a section would show here, as a second
            // section line or a misplaced key.
            ASSERT_TRUE(ini.writeString(kSection, "Later", "3"));
            EXPECT_EQ(ini.read(kSection, "Later"), "3");
            EXPECT_EQ(sectionLines(ini.text()), 1) << ini.text();
        }
    }
    std::remove(path.c_str());
}

// Quotes are added when a blank or a quote mark stands at either end, since the reader strips
// those. Inner ones and the empty text stay bare. A value already in double quotes gets a second
// pair, and reading takes off just the outer one.
TEST(SettingsStore, OnlyTextsTheReaderWouldChangeAreQuoted) {
    IniSettingsStore ini;
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Checks\\", "C:\\Checks\\"}, {"a b", "a b"}, {"a\"b", "a\"b"}, {"", ""},
        {" a", "\" a\""}, {"a ", "\"a \""}, {"\"a\"", "\"\"a\"\""}, {"'a", "\"'a\""}, {"a'", "\"a'\""}};
    for (const auto& [value, line] : cases) {
        // Each case overwrites the same key, so the text stays one section with one line.
        ASSERT_TRUE(ini.writeString("S", "k", value));
        EXPECT_EQ(ini.text(), "[S]\r\nk=" + line + "\r\n") << '[' << value << ']';
    }
}

TEST(SettingsStore, FilesOfEarlierVersionsReadAsBefore) {
    // Unquoted values as earlier versions wrote them, blanks and quotes as
    // a person may have typed them: the reader takes them off as before.
    IniSettingsStore ini;
    ini.setText("[S]\r\na=C:\\Checks\\\r\nb=  C:\\x  \r\nc=\"C:\\y\"\r\nd='z'\r\ne=\"C:\\w\r\n");
    EXPECT_EQ(ini.read("S", "a"), "C:\\Checks\\");
    EXPECT_EQ(ini.read("S", "b"), "C:\\x");
    EXPECT_EQ(ini.read("S", "c"), "C:\\y");
    EXPECT_EQ(ini.read("S", "d"), "z");
    // The opening quote has no partner at the end, so it is kept as part of the value.
    EXPECT_EQ(ini.read("S", "e"), "\"C:\\w");
}
