// A minimal external component for the host stand-in's own tests, written
// straight against the interface shapes (no frame):
//   properties  0 Counter/Счётчик (rw, VT_I4, kept in the profile)
//               1 Value/Значение (rw, any VARIANT)   2 HasWindow/ЕстьОкно (ro)
//               3 Mode/Режим (rw)   4 Enabled/Включено (rw)
//   methods     0 Post/Послать(name, data)      1 Swap/Обменять(a, b): swaps the two arguments
//               2 Sum/Сумма(a, b = 10): a + b   3 StartTimer/ЗапуститьТаймер(ms): event "Tick" later
//               4 ArgCount/ЧислоПараметров(): elements, -1 null array, -2 null pointer
//               5 Complain/Пожаловаться(text): IErrorLog::AddError
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "frame/com/AddInLib.h"

namespace probe {

class ProbeComponent : public addin::IComponentInit,
                       public addin::ILanguageExtension,
                       public ISpecifyPropertyPages,
                       public addin::IComponentSettings {
public:
    ProbeComponent();

    // IUnknown (one for all the interfaces)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IComponentInit
    HRESULT STDMETHODCALLTYPE InitComponent(IDispatch* connection) override;
    HRESULT STDMETHODCALLTYPE ShutdownComponent() override;
    HRESULT STDMETHODCALLTYPE GetComponentInfo(SAFEARRAY** info) override;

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

    // IComponentSettings: 0 Counter, 1 Mode, 2 Enabled
    HRESULT STDMETHODCALLTYPE GetSetting0(long* value) override;
    HRESULT STDMETHODCALLTYPE SetSetting0(long value) override;
    HRESULT STDMETHODCALLTYPE GetSetting1(long* value) override;
    HRESULT STDMETHODCALLTYPE SetSetting1(long value) override;
    HRESULT STDMETHODCALLTYPE GetSetting2(long* value) override;
    HRESULT STDMETHODCALLTYPE SetSetting2(long value) override;
    HRESULT STDMETHODCALLTYPE GetSetting3(long* value) override;
    HRESULT STDMETHODCALLTYPE SetSetting3(long value) override;

    void timerFired(UINT_PTR timer);

private:
    virtual ~ProbeComponent();
    void releaseServices();
    HRESULT post(const wchar_t* name, const wchar_t* data);

    long refs_ = 1;
    IDispatch* connection_ = nullptr;
    addin::IAsyncEvent* events_ = nullptr;
    addin::IPropertyProfile* profile_ = nullptr;
    IErrorLog* errorLog_ = nullptr;
    addin::IStatusLine* statusLine_ = nullptr;
    addin::IExtWndsSupport* windows_ = nullptr;
    bool hasWindow_ = false;
    long counter_ = 0, mode_ = 0, enabled_ = 0;
    VARIANT value_;
    UINT_PTR timer_ = 0;
};

}  // namespace probe
