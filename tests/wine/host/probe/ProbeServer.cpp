// The probe DLL's COM server: class factories, unload check and registration
// (HKEY_CLASSES_ROOT, apartment-threaded, ProgID for the component).
#include <atomic>
#include <new>
#include <string>

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include "ProbeComponent.h"
#include "ProbeIds.h"
#include "ProbePage.h"
#include "ProbeServer.h"

namespace probe {
namespace {

// Counts live components and pages through objectCreated and objectDestroyed. Together with gLocks
// it decides whether the DLL may be unloaded.
std::atomic<long> gObjects{0};
std::atomic<long> gLocks{0};
HMODULE gModule = nullptr;

template <class Product>
class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // The factories are static objects that live as long as the module, so they keep no count and
    // return fixed values.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The new object starts with one reference, held here. QueryInterface adds the caller's,
        // and the Release below drops ours; if the interface is not supported, that Release
        // destroys the object.
        Product* object = new (std::nothrow) Product();
        if (!object) return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) ++gLocks;
        else --gLocks;
        return S_OK;
    }
};

Factory<ProbeComponent> gComponentFactory;
Factory<ProbePage> gPageFactory;

std::wstring guidText(const GUID& g) {
    wchar_t buffer[64] = {};
    StringFromGUID2(g, buffer, 64);
    return buffer;
}

bool setValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    // The registry wants the length of a REG_SZ in bytes with the terminator, so "Apartment" is (9
    // + 1) * 2 = 20.
    const LONG r = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return r == ERROR_SUCCESS;
}

// Writes the DLL path and threading model under the CLSID. A ProgID, if given, is linked both ways
// so that either can be found from the other; the page passes null and has none. The first failed
// write skips the rest.
bool registerServer(const CLSID& clsid, const std::wstring& path, const wchar_t* progId) {
    const std::wstring key = L"CLSID\\" + guidText(clsid);
    bool ok = setValue(key + L"\\InprocServer32", nullptr, path) &&
              setValue(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    if (progId) {
        ok = ok && setValue(key + L"\\ProgID", nullptr, progId) &&
             setValue(std::wstring(progId) + L"\\CLSID", nullptr, guidText(clsid));
    }
    return ok;
}

}  // namespace

void objectCreated() { ++gObjects; }
void objectDestroyed() { --gObjects; }

}  // namespace probe

using namespace probe;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Kept for DllRegisterServer, which needs the module handle to find the DLL's own path.
        gModule = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Asks the factory for the requested interface, so an unsupported one fails with
    // E_NOINTERFACE, while an unknown class gets CLASS_E_CLASSNOTAVAILABLE.
    if (IsEqualCLSID(clsid, kComponentClsid)) return gComponentFactory.QueryInterface(iid, out);
    if (IsEqualCLSID(clsid, kPageClsid)) return gPageFactory.QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(gModule, path, MAX_PATH);
    const bool ok = registerServer(kComponentClsid, path, kProgId) && registerServer(kPageClsid, path, nullptr);
    return ok ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
    // Deletes whole subtrees, which covers each key registerServer writes. Results are ignored, so
    // unregistering twice also succeeds.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + guidText(kComponentClsid)).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + guidText(kPageClsid)).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
    return S_OK;
}
