#include "frame/com/Registration.h"

#include <string>
#include <vector>

#include <oleauto.h>

#include "frame/com/ComPtr.h"
#include "platform/win32/UniqueHandle.h"

namespace frame::com {
namespace {

std::wstring guidText(const GUID& guid) {
    wchar_t buffer[64] = {};
    StringFromGUID2(guid, buffer, 64);
    return buffer;
}

std::wstring progId(const ServerDefinition& d) { return std::wstring(L"AddIn.") + d.className; }

// The library's full path; its short 8.3 form when it contains a space.
std::wstring libraryPath(HMODULE module) {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A result equal to the buffer size means the path was cut off; the empty text returned then
    // makes registerServer fail before it writes a key.
    if (n == 0 || n >= MAX_PATH) return {};
    std::wstring full(path, n);
    if (full.find(L' ') == std::wstring::npos) return full;
    wchar_t shortPath[MAX_PATH + 1] = {};
    const DWORD s = GetShortPathNameW(full.c_str(), shortPath, MAX_PATH);
    // When the buffer is too small this call returns the size it needs, so a large result is a
    // failure too.
    if (s == 0 || s >= MAX_PATH) return {};
    return std::wstring(shortPath, s);
}

bool setDefaultValue(const std::wstring& key, const std::wstring& value) {
    platform::UniqueRegistryKey handle;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, handle.put(), nullptr) !=
        ERROR_SUCCESS)
        return false;
    return RegSetValueExW(handle.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// A key that is not there is as good as deleted: unregistering twice succeeds.
bool deleteKey(const std::wstring& key) {
    const LONG result = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// Only a key known not to exist; a key that cannot be read counts as there.
bool keyMissing(const std::wstring& key) {
    platform::UniqueRegistryKey handle;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, handle.put()) == ERROR_FILE_NOT_FOUND;
}

std::wstring pageDescription(const ServerDefinition& d) {
    wchar_t buffer[256] = {};
    // _snwprintf writes no terminator when it cuts the text, so the limit of 255 leaves the last
    // zero of the buffer in place.
    _snwprintf(buffer, 255, L"%s property page", d.pageClassName);
    return buffer;
}

bool registerTypeLibrary(HMODULE module) {
    wchar_t path[MAX_PATH + 1] = {};
    if (GetModuleFileNameW(module, path, MAX_PATH) == 0) return false;
    ComPtr<ITypeLib> library;
    return SUCCEEDED(LoadTypeLibEx(path, REGKIND_REGISTER, library.put()));
}

// UnRegisterTypeLib fails for a library that is not registered; that one
// is removed already.
bool unregisterTypeLibrary(const ServerDefinition& d) {
    if (keyMissing(L"TypeLib\\" + guidText(d.libid) + L"\\1.0")) return true;
    return SUCCEEDED(UnRegisterTypeLib(d.libid, 1, 0, 0x409, SYS_WIN32));
}

struct RegistryKey {
    std::wstring path;   // under HKEY_CLASSES_ROOT
    std::wstring value;  // its default value
};

// The keys of the two classes, each class's deepest first: the order in which
// unregistration deletes them; registration writes each class's keys in the
// reverse order, parents first.
std::vector<std::vector<RegistryKey>> serverKeys(const ServerDefinition& d, const std::wstring& libraryPath) {
    const std::wstring clsid = guidText(d.clsid);
    const std::wstring clsidKey = L"CLSID\\" + clsid;
    const std::wstring pageKey = L"CLSID\\" + guidText(d.pageClsid);
    const std::wstring prog = progId(d);
    return {
        {
            {clsidKey + L"\\ProgID", prog},
            {prog + L"\\Clsid", clsid},
            {prog, d.description},
            {clsidKey + L"\\InprocServer32", libraryPath},
            {clsidKey, d.description},
        },
        {
            {pageKey + L"\\InprocServer32", libraryPath},
            {pageKey, pageDescription(d)},
        },
    };
}

}  // namespace

HRESULT registerServer(const ServerDefinition& d, HMODULE module) {
    const std::wstring path = libraryPath(module);
    if (path.empty()) return E_FAIL;
    for (const auto& keys : serverKeys(d, path))
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            if (!setDefaultValue(key->path, key->value)) return E_FAIL;
    if (d.hasTypeLibrary && !registerTypeLibrary(module)) return E_FAIL;
    return S_OK;
}

HRESULT unregisterServer(const ServerDefinition& d, HMODULE) {
    // Every step runs even after a failure, so that as much as possible is
    // removed. What is not there counts as removed; a key that is there and
    // cannot be deleted (no right, or a subkey of someone else's) fails.
    bool ok = true;
    // Deletion uses only the key paths, so the library path can be empty here.
    for (const auto& keys : serverKeys(d, std::wstring()))
        for (const RegistryKey& key : keys) ok &= deleteKey(key.path);
    if (d.hasTypeLibrary) ok &= unregisterTypeLibrary(d);
    return ok ? S_OK : E_FAIL;
}

}  // namespace frame::com
