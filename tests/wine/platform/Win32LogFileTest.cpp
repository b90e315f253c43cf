// The exchange log's Windows file under Wine, two writers in one process
// (two objects of a driver): a writer whose file the other rotated writes
// into the new file; a previous file still held by a writer that has not
// written since it was rotated is moved aside and replaced all the same, so
// that no file passes the limit; the turns' name is the same for every
// spelling of one path; the header names this program and its process.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ExchangeLog.h"
#include "platform/win32/Win32LogFile.h"
#include "platform/win32/Win32LogTurns.h"

namespace {

std::string readFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::wstring> namesIn(const std::wstring& folder) {
    std::vector<std::wstring> out;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") out.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return out;
}

// A new folder for the "kassin" log, switched on by the environment at 16 KiB.
struct LogFolder {
    std::wstring path;
    LogFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path = std::wstring(temp) + L"zv-log-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount());
        CreateDirectoryW(path.c_str(), nullptr);
        SetEnvironmentVariableW(L"KASSIN_EXCHANGE_LOG", path.c_str());
        SetEnvironmentVariableW(L"KASSIN_EXCHANGE_LOG_LIMIT_KB", L"16");
    }
    ~LogFolder() {
        SetEnvironmentVariableW(L"KASSIN_EXCHANGE_LOG", nullptr);
        SetEnvironmentVariableW(L"KASSIN_EXCHANGE_LOG_LIMIT_KB", nullptr);
        for (const std::wstring& name : namesIn(path)) DeleteFileW((path + L"\\" + name).c_str());
        RemoveDirectoryW(path.c_str());
    }
    std::wstring file(const wchar_t* name) const { return path + L"\\" + name; }
};

common::ExchangeLog::Opener kassinLog() {
    return [] { return platform::openWin32ExchangeLog("kassin"); };
}

TEST(Win32ExchangeLog, AWriterIdleOverTwoRotationsWritesIntoTheNewFileAndNoFilePassesTheLimit) {
    LogFolder folder;
    common::ExchangeLog busy(kassinLog()), idle(kassinLog());
    ASSERT_TRUE(busy.on());
    ASSERT_TRUE(idle.on());
    idle.note("idle's first line");   // idle holds kassin.log open from now on
    // A rotation shows as kassin.log growing smaller.
    const auto sizeOf = [&folder] {
        WIN32_FILE_ATTRIBUTE_DATA d{};
        return GetFileAttributesExW(folder.file(L"kassin.log").c_str(), GetFileExInfoStandard, &d) ? d.nFileSizeLow
                                                                                                   : 0ul;
    };
    int rotations = 0;
    unsigned long size = sizeOf();
    for (int i = 0; i < 5000 && rotations < 3; ++i) {
        busy.note("busy line " + std::to_string(i) + " " + std::string(60, '.'));
        const unsigned long now = sizeOf();
        if (now < size) ++rotations;
        size = now;
    }
    ASSERT_EQ(rotations, 3);
    // The second rotation had to replace the file idle still held.
    const std::string before = readFile(folder.file(L"kassin.1.log"));
    ASSERT_FALSE(before.empty());
    EXPECT_LE(before.size(), 16u * 1024);
    EXPECT_LE(readFile(folder.file(L"kassin.log")).size(), 16u * 1024) << "the rotation replaced the held file";
    EXPECT_EQ(before.find("idle's first line"), std::string::npos) << "idle's file went two rotations ago";
    idle.note("idle after the rotations");
    EXPECT_EQ(readFile(folder.file(L"kassin.1.log")), before) << "nothing went into the rotated file";
    const std::string now = readFile(folder.file(L"kassin.log"));
    EXPECT_NE(now.find("idle after the rotations"), std::string::npos);
    EXPECT_EQ(now.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_EQ(now.find("\xEF\xBB\xBF", 3), std::string::npos);
    // The file moved aside went once idle let it go.
    std::vector<std::wstring> names = namesIn(folder.path);
    EXPECT_EQ(names.size(), 2u);
    for (const std::wstring& n : names) EXPECT_TRUE(n == L"kassin.log" || n == L"kassin.1.log");
}

TEST(Win32ExchangeLog, EverySpellingOfOnePathMeetsTheSameTurns) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring t = temp;   // ends in a backslash
    const std::wstring name = platform::Win32LogTurns::nameFor(t + L"kassin.log");
    std::wstring upper = t + L"KASSIN.LOG";
    std::wstring slashes = t + L"sub\\..\\kassin.log";
    for (wchar_t& c : slashes)
        if (c == L'\\') c = L'/';
    EXPECT_EQ(platform::Win32LogTurns::nameFor(upper), name);
    EXPECT_EQ(platform::Win32LogTurns::nameFor(slashes), name);
    EXPECT_NE(platform::Win32LogTurns::nameFor(t + L"rivona.log"), name);
    EXPECT_EQ(name.rfind(L"ZelvarExchangeLog-", 0), 0u);
    EXPECT_EQ(name.size(), std::wstring(L"ZelvarExchangeLog-").size() + 16);
}

TEST(Win32ExchangeLog, TheHeaderNamesThisProgramAndItsProcess) {
    LogFolder folder;
    common::ExchangeLog log(kassinLog());
    log.describeSettings([] { return std::string("COM3, 57600 baud, device 000001"); });
    log.note("a line");
    const std::string text = readFile(folder.file(L"kassin.log"));
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string exe(self, self + n);   // the test's path is ASCII
    EXPECT_NE(text.find("# driver kassin, file version "), std::string::npos) << text;
    EXPECT_NE(text.find("# library " + exe + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# process " + std::to_string(GetCurrentProcessId()) + ", " + exe + "\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("# settings COM3, 57600 baud, device 000001\r\n"), std::string::npos) << text;
}

}  // namespace
