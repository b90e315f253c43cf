#include "frame/com/ClassFactory.h"

#include "frame/com/ComPtr.h"
#include "frame/com/Module.h"

namespace frame::com {

HRESULT ClassFactory::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The factories are static objects of the library; a reference to one keeps
// the library loaded like a lock does.
ULONG ClassFactory::AddRef() {
    serverLocked(true);
    return 2;
}

ULONG ClassFactory::Release() {
    serverLocked(false);
    return 1;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
        const auto object = ComPtr<IUnknown>::attached(create_());
        if (!object) return E_OUTOFMEMORY;
        return object->QueryInterface(iid, out);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT ClassFactory::LockServer(BOOL lock) {
    serverLocked(lock != FALSE);
    return S_OK;
}

}  // namespace frame::com
