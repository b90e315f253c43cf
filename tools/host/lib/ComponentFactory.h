// Creating a component the way the host does (by ProgID, in-process), or
// straight from its DLL without registration.
#pragma once

#include <string>

#include <windows.h>
#include <objbase.h>

namespace host {

struct Creation {
    HRESULT result = E_FAIL;
    std::wstring failedStep;  // empty on success, else the call that failed
    IUnknown* object = nullptr;  // owned by the caller
    HMODULE module = nullptr;    // createFromDll only; stays loaded
};

// CLSIDFromProgID, then CoCreateInstance(CLSCTX_INPROC_SERVER) for IUnknown.
Creation createByProgId(const std::wstring& progId);
// LoadLibrary, DllGetClassObject, IClassFactory::CreateInstance for IUnknown.
Creation createFromDll(const std::wstring& path, const CLSID& clsid);

// "{XXXXXXXX-XXXX-...}" with or without braces.
bool parseGuid(const std::wstring& text, GUID& out);
std::wstring formatGuid(const GUID& guid);

}  // namespace host
