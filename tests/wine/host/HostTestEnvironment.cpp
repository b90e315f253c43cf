// Initialises OLE on the test thread and registers the probe component for
// the whole run, then undoes both.
#include <gtest/gtest.h>

#include "HostTestSupport.h"

namespace hosttest {
namespace {

using RegisterFunction = HRESULT(STDAPICALLTYPE*)();

// Loads the probe DLL, runs one of its exports and unloads it again. A DLL that does not load
// gives the Win32 error as an HRESULT, and a missing export gives E_FAIL.
HRESULT callProbe(const char* function) {
    HMODULE dll = LoadLibraryW(probeDllPath().c_str());
    if (!dll) return HRESULT_FROM_WIN32(GetLastError());
    const auto f = reinterpret_cast<RegisterFunction>(reinterpret_cast<void*>(GetProcAddress(dll, function)));
    const HRESULT hr = f ? f() : E_FAIL;
    FreeLibrary(dll);
    return hr;
}

// gtest runs SetUp before the first test and TearDown after the last, on the thread that runs the
// tests.
class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(OleInitialize(nullptr), S_OK);
        ASSERT_EQ(callProbe("DllRegisterServer"), S_OK) << "the probe component must register";
    }
    // Undoes SetUp in reverse. CoFreeUnusedLibraries needs COM to be still running, so
    // OleUninitialize comes last.
    void TearDown() override {
        callProbe("DllUnregisterServer");
        CoFreeUnusedLibraries();
        OleUninitialize();
    }
};

::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

}  // namespace

std::wstring programFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // The + 1 keeps the separator: "C:\t\a.exe" gives "C:\t\", so callers can append a file name
    // directly.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring probeDllPath() { return programFolder() + L"hostprobe.dll"; }

// Asks Wine's kernel32 for its own conversion function, which Windows does not export. Without it,
// or when it returns null, only the slashes are turned: "a/b" becomes "a\b".
std::wstring windowsPath(const char* unixPath) {
    using Convert = WCHAR*(CDECL*)(const char*);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (convert) {
        if (WCHAR* dos = convert(unixPath)) {
            std::wstring out = dos;
            // Wine allocates the result on the process heap and leaves freeing it to the caller,
            // so it is copied first.
            HeapFree(GetProcessHeap(), 0, dos);
            return out;
        }
    }
    std::wstring out;
    for (const char* p = unixPath; *p; ++p) out += static_cast<wchar_t>(*p == '/' ? '\\' : *p);
    return out;
}

// The process id separates test programs running at once, and the counter separates calls within
// one. The file is not created, only a leftover of the same name is deleted, so tests delete what
// they make.
std::wstring temporaryFile(const wchar_t* stem) {
    static long counter = 0;
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + stem + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter) + L".txt";
    DeleteFileW(path.c_str());
    return path;
}

// A file that cannot be opened reads as empty, just like a file with no bytes.
std::string readFileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(f);
    return bytes;
}

// Replaces any earlier content and writes the bytes unchanged, which the script with invalid UTF-8
// relies on.
void writeFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

}  // namespace hosttest
