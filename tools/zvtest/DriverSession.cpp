#include "tools/zvtest/DriverSession.h"

#include "tools/host/lib/Bstr.h"
#include "tools/host/lib/ComponentFactory.h"
#include "tools/host/lib/HResultText.h"
#include "tools/host/lib/PropertyFrame.h"
#include "tools/host/lib/SafeArrays.h"

namespace zvtest {
namespace {

template <class Interface>
void releaseInto(Interface*& slot) {
    if (slot) slot->Release();
    slot = nullptr;
}

long numberOf(const VARIANT& value, bool& ok) {
    VARIANT converted;
    VariantInit(&converted);
    ok = SUCCEEDED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_I4));
    const long n = ok ? V_I4(&converted) : 0;
    VariantClear(&converted);
    return n;
}

}  // namespace

DriverSession::DriverSession(const host::HostOptions& options) : connection_(host::HostConnection::create(options)) {}

DriverSession::~DriverSession() {
    disconnect();
    connection_->dispatch()->Release();
}

bool DriverSession::connect(const DriverInfo& driver, std::wstring& failure) {
    disconnect();
    connection_->clearEvents();  // the previous driver's
    eventsSeen_ = 0;
    const host::Creation created = host::createByProgId(driver.progId);
    if (FAILED(created.result)) {
        failure = L"не создан объект " + std::wstring(driver.progId) + L" (" + created.failedStep + L" " +
                  host::formatHResult(created.result) + L"): библиотека не зарегистрирована? Запустите install.cmd";
        return false;
    }
    object_ = created.object;
    object_->QueryInterface(addin::IID_IComponentInit, reinterpret_cast<void**>(&init_));
    object_->QueryInterface(addin::IID_ILanguageExtension, reinterpret_cast<void**>(&lang_));
    if (FAILED(object_->QueryInterface(addin::IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages_))))
        pages_ = nullptr;
    if (!init_ || !lang_) {
        failure = L"объект " + std::wstring(driver.progId) + L" не внешняя компонента (нет IComponentInit или ILanguageExtension)";
        disconnect();
        return false;
    }
    const HRESULT hr = init_->InitComponent(connection_->dispatch());
    if (FAILED(hr)) {
        failure = L"InitComponent ответил " + host::formatHResult(hr);
        disconnect();
        return false;
    }
    driver_ = &driver;
    return true;
}

void DriverSession::disconnect() {
    if (init_ && driver_) init_->ShutdownComponent();
    releaseInto(pages_);
    releaseInto(init_);
    releaseInto(object_);
    releaseInto(lang_);  // the host's last reference
    driver_ = nullptr;
}

std::wstring DriverSession::memberName(long index, bool property, long alias) {
    BSTR name = nullptr;
    const HRESULT hr = property ? lang_->GetPropertyName(index, alias, &name) : lang_->GetMethodName(index, alias, &name);
    std::wstring text = hr == S_OK && name ? std::wstring(name, SysStringLen(name)) : std::wstring();
    SysFreeString(name);
    return text;
}

std::vector<PropertyRow> DriverSession::properties() {
    std::vector<PropertyRow> rows;
    long count = 0;
    if (!lang_ || FAILED(lang_->GetPropertyCount(&count))) return rows;
    for (long i = 0; i < count && i < 1000; ++i) {
        PropertyRow row;
        row.index = i;
        row.english = memberName(i, true, 0);
        row.russian = memberName(i, true, 1);
        long flag = 0;
        row.readable = SUCCEEDED(lang_->IsPropertyReadable(i, &flag)) && flag;
        flag = 0;
        row.writable = SUCCEEDED(lang_->IsPropertyWritable(i, &flag)) && flag;
        if (row.readable) row.read = lang_->GetPropertyValue(i, row.value.get());
        rows.push_back(row);
    }
    return rows;
}

std::vector<MethodRow> DriverSession::methods() {
    std::vector<MethodRow> rows;
    long count = 0;
    if (!lang_ || FAILED(lang_->GetMethodCount(&count))) return rows;
    for (long i = 0; i < count && i < 1000; ++i) {
        MethodRow row;
        row.index = i;
        row.english = memberName(i, false, 0);
        row.russian = memberName(i, false, 1);
        if (row.russian.empty() && row.english.empty()) continue;  // a member the host cannot name
        long n = 0;
        if (SUCCEEDED(lang_->GetParameterCount(i, &n))) row.parameters = n;
        long ret = 0;
        row.returnsValue = SUCCEEDED(lang_->HasReturnValue(i, &ret)) && ret;
        rows.push_back(row);
    }
    return rows;
}

HRESULT DriverSession::setProperty(long index, const host::Variant& value) {
    if (!lang_) return E_UNEXPECTED;
    host::Variant copy(value);
    return lang_->SetPropertyValue(index, copy.get());
}

CallOutcome DriverSession::call(const MethodRow& method, const std::vector<host::Variant>& arguments) {
    CallOutcome outcome;
    if (!lang_) return outcome;
    host::SafeArrayPtr array = host::makeVariantArray(arguments);
    SAFEARRAY* params = array.get();
    outcome.function = method.returnsValue;
    outcome.result = method.returnsValue ? lang_->CallFunction(method.index, outcome.value.get(), &params)
                                         : lang_->CallProcedure(method.index, &params);
    if (params != array.get()) {
        // The driver put its own array there: it is ours to free now.
        array.release();
        array.reset(params);
    }
    return outcome;
}

long DriverSession::findMethod(const std::wstring& name) {
    if (!lang_) return -1;
    const host::Bstr text(name);
    long index = -1;
    return lang_->LookupMethod(text.get(), &index) == S_OK ? index : -1;
}

HRESULT DriverSession::callWithoutArguments(long index, host::Variant& result) {
    host::SafeArrayPtr none = host::makeVariantArray({});
    SAFEARRAY* params = none.get();
    const HRESULT hr = lang_->CallFunction(index, result.get(), &params);
    if (params != none.get()) {
        none.release();
        none.reset(params);
    }
    return hr;
}

LastError DriverSession::lastError() {
    LastError error;
    if (!lang_ || !driver_) return error;
    const ErrorMembers& members = driver_->error;
    host::Variant code, text;
    if (members.kind == ErrorMembers::Kind::Functions) {
        const long codeIndex = findMethod(members.code), textIndex = findMethod(members.text);
        if (codeIndex < 0 || textIndex < 0) return error;
        if (FAILED(callWithoutArguments(codeIndex, code)) || FAILED(callWithoutArguments(textIndex, text))) return error;
    } else {
        long codeIndex = -1, textIndex = -1;
        const host::Bstr codeName(members.code), textName(members.text);
        if (lang_->LookupProperty(codeName.get(), &codeIndex) != S_OK ||
            lang_->LookupProperty(textName.get(), &textIndex) != S_OK)
            return error;
        if (FAILED(lang_->GetPropertyValue(codeIndex, code.get())) ||
            FAILED(lang_->GetPropertyValue(textIndex, text.get())))
            return error;
    }
    bool ok = false;
    error.code = numberOf(*code.get(), ok);
    if (!ok) return error;
    error.known = true;
    if (text.type() == VT_BSTR && V_BSTR(text.get()))
        error.text.assign(V_BSTR(text.get()), SysStringLen(V_BSTR(text.get())));
    return error;
}

HRESULT DriverSession::openSettings(HWND owner) {
    if (!pages_) return E_NOINTERFACE;
    CAUUID uuids = {0, nullptr};
    HRESULT hr = pages_->GetPages(&uuids);
    if (FAILED(hr)) return hr;
    if (uuids.cElems == 0 || !uuids.pElems) {
        CoTaskMemFree(uuids.pElems);
        return E_NOINTERFACE;
    }
    std::wstring caption = driver_ ? driver_->name : L"";
    BSTR name = nullptr;
    if (SUCCEEDED(lang_->GetExtensionName(&name)) && name && *name) caption = name;
    SysFreeString(name);
    hr = host::showPropertyFrame(owner, caption, object_, uuids, 0, host::FrameClose::Cancel).result;
    CoTaskMemFree(uuids.pElems);
    return hr;
}

std::vector<host::EventRecord> DriverSession::takeEvents() {
    // Never cleared while connected, so an event posted meanwhile is not lost.
    const std::vector<host::EventRecord> all = connection_->events();
    std::vector<host::EventRecord> fresh;
    for (size_t i = eventsSeen_; i < all.size(); ++i) fresh.push_back(all[i]);
    eventsSeen_ = all.size();
    return fresh;
}

}  // namespace zvtest
