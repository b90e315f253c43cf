/*
 * Answers IDispatch calls as an object without members: no type information, no known names,
 * nothing to invoke. Its lifetime rests on the atomic counter alone, which starts at one for the
 * creator; the Release that brings it to zero deletes the object.
 */
#include "tools/host/lib/DummyDispatch.h"

#include "tools/host/lib/ComGuard.h"

namespace host {

DummyDispatch* DummyDispatch::create() { return new DummyDispatch(); }

HRESULT DummyDispatch::QueryInterface(REFIID iid, void** out) {
    return guarded([&] {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    });
}

ULONG DummyDispatch::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG DummyDispatch::Release() {
    // The new count is kept in a local because refs_ must not be read once the object has deleted
    // itself.
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left < 0 ? 0 : left);
}

HRESULT DummyDispatch::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT DummyDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT DummyDispatch::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
    // Each requested id is set, so a caller that overlooks the error code does not use a stray
    // value.
    if (ids)
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT DummyDispatch::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return DISP_E_MEMBERNOTFOUND;
}

}  // namespace host
