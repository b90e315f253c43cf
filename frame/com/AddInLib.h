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

// {AB634001-F13D-11D0-A459-004095E1DAEA}
inline constexpr IID IID_IComponentInit = {0xAB634001, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
// {AB634002-F13D-11D0-A459-004095E1DAEA}
inline constexpr IID IID_IPropertyProfile = {0xAB634002, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
// {AB634003-F13D-11D0-A459-004095E1DAEA}
inline constexpr IID IID_ILanguageExtension = {0xAB634003, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
// {AB634004-F13D-11D0-A459-004095E1DAEA}
inline constexpr IID IID_IAsyncEvent = {0xAB634004, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
// {AB634005-F13D-11D0-A459-004095E1DAEA}
inline constexpr IID IID_IStatusLine = {0xAB634005, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
// {EFE19EA0-09E4-11D2-A601-008048DA00DE}
inline constexpr IID IID_IExtWndsSupport = {0xEFE19EA0, 0x09E4, 0x11D2, {0xA6, 0x01, 0x00, 0x80, 0x48, 0xDA, 0x00, 0xDE}};
// {3127CA40-446E-11CE-8135-00AA004BB851}
inline constexpr IID IID_IErrorLog = {0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
// {B59789E1-2E8B-11D1-A4E7-004095E1DAEA}
inline constexpr IID IID_IComponentSettings = {0xB59789E1, 0x2E8B, 0x11D1, {0xA4, 0xE7, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
// {B196B28B-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_ISpecifyPropertyPages = {0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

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
