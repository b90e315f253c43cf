#include "platform/win32/Win32LogFile.h"

#include <windows.h>

#include <cwchar>
#include <optional>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32LogOrigin.h"
#include "platform/win32/Win32LogTurns.h"

namespace platform {
namespace {

constexpr unsigned long kDefaultLimitKiB = 1024;
constexpr unsigned long kSmallestLimitKiB = 16;
constexpr unsigned long kLargestLimitKiB = 1024 * 1024;

// Copies character by character with no code page conversion, so the text has to be plain ASCII.
std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

// Keeps "not set" apart from "set but empty": nullopt lets the caller go on to the registry, while
// an empty string is an answer of its own and, for the folder, means off.
std::optional<std::wstring> environment(const std::wstring& name) {
    wchar_t buffer[MAX_PATH];
    // An empty variable also returns 0, so only the last error tells it from a missing one. It is
    // cleared first because an old ERROR_ENVVAR_NOT_FOUND could otherwise make an empty variable
    // look absent.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(name.c_str(), buffer, MAX_PATH);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    // When the buffer is too small, the call returns the size it needs, not a copied length, so
    // the buffer must not be used.
    if (n >= MAX_PATH) return std::wstring();  // too long for a folder: off
    return std::wstring(buffer, n);
}

// The driver's key under HKEY_CURRENT_USER, read only.
class DriverKey {
public:
    explicit DriverKey(const std::wstring& driver) {
        const std::wstring path = L"Software\\Zelvar\\" + driver;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) key_.reset(key);
    }

    std::optional<std::wstring> text(const wchar_t* name) const {
        wchar_t buffer[MAX_PATH + 1] = {};
        DWORD type = 0, bytes = sizeof(buffer) - sizeof(wchar_t);
        if (!key_ || RegQueryValueExW(key_.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
                         ERROR_SUCCESS)
            return std::nullopt;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
        std::wstring value(buffer, bytes / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0') value.pop_back();
        return value;
    }
    std::optional<unsigned long> number(const wchar_t* name) const {
        DWORD value = 0, type = 0, bytes = sizeof(value);
        if (!key_ || RegQueryValueExW(key_.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) !=
                         ERROR_SUCCESS ||
            type != REG_DWORD)
            return std::nullopt;
        return value;
    }

private:
    UniqueRegistryKey key_;
};

bool switchedOff(const std::wstring& folder) {
    return folder.empty() || folder == L"0" || upper(folder) == L"OFF";
}

// How long a line waits for another writer's turn before it is given up.
constexpr unsigned long kTurnWaitMs = 2000;

class Win32LogFile : public common::LogFile {
public:
    Win32LogFile(std::wstring path, std::wstring previous, std::uint64_t limit, common::LogOrigin origin)
        : path_(std::move(path)),
          previous_(std::move(previous)),
          limit_(limit),
          origin_(std::move(origin)),
          turns_(path_) {}

    bool open() {
        seen_ = turns_.rotations();   // before the open: a rotation in between shows at the first line
        // Shared for reading, writing and deleting: the engineer can read the
        // file meanwhile, and another writer can rotate it.
        file_.reset(CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(file_);
    }

    bool append(const std::string& bytes) override {
        if (!file_) return false;
        DWORD written = 0;
        return WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }

    std::uint64_t size() override {
        LARGE_INTEGER n{};
        if (!file_ || !GetFileSizeEx(file_.get(), &n)) return 0;
        return static_cast<std::uint64_t>(n.QuadPart);
    }

    bool rotate() override {
        file_.reset();
        turns_.countRotation();
        if (!MoveFileExW(path_.c_str(), previous_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            // The previous file is still open in a writer that has not written
            // since it was rotated, and an open file cannot be replaced: it is
            // moved aside and deleted (it goes when that writer lets it go).
            const std::wstring aside = previous_ + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(turns_.rotations()) + L".old";
            if (MoveFileExW(previous_.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) DeleteFileW(aside.c_str());
            MoveFileExW(path_.c_str(), previous_.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        return open();  // a failed move leaves the file growing: better than no log
    }

    std::uint64_t limit() const override { return limit_; }

    common::LocalTime localTime() override {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    }

    bool lock() override { return turns_.take(kTurnWaitMs); }
    void unlock() override { turns_.give(); }

    bool current() override {
        if (!file_ || turns_.wasAbandoned()) return false;
        if (turns_.counting()) return turns_.rotations() == seen_;
        // Without the shared count: the file that the name leads to has the
        // size of the one open here (under the lock nobody writes).
        WIN32_FILE_ATTRIBUTE_DATA named{};
        if (!GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &named)) return false;
        return ((std::uint64_t(named.nFileSizeHigh) << 32) | named.nFileSizeLow) == size();
    }

    bool reopen() override {
        file_.reset();
        return open();
    }

    common::LogOrigin origin() override { return origin_; }

private:
    std::wstring path_;
    std::wstring previous_;
    std::uint64_t limit_;
    common::LogOrigin origin_;
    Win32LogTurns turns_;
    long seen_ = 0;   // the rotations counted when the file in hand was opened
    UniqueFile file_;
};

}  // namespace

std::unique_ptr<common::LogFile> openWin32ExchangeLog(const std::string& driver) {
    const std::wstring name = wide(driver);
    const std::wstring variable = upper(name) + L"_EXCHANGE_LOG";
    const DriverKey key(name);
    std::optional<std::wstring> folder = environment(variable);
    if (!folder) folder = key.text(L"ExchangeLog");
    if (!folder || switchedOff(*folder)) return nullptr;

    unsigned long limitKiB = kDefaultLimitKiB;
    if (const std::optional<std::wstring> text = environment(variable + L"_LIMIT_KB")) {
        limitKiB = std::wcstoul(text->c_str(), nullptr, 10);
    } else if (const std::optional<unsigned long> number = key.number(L"ExchangeLogLimitKB")) {
        limitKiB = *number;
    }
    if (limitKiB == 0) limitKiB = kDefaultLimitKiB;
    if (limitKiB < kSmallestLimitKiB) limitKiB = kSmallestLimitKiB;
    if (limitKiB > kLargestLimitKiB) limitKiB = kLargestLimitKiB;

    std::wstring base = *folder;
    if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
    auto file = std::make_unique<Win32LogFile>(base + name + L".log", base + name + L".1.log",
                                               std::uint64_t(limitKiB) * 1024, win32LogOrigin(driver));
    if (!file->open()) return nullptr;
    return file;
}

}  // namespace platform
