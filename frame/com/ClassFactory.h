// A class factory that makes one kind of object through a creation function.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace frame::com {

class ClassFactory : public IClassFactory {
public:
    // Makes a new object with one reference, or null.
    using Create = IUnknown* (*)();
    explicit ClassFactory(Create create) : create_(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    Create create_;
};

}  // namespace frame::com
