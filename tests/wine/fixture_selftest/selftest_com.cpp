// DLL with the two registration entry points regsvr32 calls, for the
// fixture's self-test of regsvr32(); the linker exports them (it exports all
// symbols when none is marked). Registering writes one value under
// HKCU\Software\FixtureSelfTest\Registered; unregistering deletes the key.

#include <windows.h>

namespace {
const wchar_t kKey[] = L"Software\\FixtureSelfTest\\Registered";
const wchar_t kValue[] = L"By";
const wchar_t kData[] = L"selftest_com";
}  // namespace

extern "C" HRESULT __stdcall DllRegisterServer() {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return E_FAIL;
    }
    LONG status = RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(kData),
                                 sizeof kData);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" HRESULT __stdcall DllUnregisterServer() {
    LONG status = RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}
