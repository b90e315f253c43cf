/*
 * Creates a component's IUnknown either through its registered ProgID or straight from a DLL's
 * class factory. Both ways fill a Creation: on failure result holds the error and failedStep the
 * call that gave it, and the object pointer is null. The GUID helpers convert between text and the
 * binary form.
 */
#include "tools/host/lib/ComponentFactory.h"

namespace host {

Creation createByProgId(const std::wstring& progId) {
    Creation c;
    CLSID clsid = {};
    c.result = CLSIDFromProgID(progId.c_str(), &clsid);
    if (FAILED(c.result)) {
        c.failedStep = L"CLSIDFromProgID";
        return c;
    }
    c.result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&c.object));
    if (FAILED(c.result)) {
        c.failedStep = L"CoCreateInstance";
        c.object = nullptr;
    }
    return c;
}

Creation createFromDll(const std::wstring& path, const CLSID& clsid) {
    Creation c;
    c.module = LoadLibraryW(path.c_str());
    if (!c.module) {
        // GetLastError must be read before any other call can overwrite it.
        c.result = HRESULT_FROM_WIN32(GetLastError());
        c.failedStep = L"LoadLibrary";
        return c;
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto getClassObject =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(c.module, "DllGetClassObject")));
    if (!getClassObject) {
        c.result = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
        c.failedStep = L"GetProcAddress(DllGetClassObject)";
        return c;
    }
    IClassFactory* factory = nullptr;
    c.result = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // A factory may be missing although the call reported success; E_POINTER then makes the result
    // a failure, so it agrees with failedStep.
    if (FAILED(c.result) || !factory) {
        c.failedStep = L"DllGetClassObject";
        if (SUCCEEDED(c.result)) c.result = E_POINTER;
        return c;
    }
    c.result = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&c.object));
    // Released before the result is checked, as the factory is no longer needed on either path.
    factory->Release();
    if (FAILED(c.result)) {
        c.failedStep = L"IClassFactory::CreateInstance";
        c.object = nullptr;
    }
    return c;
}

bool parseGuid(const std::wstring& text, GUID& out) {
    std::wstring braced = text;
    if (braced.empty()) return false;
    if (braced.front() != L'{') braced = L"{" + braced + L"}";
    // 38 is the 36 characters of a GUID's text plus two braces, so a bare 36-character text fits
    // once it is wrapped above.
    if (braced.size() != 38) return false;
    return SUCCEEDED(IIDFromString(braced.c_str(), &out));
}

std::wstring formatGuid(const GUID& guid) {
    // The braced text takes 39 characters with its terminator, so 64 is enough.
    wchar_t buffer[64] = {};
    StringFromGUID2(guid, buffer, 64);
    return buffer;
}

}  // namespace host
