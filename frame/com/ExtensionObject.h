// The extension object as the host sees it: one COM object that carries the
// host protocol interfaces and hands every call to the portable component.
#pragma once

#include <memory>

#include "frame/Component.h"
#include "frame/com/AddInLib.h"
#include "frame/com/ComPtr.h"
#include "frame/com/HostAdapters.h"
#include "frame/com/ServerDefinition.h"

namespace frame::com {

// Presents one Component to the host through six interfaces that share a single reference count.
// The host gets the object from create(), calls InitComponent to connect it to its services, then
// looks up properties and methods by name and uses the indexes in later calls. ShutdownComponent
// disconnects the services, and the last Release destroys the object with its component. The
// settings page reaches the same object through the numbered settings and IDispatch. The
// ServerDefinition decides which optional services are kept.
class ExtensionObject final : public addin::IComponentSettings,
                        public addin::ILanguageExtension,
                        public ISpecifyPropertyPages,
                        public addin::IComponentInit,
                        public IDispatch,
                        public ISupportErrorInfo {
public:
    // Returns the object with one reference, or null when it cannot be made.
    static ExtensionObject* create(const ServerDefinition& definition);

    // IUnknown (one identity for all interfaces)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    // One override serves all six bases, so a reference taken through any interface counts in
    // refs_.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IComponentSettings
    HRESULT STDMETHODCALLTYPE GetSetting0(long* value) override { return getSetting(0, value); }
    // The slot number is all that ties these accessors to the component's settings: SetSetting2(5)
    // ends as component_->setSetting(2, 5).
    HRESULT STDMETHODCALLTYPE SetSetting0(long value) override { return setSetting(0, value); }
    HRESULT STDMETHODCALLTYPE GetSetting1(long* value) override { return getSetting(1, value); }
    HRESULT STDMETHODCALLTYPE SetSetting1(long value) override { return setSetting(1, value); }
    HRESULT STDMETHODCALLTYPE GetSetting2(long* value) override { return getSetting(2, value); }
    HRESULT STDMETHODCALLTYPE SetSetting2(long value) override { return setSetting(2, value); }
    HRESULT STDMETHODCALLTYPE GetSetting3(long* value) override { return getSetting(3, value); }
    HRESULT STDMETHODCALLTYPE SetSetting3(long value) override { return setSetting(3, value); }

    // ILanguageExtension
    HRESULT STDMETHODCALLTYPE GetExtensionName(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetPropertyCount(long* count) override;
    HRESULT STDMETHODCALLTYPE LookupProperty(BSTR name, long* index) override;
    HRESULT STDMETHODCALLTYPE GetPropertyName(long index, long alias, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetPropertyValue(long index, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE SetPropertyValue(long index, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE IsPropertyReadable(long index, long* readable) override;
    HRESULT STDMETHODCALLTYPE IsPropertyWritable(long index, long* writable) override;
    HRESULT STDMETHODCALLTYPE GetMethodCount(long* count) override;
    HRESULT STDMETHODCALLTYPE LookupMethod(BSTR name, long* index) override;
    HRESULT STDMETHODCALLTYPE GetMethodName(long index, long alias, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE GetParameterCount(long method, long* count) override;
    HRESULT STDMETHODCALLTYPE GetParameterDefault(long method, long param, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE HasReturnValue(long method, long* hasValue) override;
    HRESULT STDMETHODCALLTYPE CallProcedure(long method, SAFEARRAY** params) override;
    HRESULT STDMETHODCALLTYPE CallFunction(long method, VARIANT* result, SAFEARRAY** params) override;

    // ISpecifyPropertyPages
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    // IComponentInit
    HRESULT STDMETHODCALLTYPE InitComponent(IDispatch* connection) override;
    // The component itself lives on until the last Release, so it must cope with calls that arrive
    // after this one.
    HRESULT STDMETHODCALLTYPE ShutdownComponent() override;
    HRESULT STDMETHODCALLTYPE GetComponentInfo(SAFEARRAY** info) override;

    // IDispatch: present so that the settings page can hold the object, never used.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Calls by name go through LookupMethod and then CallProcedure or CallFunction instead.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override;

private:
    // Private, so that create() is the one way to make an object.
    ExtensionObject(const ServerDefinition& definition, std::unique_ptr<Component> component);
    ~ExtensionObject();  // final class: deleted only by Release
    // Run by both ShutdownComponent and the destructor; the second run finds empty pointers and
    // does nothing.
    void releaseHostServices();
    HRESULT getSetting(int slot, long* value);
    HRESULT setSetting(int slot, long value);
    // Common path of GetPropertyName and GetMethodName; `method` selects which kind is asked.
    HRESULT name(bool method, long index, long alias, BSTR* out);

    // Held by reference: the definition must outlive every object made from it.
    const ServerDefinition& definition_;
    // Never null between create() and the destructor, so the methods use it unchecked.
    std::unique_ptr<Component> component_;
    // The initial 1 belongs to the caller of create(), who must Release it.
    LONG refs_ = 1;

    // The host's services, one reference each; the adapters hold the
    // profile and the event queue.
    ComPtr<IDispatch> connection_;
    ComPtr<IErrorLog> errorLog_;
    // Null when the host offers no IAsyncEvent; the component then gets a null event pointer.
    std::unique_ptr<EventSinkAdapter> events_;
    // Null before InitComponent, after ShutdownComponent, or without a host profile; settings are
    // not saved then.
    std::unique_ptr<ProfileAdapter> profile_;
    ComPtr<addin::IStatusLine> statusLine_;
    // Asked for only when the definition has keepsWindowSupport set.
    ComPtr<addin::IExtWndsSupport> windowSupport_;
};

}  // namespace frame::com
