// The library's entry points: load and unload, the class factories and the
// four exports of an in-process COM server.
#include <windows.h>
#include <ocidl.h>

#include "frame/com/ClassFactory.h"
#include "frame/com/ExtensionObject.h"
#include "frame/com/LibraryObject.h"
#include "frame/com/Module.h"
#include "frame/com/PropertyPage.h"
#include "frame/com/Registration.h"
#include "frame/com/ServerDefinition.h"

namespace frame::com {
namespace {

HMODULE g_module = nullptr;
LONG g_objects = 0;
LONG g_locks = 0;

IUnknown* createExtensionObject() {
    return static_cast<addin::ILanguageExtension*>(ExtensionObject::create(serverDefinition()));
}

IUnknown* createPage() {
    auto make = serverDefinition().createPage;
    return make ? make() : nullptr;
}

ClassFactory g_objectFactory(&createExtensionObject);
ClassFactory g_pageFactory(&createPage);

}  // namespace

HMODULE moduleHandle() { return g_module; }
void objectCreated() { InterlockedIncrement(&g_objects); }
void objectDestroyed() { InterlockedDecrement(&g_objects); }
void serverLocked(bool lock) {
    if (lock)
        InterlockedIncrement(&g_locks);
    else
        InterlockedDecrement(&g_locks);
}
bool serverInUse() { return g_objects > 0 || g_locks > 0; }

}  // namespace frame::com

using namespace frame::com;

// Nothing is made here: the process-wide objects are made on first use.
// FreeLibrary (reserved null) destroys them; at process exit (reserved not
// null) the process is going away with its threads stopped wherever they
// were, and nothing is touched.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        try {
            destroyLibraryObjects();
            unregisterPageClass();
        } catch (...) {
        }
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    const ServerDefinition& d = serverDefinition();
    if (clsid == d.clsid) return g_objectFactory.QueryInterface(iid, out);
    if (clsid == d.pageClsid && d.createPage) return g_pageFactory.QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return serverInUse() ? S_FALSE : S_OK; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    try {
        return registerServer(serverDefinition(), g_module);
    } catch (...) {
        return E_FAIL;
    }
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    try {
        return unregisterServer(serverDefinition(), g_module);
    } catch (...) {
        return E_FAIL;
    }
}
