/*
 * Implements a COM add-in component that its host drives by number: a name is looked up to get an
 * index, and that index selects the property or method in later calls. Two static tables and their
 * matching enums supply the names, counts and dispatch values. InitComponent collects the host's
 * service interfaces, which event posting, error logging and window lookup then depend on;
 * ShutdownComponent saves the counter and lets them go. Timer ticks come back through a global map
 * from timer id to component and leave as host events. The settings methods work on the same
 * fields as the Counter, Mode and Enabled properties.
 */
#include "ProbeComponent.h"

#include <map>
#include <string>

#include "ProbeIds.h"
#include "ProbeServer.h"

namespace probe {
namespace {

struct Member {
    const wchar_t* english;
    const wchar_t* russian;
};

// Row order must match the enum below, because lookup hands out the row number and the value
// methods compare it with the enumerators. Both "Mode" and "Режим" give 3, which is kMode.
const Member kProperties[] = {{L"Counter", L"Счётчик"}, {L"Value", L"Значение"}, {L"HasWindow", L"ЕстьОкно"},
                              {L"Mode", L"Режим"},      {L"Enabled", L"Включено"}};
// The last enumerator equals the number of rows, here 5, and serves as the upper bound in the
// loops and range checks.
enum { kCounter, kValue, kHasWindow, kMode, kEnabled, kPropertyCount };

struct Method {
    const wchar_t* english;
    const wchar_t* russian;
    long params;
    // Tells which entry point handles the method: CallFunction when true, CallProcedure when
    // false. The other one answers E_INVALIDARG.
    bool returns;
};

const Method kMethods[] = {{L"Post", L"Послать", 2, false},          {L"Swap", L"Обменять", 2, false},
                           {L"Sum", L"Сумма", 2, true},              {L"StartTimer", L"ЗапуститьТаймер", 1, false},
                           {L"ArgCount", L"ЧислоПараметров", 0, true}, {L"Complain", L"Пожаловаться", 1, false},
                           {L"Ask", L"Спросить", 2, true}};
enum { kPost, kSwap, kSum, kStartTimer, kArgCount, kComplain, kAsk, kMethodCount };

// Thread timers have no window; this finds the component a tick belongs to.
std::map<UINT_PTR, ProbeComponent*> gTimers;

// A tick can still be queued when its timer is killed. Each place that kills a timer also erases
// its map entry, so such a late tick finds nothing and is dropped.
void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD) {
    const auto it = gTimers.find(id);
    if (it != gTimers.end()) it->second->timerFired(id);
}

// Setting the pointer to null makes a repeated call do nothing. releaseServices needs that, since
// it runs on init, on shutdown and again in the destructor.
template <class T>
void releaseAndClear(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Copies one element into out, which the caller must clear after success. A null array or an index
// out of bounds gives false and leaves out empty.
bool argument(SAFEARRAY* array, long index, VARIANT& out) {
    VariantInit(&out);
    return array && SUCCEEDED(SafeArrayGetElement(array, &index, &out));
}

// Fetches an element and converts it, so a string "12" asked for as VT_I4 arrives as the number
// 12. On success the caller owns out; the unconverted copy is freed here.
bool argumentAs(SAFEARRAY* array, long index, VARTYPE type, VARIANT& out) {
    VARIANT raw;
    if (!argument(array, index, raw)) {
        VariantInit(&out);
        return false;
    }
    // The caller passes an uninitialised VARIANT, and VariantChangeType needs a valid destination
    // because it clears what was there.
    VariantInit(&out);
    const HRESULT hr = VariantChangeType(&out, &raw, 0, type);
    VariantClear(&raw);
    return SUCCEEDED(hr);
}

// The comparison is exact and case-sensitive: "counter" does not match "Counter". A null name
// matches nothing.
long lookup(BSTR name, const wchar_t* english, const wchar_t* russian) {
    return name && (wcscmp(name, english) == 0 || wcscmp(name, russian) == 0);
}

}  // namespace

ProbeComponent::ProbeComponent() {
    // VariantClear and VariantCopy read the type tag first, so the variant must be made empty
    // before any property call or the destructor touches it.
    VariantInit(&value_);
    objectCreated();
}

ProbeComponent::~ProbeComponent() {
    // The map holds a plain pointer that keeps no reference, so the entry has to go before the
    // object does, or a later tick would call into freed memory.
    if (timer_) {
        KillTimer(nullptr, timer_);
        gTimers.erase(timer_);
    }
    releaseServices();
    VariantClear(&value_);
    objectDestroyed();
}

HRESULT ProbeComponent::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each base has its own vtable pointer, so the casts yield different addresses. IUnknown is
    // answered through one fixed base because COM compares that pointer to decide whether two
    // interfaces belong to the same object.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, addin::IID_ILanguageExtension))
        *out = static_cast<addin::ILanguageExtension*>(this);
    else if (IsEqualIID(iid, addin::IID_IComponentInit))
        *out = static_cast<addin::IComponentInit*>(this);
    else if (IsEqualIID(iid, addin::IID_ISpecifyPropertyPages))
        *out = static_cast<ISpecifyPropertyPages*>(this);
    else if (IsEqualIID(iid, addin::IID_IComponentSettings))
        *out = static_cast<addin::IComponentSettings*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ProbeComponent::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG ProbeComponent::Release() {
    // The count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    const long left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

void ProbeComponent::releaseServices() {
    releaseAndClear(events_);
    releaseAndClear(profile_);
    releaseAndClear(errorLog_);
    releaseAndClear(statusLine_);
    releaseAndClear(windows_);
    releaseAndClear(connection_);
}

// Can be called again: services from an earlier connection are released first. A null connection
// only drops them and still succeeds.
HRESULT ProbeComponent::InitComponent(IDispatch* connection) {
    releaseServices();
    if (!connection) return S_OK;
    connection_ = connection;
    connection_->AddRef();
    // Each service is optional. A failed QueryInterface leaves its pointer null, and the methods
    // that use a service test for that.
    connection->QueryInterface(addin::IID_IAsyncEvent, reinterpret_cast<void**>(&events_));
    connection->QueryInterface(addin::IID_IPropertyProfile, reinterpret_cast<void**>(&profile_));
    connection->QueryInterface(addin::IID_IErrorLog, reinterpret_cast<void**>(&errorLog_));
    connection->QueryInterface(addin::IID_IStatusLine, reinterpret_cast<void**>(&statusLine_));
    connection->QueryInterface(addin::IID_IExtWndsSupport, reinterpret_cast<void**>(&windows_));
    if (profile_) {
        profile_->OpenProfile(kProfileName);
        VARIANT v;
        VariantInit(&v);
        // Read gets a variant that already has the wanted type and the current counter. If it
        // comes back with another type, counter_ keeps its value.
        V_VT(&v) = VT_I4;
        V_I4(&v) = counter_;
        if (FAILED(profile_->Read(L"Counter", &v, nullptr))) return E_FAIL;
        if (V_VT(&v) == VT_I4) counter_ = V_I4(&v);
        VariantClear(&v);
    }
    HWND main = nullptr;
    // Taken once here, so the HasWindow property reports the state at initialisation, not the
    // current one. The tests run left to right, and IsWindow sees the handle only after a
    // successful call.
    hasWindow_ = windows_ && SUCCEEDED(windows_->GetMainWindow(&main)) && IsWindow(main);
    return S_OK;
}

HRESULT ProbeComponent::ShutdownComponent() {
    // Saving must come before releaseServices, which clears profile_.
    if (profile_) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = counter_;
        profile_->Write(L"Counter", &v);
    }
    releaseServices();
    return S_OK;
}

HRESULT ProbeComponent::GetComponentInfo(SAFEARRAY** info) {
    if (!info || !*info) return E_POINTER;
    VARIANT v;
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocString(L"2000");
    long index = 0;
    // SafeArrayPutElement stores its own copy of the string, so the local variant is cleared
    // whether or not the call succeeded.
    const HRESULT hr = SafeArrayPutElement(*info, &index, &v);
    VariantClear(&v);
    return hr;
}

HRESULT ProbeComponent::GetExtensionName(BSTR* name) {
    if (!name) return E_POINTER;
    *name = SysAllocString(L"HostProbe");
    return S_OK;
}

HRESULT ProbeComponent::GetPropertyCount(long* count) {
    if (!count) return E_POINTER;
    *count = kPropertyCount;
    return S_OK;
}

// A miss gives -1 and S_FALSE. That is still a success code, so a caller using SUCCEEDED has to
// look at the index as well.
HRESULT ProbeComponent::LookupProperty(BSTR name, long* index) {
    if (!index) return E_POINTER;
    for (long i = 0; i < kPropertyCount; ++i) {
        if (lookup(name, kProperties[i].english, kProperties[i].russian)) {
            *index = i;
            return S_OK;
        }
    }
    *index = -1;
    return S_FALSE;
}

// Alias 0 selects the English name and 1 the Russian one. The output is nulled before the range
// check, so a rejected call leaves no stale pointer.
HRESULT ProbeComponent::GetPropertyName(long index, long alias, BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (index < 0 || index >= kPropertyCount || alias < 0 || alias > 1) return E_INVALIDARG;
    *name = SysAllocString(alias == 0 ? kProperties[index].english : kProperties[index].russian);
    return S_OK;
}

HRESULT ProbeComponent::GetPropertyValue(long index, VARIANT* value) {
    if (!value) return E_POINTER;
    // Frees what the caller's variant held, so it must be initialised on entry.
    VariantClear(value);
    switch (index) {
    case kCounter: V_VT(value) = VT_I4; V_I4(value) = counter_; return S_OK;
    // VariantCopy duplicates strings and arrays, so the caller can clear its result without
    // touching value_.
    case kValue: return VariantCopy(value, &value_);
    case kHasWindow: V_VT(value) = VT_I4; V_I4(value) = hasWindow_ ? 1 : 0; return S_OK;
    case kMode: V_VT(value) = VT_I4; V_I4(value) = mode_; return S_OK;
    case kEnabled: V_VT(value) = VT_I4; V_I4(value) = enabled_; return S_OK;
    default: return E_INVALIDARG;
    }
}

HRESULT ProbeComponent::SetPropertyValue(long index, VARIANT* value) {
    if (!value) return E_POINTER;
    if (index == kValue) {
        VariantClear(&value_);
        return VariantCopy(&value_, value);
    }
    // The remaining writable properties are all longs, so one pointer picks the field and a single
    // conversion path serves the three.
    long* target = index == kCounter ? &counter_ : index == kMode ? &mode_ : index == kEnabled ? &enabled_ : nullptr;
    // Separates a known but read-only property (E_FAIL) from an unknown index (E_INVALIDARG).
    if (!target) return index == kHasWindow ? E_FAIL : E_INVALIDARG;
    VARIANT v;
    VariantInit(&v);
    // Converting into a temporary leaves the property unchanged when the value is not numeric. A
    // string "42" is stored as 42.
    const HRESULT hr = VariantChangeType(&v, value, 0, VT_I4);
    if (FAILED(hr)) return hr;
    *target = V_I4(&v);
    return S_OK;
}

HRESULT ProbeComponent::IsPropertyReadable(long index, long* readable) {
    if (!readable) return E_POINTER;
    if (index < 0 || index >= kPropertyCount) return E_INVALIDARG;
    *readable = 1;
    return S_OK;
}

HRESULT ProbeComponent::IsPropertyWritable(long index, long* writable) {
    if (!writable) return E_POINTER;
    if (index < 0 || index >= kPropertyCount) return E_INVALIDARG;
    *writable = index == kHasWindow ? 0 : 1;
    return S_OK;
}

HRESULT ProbeComponent::GetMethodCount(long* count) {
    if (!count) return E_POINTER;
    *count = kMethodCount;
    return S_OK;
}

HRESULT ProbeComponent::LookupMethod(BSTR name, long* index) {
    if (!index) return E_POINTER;
    for (long i = 0; i < kMethodCount; ++i) {
        if (lookup(name, kMethods[i].english, kMethods[i].russian)) {
            *index = i;
            return S_OK;
        }
    }
    *index = -1;
    return S_FALSE;
}

HRESULT ProbeComponent::GetMethodName(long index, long alias, BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (index < 0 || index >= kMethodCount || alias < 0 || alias > 1) return E_INVALIDARG;
    *name = SysAllocString(alias == 0 ? kMethods[index].english : kMethods[index].russian);
    return S_OK;
}

HRESULT ProbeComponent::GetParameterCount(long method, long* count) {
    if (!count) return E_POINTER;
    if (method < 0 || method >= kMethodCount) return E_INVALIDARG;
    *count = kMethods[method].params;
    return S_OK;
}

// Only the second parameter of Sum has a default; everything else gets S_FALSE. CallFunction does
// not apply the 10 itself, so the caller has to put it into the array.
HRESULT ProbeComponent::GetParameterDefault(long method, long param, VARIANT* value) {
    if (!value) return E_POINTER;
    if (method == kSum && param == 1) {
        VariantClear(value);
        V_VT(value) = VT_I4;
        V_I4(value) = 10;
        return S_OK;
    }
    return S_FALSE;
}

HRESULT ProbeComponent::HasReturnValue(long method, long* hasValue) {
    if (!hasValue) return E_POINTER;
    if (method < 0 || method >= kMethodCount) return E_INVALIDARG;
    *hasValue = kMethods[method].returns ? 1 : 0;
    return S_OK;
}

// Needs the event service from InitComponent and fails without it. The three strings belong to
// this method and are freed after the call, whatever its result.
HRESULT ProbeComponent::post(const wchar_t* name, const wchar_t* data) {
    if (!events_) return E_FAIL;
    BSTR s = SysAllocString(L"HostProbe"), n = SysAllocString(name), d = SysAllocString(data);
    const HRESULT hr = events_->PostExternalEvent(s, n, d);
    SysFreeString(s);
    SysFreeString(n);
    SysFreeString(d);
    return hr;
}

// SetTimer repeats until killed, so killing it here makes each StartTimer yield one event. The
// state is cleared before posting, so a timer started while the event is being handled is not
// wiped out afterwards.
void ProbeComponent::timerFired(UINT_PTR timer) {
    KillTimer(nullptr, timer);
    gTimers.erase(timer);
    if (timer_ == timer) timer_ = 0;
    post(L"Tick", L"");
}

HRESULT ProbeComponent::CallProcedure(long method, SAFEARRAY** params) {
    // Either level of pointer may be null. Both cases become a null array, which the argument
    // helpers reject.
    SAFEARRAY* array = params ? *params : nullptr;
    switch (method) {
    case kPost: {
        VARIANT name, data;
        if (!argumentAs(array, 0, VT_BSTR, name) || !argumentAs(array, 1, VT_BSTR, data)) return E_INVALIDARG;
        const HRESULT hr = post(V_BSTR(&name), V_BSTR(&data));
        VariantClear(&name);
        VariantClear(&data);
        return hr;
    }
    case kSwap: {
        VARIANT a, b;
        // Both elements are copied out before either is written back; otherwise the first write
        // would destroy the value the second needs. An array of 1 and "x" becomes "x" and 1 in the
        // caller's own array.
        if (!argument(array, 0, a) || !argument(array, 1, b)) return E_INVALIDARG;
        long i0 = 0, i1 = 1;
        SafeArrayPutElement(array, &i0, &b);
        SafeArrayPutElement(array, &i1, &a);
        VariantClear(&a);
        VariantClear(&b);
        return S_OK;
    }
    case kStartTimer: {
        VARIANT ms;
        if (!argumentAs(array, 0, VT_I4, ms)) return E_INVALIDARG;
        // A component has at most one pending timer, so a new start replaces the old one.
        if (timer_) {
            KillTimer(nullptr, timer_);
            gTimers.erase(timer_);
        }
        // Without a window the id argument is ignored and the system returns a fresh id, which
        // becomes the map key. The tick arrives only while this thread dispatches messages.
        timer_ = SetTimer(nullptr, 0, static_cast<UINT>(V_I4(&ms)), onTimer);
        if (!timer_) return E_FAIL;
        gTimers[timer_] = this;
        return S_OK;
    }
    case kComplain: {
        VARIANT text;
        if (!argumentAs(array, 0, VT_BSTR, text)) return E_INVALIDARG;
        if (!errorLog_) {
            VariantClear(&text);
            return E_FAIL;
        }
        EXCEPINFO info = {};
        info.bstrSource = SysAllocString(L"HostProbe");
        info.bstrDescription = SysAllocString(V_BSTR(&text));
        info.scode = E_FAIL;
        const HRESULT hr = errorLog_->AddError(L"Complain", &info);
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        VariantClear(&text);
        return hr;
    }
    default: return E_INVALIDARG;
    }
}

HRESULT ProbeComponent::CallFunction(long method, VARIANT* result, SAFEARRAY** params) {
    if (!result) return E_POINTER;
    SAFEARRAY* array = params ? *params : nullptr;
    switch (method) {
    case kSum: {
        VARIANT a, b;
        if (!argumentAs(array, 0, VT_I4, a) || !argumentAs(array, 1, VT_I4, b)) return E_INVALIDARG;
        VariantClear(result);
        // Both operands were converted to VT_I4 and hold no memory, so they need no clearing.
        V_VT(result) = VT_I4;
        V_I4(result) = V_I4(&a) + V_I4(&b);
        return S_OK;
    }
    case kArgCount: {
        long count = -2;
        if (params && !*params) count = -1;
        if (array) {
            // The count comes from the bounds: 0 to 2 gives 2 - 0 + 1 = 3. An empty array has
            // bounds 0 and -1 and gives 0, as do these starting values.
            long lower = 0, upper = -1;
            SafeArrayGetLBound(array, 1, &lower);
            SafeArrayGetUBound(array, 1, &upper);
            count = upper - lower + 1;
        }
        VariantClear(result);
        V_VT(result) = VT_I4;
        V_I4(result) = count;
        return S_OK;
    }
    case kAsk: {
        // A modal OK/Cancel message box (caption, text), as components show
        // them; the answer is the button that closed it (IDOK 1, IDCANCEL 2).
        VARIANT caption, text;
        if (!argumentAs(array, 0, VT_BSTR, caption)) return E_INVALIDARG;
        if (!argumentAs(array, 1, VT_BSTR, text)) {
            VariantClear(&caption);
            return E_INVALIDARG;
        }
        HWND owner = nullptr;
        // Without the window service the owner stays null and the box has no owner. MessageBoxW
        // runs its own message loop until it is closed, so a pending timer can fire and post its
        // event meanwhile.
        if (windows_) windows_->GetMainWindow(&owner);
        const int answer = MessageBoxW(owner, V_BSTR(&text), V_BSTR(&caption), MB_OKCANCEL | MB_ICONQUESTION);
        VariantClear(&caption);
        VariantClear(&text);
        VariantClear(result);
        V_VT(result) = VT_I4;
        V_I4(result) = answer;
        return S_OK;
    }
    default: return E_INVALIDARG;
    }
}

HRESULT ProbeComponent::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    // COM rules require the task allocator here, because the caller frees the array with
    // CoTaskMemFree.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->cElems = 1;
    pages->pElems[0] = kPageClsid;
    return S_OK;
}

HRESULT ProbeComponent::GetSetting0(long* value) {
    if (!value) return E_POINTER;
    *value = counter_;
    return S_OK;
}
// Writes the field directly. The profile sees the new value only when ShutdownComponent runs.
HRESULT ProbeComponent::SetSetting0(long value) {
    counter_ = value;
    return S_OK;
}
HRESULT ProbeComponent::GetSetting1(long* value) {
    if (!value) return E_POINTER;
    *value = mode_;
    return S_OK;
}
HRESULT ProbeComponent::SetSetting1(long value) {
    mode_ = value;
    return S_OK;
}
HRESULT ProbeComponent::GetSetting2(long* value) {
    if (!value) return E_POINTER;
    *value = enabled_;
    return S_OK;
}
HRESULT ProbeComponent::SetSetting2(long value) {
    enabled_ = value;
    return S_OK;
}
// The fourth slot of the interface has no setting behind it, so both accessors refuse.
HRESULT ProbeComponent::GetSetting3(long*) { return E_NOTIMPL; }
HRESULT ProbeComponent::SetSetting3(long) { return E_NOTIMPL; }

}  // namespace probe
