// Declarations of the host's external-component interfaces, written from
// their GUIDs and slot orders. Every method is __stdcall (the host pushes the
// arguments itself), out values and VARIANTs travel through pointers, and no
// interface has a virtual destructor, so the vtables are the ones COM expects.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oaidl.h>
#include <ocidl.h>

namespace addin {

// Implemented by the component. Slots 3-5.
struct IComponentInit : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE InitComponent(IDispatch* connection) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShutdownComponent() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetComponentInfo(SAFEARRAY** info) = 0;
};

// Implemented by the host: IPropertyBag's Read (3) and Write (4), then slot 5.
struct IPropertyProfile : public IPropertyBag {
    virtual HRESULT STDMETHODCALLTYPE OpenProfile(LPCOLESTR profileName) = 0;
};

// Implemented by the component. Slots 3-18.
struct ILanguageExtension : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetExtensionName(BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyCount(long* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE LookupProperty(BSTR name, long* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyName(long index, long alias, BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyValue(long index, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPropertyValue(long index, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPropertyReadable(long index, long* readable) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPropertyWritable(long index, long* writable) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMethodCount(long* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE LookupMethod(BSTR name, long* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMethodName(long index, long alias, BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParameterCount(long method, long* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParameterDefault(long method, long param, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE HasReturnValue(long method, long* hasValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE CallProcedure(long method, SAFEARRAY** params) = 0;
    virtual HRESULT STDMETHODCALLTYPE CallFunction(long method, VARIANT* result, SAFEARRAY** params) = 0;
};

// Implemented by the host. Only PostExternalEvent (slot 5) is ever called;
// the other slots keep the order and are never called by a component.
struct IAsyncEvent : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE UnusedSlot3() = 0;
    virtual HRESULT STDMETHODCALLTYPE UnusedSlot4() = 0;
    virtual HRESULT STDMETHODCALLTYPE PostExternalEvent(BSTR source, BSTR eventName, BSTR data) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnusedSlot6() = 0;
};

// Implemented by the host; no component calls it.
struct IStatusLine : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE UnusedSlot3() = 0;
    virtual HRESULT STDMETHODCALLTYPE UnusedSlot4() = 0;
};

// Implemented by the host. Only GetMainWindow (slot 3) is called.
struct IExtWndsSupport : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetMainWindow(HWND* window) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnusedSlot4() = 0;
    virtual HRESULT STDMETHODCALLTYPE UnusedSlot5() = 0;
};

// Implemented by the component for its own settings page: up to four
// getter/setter pairs, getter first. A component uses the leading pairs it
// needs; the page never calls the others.
struct IComponentSettings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSetting0(long* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSetting0(long value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSetting1(long* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSetting1(long value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSetting2(long* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSetting2(long value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSetting3(long* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSetting3(long value) = 0;
};

}  // namespace addin

// The IIDs of the host protocol's own interfaces, for __uuidof (and so for
// ComPtr's query<I>()).
// {AB634001-F13D-11D0-A459-004095E1DAEA}
__CRT_UUID_DECL(addin::IComponentInit, 0xAB634001, 0xF13D, 0x11D0, 0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA)
// {AB634002-F13D-11D0-A459-004095E1DAEA}
__CRT_UUID_DECL(addin::IPropertyProfile, 0xAB634002, 0xF13D, 0x11D0, 0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA)
// {AB634003-F13D-11D0-A459-004095E1DAEA}
__CRT_UUID_DECL(addin::ILanguageExtension, 0xAB634003, 0xF13D, 0x11D0, 0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA,
                0xEA)
// {AB634004-F13D-11D0-A459-004095E1DAEA}
__CRT_UUID_DECL(addin::IAsyncEvent, 0xAB634004, 0xF13D, 0x11D0, 0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA)
// {AB634005-F13D-11D0-A459-004095E1DAEA}
__CRT_UUID_DECL(addin::IStatusLine, 0xAB634005, 0xF13D, 0x11D0, 0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA)
// {EFE19EA0-09E4-11D2-A601-008048DA00DE}
__CRT_UUID_DECL(addin::IExtWndsSupport, 0xEFE19EA0, 0x09E4, 0x11D2, 0xA6, 0x01, 0x00, 0x80, 0x48, 0xDA, 0x00, 0xDE)
// {B59789E1-2E8B-11D1-A4E7-004095E1DAEA}
__CRT_UUID_DECL(addin::IComponentSettings, 0xB59789E1, 0x2E8B, 0x11D1, 0xA4, 0xE7, 0x00, 0x40, 0x95, 0xE1, 0xDA,
                0xEA)

namespace addin {

inline constexpr const IID& IID_IComponentInit = __uuidof(IComponentInit);
inline constexpr const IID& IID_IPropertyProfile = __uuidof(IPropertyProfile);
inline constexpr const IID& IID_ILanguageExtension = __uuidof(ILanguageExtension);
inline constexpr const IID& IID_IAsyncEvent = __uuidof(IAsyncEvent);
inline constexpr const IID& IID_IStatusLine = __uuidof(IStatusLine);
inline constexpr const IID& IID_IExtWndsSupport = __uuidof(IExtWndsSupport);
inline constexpr const IID& IID_IComponentSettings = __uuidof(IComponentSettings);
// The system's, which the host asks for too:
// {3127CA40-446E-11CE-8135-00AA004BB851}
inline constexpr const IID& IID_IErrorLog = __uuidof(::IErrorLog);
// {B196B28B-BAB4-101A-B69C-00AA00341D07}
inline constexpr const IID& IID_ISpecifyPropertyPages = __uuidof(::ISpecifyPropertyPages);
// {00020400-0000-0000-C000-000000000046}
inline constexpr const IID& IID_IDispatch = __uuidof(::IDispatch);

}  // namespace addin
