#include "frame/com/Registration.h"

#include <string>

#include <oleauto.h>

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
    if (n == 0 || n >= MAX_PATH) return {};
    std::wstring full(path, n);
    if (full.find(L' ') == std::wstring::npos) return full;
    wchar_t shortPath[MAX_PATH + 1] = {};
    const DWORD s = GetShortPathNameW(full.c_str(), shortPath, MAX_PATH);
    if (s == 0 || s >= MAX_PATH) return {};
    return std::wstring(shortPath, s);
}

bool setDefaultValue(const std::wstring& key, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG r = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return r == ERROR_SUCCESS;
}

bool deleteKey(const std::wstring& key) { return RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str()) == ERROR_SUCCESS; }

std::wstring pageDescription(const ServerDefinition& d) {
    wchar_t buffer[256] = {};
    _snwprintf(buffer, 255, L"%s property page", d.pageClassName);
    return buffer;
}

bool registerTypeLibrary(HMODULE module) {
    wchar_t path[MAX_PATH + 1] = {};
    if (GetModuleFileNameW(module, path, MAX_PATH) == 0) return false;
    ITypeLib* library = nullptr;
    if (FAILED(LoadTypeLibEx(path, REGKIND_REGISTER, &library))) return false;
    library->Release();
    return true;
}

bool unregisterTypeLibrary(const ServerDefinition& d) {
    return SUCCEEDED(UnRegisterTypeLib(d.libid, 1, 0, 0x409, SYS_WIN32));
}

}  // namespace

HRESULT registerServer(const ServerDefinition& d, HMODULE module) {
    const std::wstring path = libraryPath(module);
    if (path.empty()) return E_FAIL;
    const std::wstring clsidKey = L"CLSID\\" + guidText(d.clsid);
    const std::wstring pageKey = L"CLSID\\" + guidText(d.pageClsid);
    const std::wstring prog = progId(d);
    bool ok = setDefaultValue(clsidKey, d.description) && setDefaultValue(clsidKey + L"\\InprocServer32", path) &&
              setDefaultValue(prog, d.description) && setDefaultValue(prog + L"\\Clsid", guidText(d.clsid)) &&
              setDefaultValue(clsidKey + L"\\ProgID", prog) && setDefaultValue(pageKey, pageDescription(d)) &&
              setDefaultValue(pageKey + L"\\InprocServer32", path);
    if (ok && d.hasTypeLibrary) ok = registerTypeLibrary(module);
    return ok ? S_OK : E_FAIL;
}

HRESULT unregisterServer(const ServerDefinition& d, HMODULE) {
    const std::wstring clsidKey = L"CLSID\\" + guidText(d.clsid);
    const std::wstring pageKey = L"CLSID\\" + guidText(d.pageClsid);
    const std::wstring prog = progId(d);
    // Every step runs even after a failure, so that as much as possible is removed.
    bool ok = true;
    ok &= deleteKey(clsidKey + L"\\ProgID");
    ok &= deleteKey(prog + L"\\Clsid");
    ok &= deleteKey(prog);
    ok &= deleteKey(clsidKey + L"\\InprocServer32");
    ok &= deleteKey(clsidKey);
    ok &= deleteKey(pageKey + L"\\InprocServer32");
    ok &= deleteKey(pageKey);
    if (d.hasTypeLibrary) ok &= unregisterTypeLibrary(d);
    return ok ? S_OK : E_FAIL;
}

}  // namespace frame::com
