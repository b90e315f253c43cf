/*
 * Gathers who is writing the log: the driver name, the binary that holds this code, and the
 * running process. The address of one of its own functions leads to the module handle, from which
 * the path and version text are read. A lookup that fails leaves its string empty, so a record
 * always comes back.
 */
#include "platform/win32/Win32LogOrigin.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {
namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call only measures: one UTF-16 unit can need up to three bytes, so the length
    // cannot be taken from text.size().
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring moduleFile(HMODULE module) {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A truncated path returns the full buffer size, so only a smaller n proves it complete.
        // The buffer doubles from 260 up to 33280, then the search gives up with an empty string.
        if (n < path.size()) return std::wstring(path.data(), n);
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

// The module this function is in: the driver's DLL, not the host program.
HMODULE ownModule() {
    HMODULE module = nullptr;
    // The flags make the second argument an address inside the module, not a name, and leave the
    // reference count alone, so the handle must not be freed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&ownModule), &module))
        return nullptr;
    return module;
}

// FILEVERSION of the module's version resource, "1.2.0.0"; empty without one.
std::string fileVersion(HMODULE module) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));   // RT_VERSION
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const auto* data = static_cast<const std::uint8_t*>(loaded ? LockResource(loaded) : nullptr);
    const DWORD size = SizeofResource(module, found);
    if (data == nullptr) return {};
    // VS_FIXEDFILEINFO starts with its signature, 32-bit aligned.
    constexpr DWORD kSignature = 0xFEEF04BD;
    for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        DWORD word = 0;
        std::memcpy(&word, data + at, sizeof word);
        if (word != kSignature) continue;
        VS_FIXEDFILEINFO info{};
        std::memcpy(&info, data + at, sizeof info);
        // Each 32-bit half holds two numbers: 0x00010002 gives "1.2".
        return std::to_string(HIWORD(info.dwFileVersionMS)) + "." + std::to_string(LOWORD(info.dwFileVersionMS)) + "." +
               std::to_string(HIWORD(info.dwFileVersionLS)) + "." + std::to_string(LOWORD(info.dwFileVersionLS));
    }
    return {};
}

}  // namespace

common::LogOrigin win32LogOrigin(const std::string& driver) {
    common::LogOrigin o;
    o.driver = driver;
    const HMODULE module = ownModule();
    // A null handle must not reach moduleFile(), which would then report the host program as the
    // library.
    if (module != nullptr) {
        o.library = utf8(moduleFile(module));
        o.version = fileVersion(module);
    }
    o.processId = GetCurrentProcessId();
    o.executable = utf8(moduleFile(nullptr));
    return o;
}

}  // namespace platform
