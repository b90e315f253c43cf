#include "platform/win32/Win32LogFile.h"

#include <windows.h>

#include <cwchar>
#include <optional>

#include "platform/win32/UniqueHandle.h"

namespace platform {
namespace {

constexpr unsigned long kDefaultLimitKiB = 1024;
constexpr unsigned long kSmallestLimitKiB = 16;
constexpr unsigned long kLargestLimitKiB = 1024 * 1024;

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

std::optional<std::wstring> environment(const std::wstring& name) {
    wchar_t buffer[MAX_PATH];
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(name.c_str(), buffer, MAX_PATH);
    if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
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

class Win32LogFile : public common::LogFile {
public:
    Win32LogFile(std::wstring path, std::wstring previous, std::uint64_t limit)
        : path_(std::move(path)), previous_(std::move(previous)), limit_(limit) {}

    bool open() {
        // Shared for reading, writing and deleting: the engineer can read the
        // file meanwhile, and another driver's copy in the process can rotate it.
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
        MoveFileExW(path_.c_str(), previous_.c_str(), MOVEFILE_REPLACE_EXISTING);
        return open();  // a failed move leaves the file growing: better than no log
    }

    std::uint64_t limit() const override { return limit_; }

    common::LocalTime localTime() override {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    }

private:
    std::wstring path_;
    std::wstring previous_;
    std::uint64_t limit_;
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
                                               std::uint64_t(limitKiB) * 1024);
    if (!file->open()) return nullptr;
    return file;
}

}  // namespace platform
