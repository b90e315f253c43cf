/*
 * Turns the host's COM calls into calls on one Component and its answers back into HRESULTs, BSTRs
 * and VARIANTs. create() builds the component from a ServerDefinition, attaches its name tables
 * and wraps it. InitComponent asks the connection object for the host's services, loads the
 * settings and passes the services on. Property and method calls then go to the component by
 * index, with arguments wrapped on the way in and results packed on the way out. ShutdownComponent
 * saves the settings and lets the services go.
 */
#include "frame/com/ExtensionObject.h"

#include <new>

#include "frame/com/ComText.h"
#include "frame/com/Module.h"
#include "frame/com/ResourceNames.h"
#include "frame/com/VariantArgs.h"

namespace frame::com {
namespace {

// Nothing may leave a host call as an exception.
template <class Body>
HRESULT guarded(Body body) {
    try {
        // The body may capture locals by reference because it runs before this function returns.
        // Any exception, bad_alloc included, ends as the same E_UNEXPECTED.
        return body();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// S_FALSE is still a success code: SUCCEEDED() holds for a refused call too, so a caller has to
// compare with S_OK to tell them apart.
HRESULT toHresult(Answer answer) { return answer == Answer::Ok ? S_OK : S_FALSE; }

// Releases what `field` holds, then asks the connection object for the
// interface; a failure leaves the field empty.
template <class I>
void requery(IDispatch* connection, ComPtr<I>& field) {
    // Dropped before the query so that a repeated InitComponent keeps no service of an earlier
    // connection.
    field.reset();
    field = queryInterface<I>(connection);
}

}  // namespace

ExtensionObject* ExtensionObject::create(const ServerDefinition& definition) {
    try {
        // The component has to exist before its names are loaded, because its member table gives
        // the two counts. It is owned by a unique_ptr all the way, so a failure at any step
        // destroys it and the caller gets null.
        std::unique_ptr<Component> component = definition.createComponent();
        if (!component) return nullptr;
        const MemberTable& members = component->members();
        component->attachNames(loadNameTable(moduleHandle(), kPropertyNameBase, members.propertyCount()),
                               loadNameTable(moduleHandle(), kMethodNameBase, members.methodCount()));
        return new ExtensionObject(definition, std::move(component));
    } catch (...) {
        return nullptr;
    }
}

ExtensionObject::ExtensionObject(const ServerDefinition& definition, std::unique_ptr<Component> component)
    : definition_(definition), component_(std::move(component)) {
    // Paired with objectDestroyed() in the destructor, so the module counts this object for as
    // long as it lives.
    objectCreated();
}

ExtensionObject::~ExtensionObject() {
    try {
        // The component goes first because onInit gave it raw pointers to the adapters that
        // releaseHostServices() destroys. An exception is swallowed here, since one that leaves a
        // destructor ends the process.
        component_.reset();
    } catch (...) {
    }
    releaseHostServices();
    connection_.reset();
    // Last, so that the object stays counted until its host interfaces are released.
    objectDestroyed();
}

HRESULT ExtensionObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // COM decides whether two interfaces belong to one object by comparing their IUnknown
    // pointers. The bases have different addresses, so IID_IUnknown must keep answering with the
    // same one, here ILanguageExtension.
    if (iid == IID_IUnknown || iid == addin::IID_ILanguageExtension)
        *out = static_cast<addin::ILanguageExtension*>(this);
    else if (iid == addin::IID_IComponentInit)
        *out = static_cast<addin::IComponentInit*>(this);
    else if (iid == addin::IID_IComponentSettings)
        *out = static_cast<addin::IComponentSettings*>(this);
    else if (iid == addin::IID_ISpecifyPropertyPages)
        *out = static_cast<ISpecifyPropertyPages*>(this);
    else if (iid == addin::IID_IDispatch)
        *out = static_cast<IDispatch*>(this);
    else if (iid == IID_ISupportErrorInfo)
        *out = static_cast<ISupportErrorInfo*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG ExtensionObject::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG ExtensionObject::Release() {
    // Kept in a local because refs_ is gone once the object is deleted.
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT ExtensionObject::InterfaceSupportsErrorInfo(REFIID iid) {
    const bool ours = iid == addin::IID_ILanguageExtension || iid == addin::IID_IComponentInit ||
                      iid == addin::IID_IComponentSettings || iid == addin::IID_ISpecifyPropertyPages ||
                      iid == addin::IID_IDispatch;
    return ours ? S_OK : S_FALSE;
}

// --- IComponentInit ---

HRESULT ExtensionObject::InitComponent(IDispatch* connection) {
    return guarded([&] {
        // This reference outlasts ShutdownComponent; the destructor drops it.
        if (definition_.keepsConnection) connection_ = ComPtr<IDispatch>(connection);
        requery(connection, errorLog_);
        events_.reset();
        ComPtr<addin::IAsyncEvent> events;
        requery(connection, events);
        if (events) events_ = std::make_unique<EventSinkAdapter>(std::move(events));
        profile_.reset();
        ComPtr<addin::IPropertyProfile> profile;
        requery(connection, profile);
        if (profile) profile_ = std::make_unique<ProfileAdapter>(std::move(profile));

        // Settings are loaded before onInit, so the component starts with them. A host without a
        // profile service just skips the load, while a load that reports false ends the call with
        // E_FAIL and onInit does not run.
        if (profile_) {
            profile_->service()->OpenProfile(definition_.profileName);
            if (!component_->loadSettings(*profile_)) return E_FAIL;
        }

        // The component gets raw pointers to adapters this object owns, null for a service the
        // host lacks. They are valid only until releaseHostServices() or the next InitComponent.
        HostServices host;
        host.profile = profile_.get();
        host.events = events_.get();
        if (definition_.keepsStatusLine) requery(connection, statusLine_);
        if (definition_.keepsWindowSupport) {
            requery(connection, windowSupport_);
            // Copied to host.mainWindow only on success, which otherwise keeps its initial value.
            HWND main = nullptr;
            if (windowSupport_ && SUCCEEDED(windowSupport_->GetMainWindow(&main))) host.mainWindow = main;
        }
        component_->onInit(host);
        return S_OK;
    });
}

// In the order the host expects: IErrorLog, IAsyncEvent, IPropertyProfile,
// then IStatusLine and IExtWndsSupport.
void ExtensionObject::releaseHostServices() {
    errorLog_.reset();
    events_.reset();
    profile_.reset();
    statusLine_.reset();
    windowSupport_.reset();
}

HRESULT ExtensionObject::ShutdownComponent() {
    return guarded([&] {
        // Saving needs the profile, so it comes before the release. onShutdown comes after it: the
        // adapters passed to onInit no longer exist by then, and a component must not use them
        // there.
        if (profile_) component_->saveSettings(*profile_);
        releaseHostServices();
        component_->onShutdown();
        return S_OK;
    });
}

HRESULT ExtensionObject::GetComponentInfo(SAFEARRAY** info) {
    return guarded([&] {
        // The host supplies the array; without one the call still succeeds. The local variant owns
        // the string allocated here, and VariantClear frees it.
        if (info && *info) {
            VARIANT v;
            VariantInit(&v);
            V_VT(&v) = VT_BSTR;
            V_BSTR(&v) = SysAllocString(definition_.versionText);
            PutArrayElement(*info, 0, &v);
            VariantClear(&v);
        }
        return S_OK;
    });
}

// --- ILanguageExtension ---

HRESULT ExtensionObject::GetExtensionName(BSTR* name) {
    if (!name) return E_POINTER;
    return guarded([&] {
        *name = SysAllocString(definition_.extensionName);
        return S_OK;
    });
}

HRESULT ExtensionObject::GetPropertyCount(long* count) {
    if (!count) return E_POINTER;
    *count = component_->propertyNames().size();
    return S_OK;
}

HRESULT ExtensionObject::GetMethodCount(long* count) {
    if (!count) return E_POINTER;
    *count = component_->methodNames().size();
    return S_OK;
}

HRESULT ExtensionObject::LookupProperty(BSTR name, long* index) {
    if (!index) return E_POINTER;
    return guarded([&] {
        *index = component_->propertyNames().lookup(fromBstr(name));
        // The index -1 means an unknown name; it is still written out, together with S_FALSE.
        return *index != -1 ? S_OK : S_FALSE;
    });
}

HRESULT ExtensionObject::LookupMethod(BSTR name, long* index) {
    if (!index) return E_POINTER;
    return guarded([&] {
        *index = component_->methodNames().lookup(fromBstr(name));
        return *index != -1 ? S_OK : S_FALSE;
    });
}

HRESULT ExtensionObject::name(bool method, long index, long alias, BSTR* out) {
    if (!out) return E_POINTER;
    return guarded([&] {
        *out = nullptr;
        // Text and answer are handled apart: a non-empty name goes out whatever the answer, and an
        // empty one leaves a null BSTR. The caller owns the string.
        std::u16string text;
        const Answer answer = method ? component_->methodName(index, alias, text)
                                     : component_->propertyName(index, alias, text);
        if (!text.empty()) *out = toBstr(text);
        return toHresult(answer);
    });
}

HRESULT ExtensionObject::GetPropertyName(long index, long alias, BSTR* name) {
    return this->name(false, index, alias, name);
}

HRESULT ExtensionObject::GetMethodName(long index, long alias, BSTR* name) {
    return this->name(true, index, alias, name);
}

HRESULT ExtensionObject::GetPropertyValue(long index, VARIANT* value) {
    if (!value) return E_POINTER;
    return guarded([&] {
        // Emptied first, so a refused read leaves VT_EMPTY and no stale value. VariantClear frees
        // what the variant holds, so the host must pass an initialised one.
        VariantClear(value);
        Value v;
        const Answer answer = component_->getProperty(index, v);
        if (answer == Answer::Ok) packValue(v, value);
        return toHresult(answer);
    });
}

HRESULT ExtensionObject::SetPropertyValue(long index, VARIANT* value) {
    return guarded([&] {
        SingleValueArgs args(value);
        return toHresult(component_->setProperty(index, args));
    });
}

HRESULT ExtensionObject::IsPropertyReadable(long index, long* readable) {
    if (!readable) return E_POINTER;
    return guarded([&] {
        bool flag = false;
        const Answer answer = component_->isPropertyReadable(index, flag);
        // On a refusal the caller's variable keeps its old value; IsPropertyWritable does the
        // same.
        if (answer == Answer::Ok) *readable = flag ? 1 : 0;
        return toHresult(answer);
    });
}

HRESULT ExtensionObject::IsPropertyWritable(long index, long* writable) {
    if (!writable) return E_POINTER;
    return guarded([&] {
        bool flag = false;
        const Answer answer = component_->isPropertyWritable(index, flag);
        if (answer == Answer::Ok) *writable = flag ? 1 : 0;
        return toHresult(answer);
    });
}

HRESULT ExtensionObject::GetParameterCount(long method, long* count) {
    if (!count) return E_POINTER;
    return guarded([&] {
        *count = 0;
        // Refused calls report 0 parameters, whatever the component left in n.
        long n = 0;
        const Answer answer = component_->parameterCount(method, n);
        if (answer == Answer::Ok) *count = n;
        return toHresult(answer);
    });
}

HRESULT ExtensionObject::GetParameterDefault(long, long, VARIANT* value) {
    // No parameter has a default: the call succeeds for any method and index and leaves the
    // variant empty.
    if (value) VariantClear(value);
    return S_OK;
}

HRESULT ExtensionObject::HasReturnValue(long method, long* hasValue) {
    if (!hasValue) return E_POINTER;
    return guarded([&] {
        // Written out on every answer, unlike the readable and writable flags, so a refusal
        // normally reads as 0.
        bool flag = false;
        const Answer answer = component_->hasReturnValue(method, flag);
        *hasValue = flag ? 1 : 0;
        return toHresult(answer);
    });
}

HRESULT ExtensionObject::CallProcedure(long method, SAFEARRAY** params) {
    return guarded([&] {
        SafeArrayArgs args(params);
        return toHresult(component_->callProcedure(method, args));
    });
}

HRESULT ExtensionObject::CallFunction(long method, VARIANT* result, SAFEARRAY** params) {
    return guarded([&] {
        SafeArrayArgs args(params);
        Value v;
        const Answer answer = component_->callFunction(method, args, v);
        // The function runs even when the host passes no result variant; its value is then
        // dropped. On a refusal the variant is not touched.
        if (answer == Answer::Ok && result) packValue(v, result);
        return toHresult(answer);
    });
}

// --- ISpecifyPropertyPages ---

HRESULT ExtensionObject::GetPages(CAUUID* pages) {
    if (!pages) return E_POINTER;
    // By COM convention the caller frees pElems with CoTaskMemFree, so the block must come from
    // CoTaskMemAlloc, even for the single page listed here.
    auto* block = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!block) {
        pages->cElems = 0;
        pages->pElems = nullptr;
        return E_OUTOFMEMORY;
    }
    *block = definition_.pageClsid;
    pages->cElems = 1;
    pages->pElems = block;
    return S_OK;
}

// --- IComponentSettings ---

HRESULT ExtensionObject::getSetting(int slot, long* value) {
    if (!value) return E_POINTER;
    return guarded([&] {
        *value = component_->getSetting(slot);
        return S_OK;
    });
}

HRESULT ExtensionObject::setSetting(int slot, long value) {
    return guarded([&] {
        component_->setSetting(slot, value);
        return S_OK;
    });
}

}  // namespace frame::com
