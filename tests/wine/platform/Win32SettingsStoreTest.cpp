// Private profile files with Cyrillic (1251) sections, keys and values, on a
// Windows whose ANSI code page is not 1251.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "common/Cp1251.h"
#include "platform/win32/Win32SettingsStore.h"
#include "platform/win32/Win32Text.h"

using platform::Win32SettingsStore;

namespace {
// The store takes and returns 1251 bytes while the literals here are UTF-8, so Cyrillic text is
// converted before it is passed in or compared. The tests work on real files, in the temporary
// directory or, for a bare name, in the Windows directory. Each store test deletes its file before
// use, so values left by an interrupted run cannot satisfy a check.
const std::string kSection = text::utf8ToCp1251("Общие");
const std::string kKey = text::utf8ToCp1251("ПутьКБазе");
// Ё, «, № and » lie outside the 1251 run from А to я (0xC0 to 0xFF), so shifting letters by a
// fixed offset would not carry them through.
const std::string kValue = text::utf8ToCp1251("C:\\Чеки\\Ёлка «№5»\\");

// Returns the path of a file that does not exist yet. GetTempPathW ends its result with a
// backslash, so the name is appended directly; a failed delete just means there was nothing to
// remove.
std::wstring tempIni(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + name;
    DeleteFileW(path.c_str());
    return path;
}

// Gives the raw bytes, at most the first 4096, and an empty string when the file cannot be opened.
std::string fileBytes(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    char buf[4096];
    DWORD n = 0;
    ReadFile(f, buf, sizeof buf, &n, nullptr);
    CloseHandle(f);
    return std::string(buf, n);
}
}  // namespace

TEST(Win32Text, ConvertsWithTheFixedTableWhateverTheAnsiCodePage) {
    std::printf("ANSI code page of this process: %u\n", GetACP());
    EXPECT_EQ(platform::wideFrom1251("\xC0\xFF\xA8\xB9"), L"\u0410\u044F\u0401\u2116");
    EXPECT_EQ(platform::cp1251FromWide(L"\u0410\u044F\u0401\u2116"), "\xC0\xFF\xA8\xB9");
}

TEST(Win32SettingsStore, CyrillicSectionsKeysAndValuesRoundTrip) {
    const std::wstring path = tempIni(L"zv_platform_test.ini");
    Win32SettingsStore ini(path);
    // A missing key reads as no value at all, and readString then falls back to the caller's
    // default.
    EXPECT_FALSE(ini.read(kSection, kKey).has_value());
    EXPECT_EQ(ini.readString(kSection, kKey, "def"), "def");
    ASSERT_TRUE(ini.writeString(kSection, kKey, kValue));
    ASSERT_TRUE(ini.writeInt(kSection, "IsEnabled", 1));
    ASSERT_TRUE(ini.writeString(kSection, "PortNumber", "COM3"));
    EXPECT_EQ(ini.readString(kSection, kKey), kValue);
    EXPECT_EQ(ini.readInt(kSection, "IsEnabled", 0), 1);
    EXPECT_EQ(ini.readInt(kSection, "PortNumber", 7), 7);  // not a decimal integer
    // Another store on the same file; ASCII names in another case. (Wine folds
    // only ASCII in profile names, Windows all letters: keep Cyrillic names exact.)
    Win32SettingsStore again(path);
    EXPECT_EQ(again.readString(kSection, kKey), kValue);
    EXPECT_EQ(again.readInt(kSection, "ISENABLED", 0), 1);
    // The file is Unicode (UTF-16LE with a byte-order mark), so no ANSI code page is involved.
    const std::string bytes = fileBytes(path);
    // Stops the test on a short or unreadable file, because the next lines index the first two
    // bytes.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    EXPECT_TRUE(ini.remove(kSection, kKey));
    EXPECT_FALSE(ini.read(kSection, kKey).has_value());
    EXPECT_EQ(ini.readString(kSection, "PortNumber"), "COM3");
    DeleteFileW(path.c_str());
}

TEST(Win32SettingsStore, ReadsAFileWrittenInUnicodeByAnotherProgram) {
    const std::wstring path = tempIni(L"zv_platform_test2.ini");
    // The escapes spell the section Общие and the line Имя=Ёж. The leading U+FEFF is stored low
    // byte first, as FF FE, which marks the file as UTF-16LE.
    const std::wstring content = L"\xFEFF[\u041E\u0431\u0449\u0438\u0435]\r\nLinesCount=12\r\n"
                                 L"\u0418\u043C\u044F=\u0401\u0436\r\n";
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    // Windows wchar_t has two bytes, hence the doubled count; the terminating zero is not written.
    WriteFile(f, content.data(), static_cast<DWORD>(content.size() * 2), &n, nullptr);
    // The file was opened without sharing, so it must be closed before the store can read it.
    CloseHandle(f);
    Win32SettingsStore ini(path);
    EXPECT_EQ(ini.readInt(kSection, "LinesCount", 0), 12);
    EXPECT_EQ(ini.readString(kSection, text::utf8ToCp1251("Имя")), text::utf8ToCp1251("Ёж"));
    DeleteFileW(path.c_str());
}

TEST(Win32SettingsStore, ABareNameLivesInTheWindowsDirectory) {
    Win32SettingsStore ini(std::string("ZvPlatformTest.ini"));
    wchar_t dir[MAX_PATH];
    GetWindowsDirectoryW(dir, MAX_PATH);
    EXPECT_EQ(ini.fullPath(), std::wstring(dir) + L"\\ZvPlatformTest.ini");
    // Removes a leftover, so that the attribute check below proves that this write created the
    // file.
    DeleteFileW(ini.fullPath().c_str());
    ASSERT_TRUE(ini.writeString(kSection, "PathToDBF", kValue));
    EXPECT_NE(GetFileAttributesW(ini.fullPath().c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ini.readString(kSection, "PathToDBF"), kValue);
    DeleteFileW(ini.fullPath().c_str());
}

TEST(Win32SettingsStore, LongValuesAreReadWhole) {
    const std::wstring path = tempIni(L"zv_platform_test3.ini");
    Win32SettingsStore ini(path);
    std::string value;
    // Runs through 0xC0 to 0xFF again and again: 3000 characters are 46 full rounds of 64 and 56
    // more, so a cut or shifted value would not compare equal.
    for (int i = 0; i < 3000; ++i) value += static_cast<char>(0xC0 + i % 64);
    ASSERT_TRUE(ini.writeString("S", "K", value));
    EXPECT_EQ(ini.readString("S", "K"), value);
    DeleteFileW(path.c_str());
}
