// A plain IDispatch with no members, for passing an object to a component
// (the script's `disp` value). Counts its references so a leak shows.
#pragma once

#include <atomic>

#include <windows.h>
#include <oaidl.h>

namespace host {

class DummyDispatch : public IDispatch {
public:
    // With one reference held by the caller.
    static DummyDispatch* create();
    long refs() const { return refs_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override;

private:
    DummyDispatch() = default;
    virtual ~DummyDispatch() = default;
    std::atomic<long> refs_{1};
};

}  // namespace host
