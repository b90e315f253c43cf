/*
 * Carries settings and events between portable components and the host. Keys, values and event
 * texts are turned into wide strings, VARIANTs and BSTRs for one host call and freed after it, and
 * the HRESULT becomes a bool.
 */
#include "frame/com/HostAdapters.h"

#include "common/Cp1251.h"
#include "frame/com/ComText.h"

namespace frame::com {
namespace {

std::wstring wideKey(const std::string& key) {
    // Copies unit by unit, which is exact because wchar_t is 16 bits on Windows.
    const std::u16string k = text::fromCp1251(key);
    return std::wstring(k.begin(), k.end());
}

}  // namespace

bool ProfileAdapter::read(const std::string& key, Value& value) {
    if (!profile_) return false;
    VARIANT v;
    VariantInit(&v);
    // The current value goes in with its type. The reply is converted back to that same kind, so
    // the caller must set value.kind before reading.
    packValue(value, &v);
    const std::wstring k = wideKey(key);
    const HRESULT hr = profile_->Read(k.c_str(), &v, nullptr);
    bool ok = SUCCEEDED(hr);
    if (ok) {
        switch (value.kind) {
        case Value::Kind::Integer: ok = variantToInteger(v, value.integer); break;
        case Value::Kind::Real: ok = variantToReal(v, value.real); break;
        case Value::Kind::Text: ok = variantToText(v, value.text); break;
        case Value::Kind::Empty: break;
        }
    }
    VariantClear(&v);
    return ok;
}

bool ProfileAdapter::write(const std::string& key, const Value& value) {
    if (!profile_) return false;
    VARIANT v;
    VariantInit(&v);
    packValue(value, &v);
    const std::wstring k = wideKey(key);
    const HRESULT hr = profile_->Write(k.c_str(), &v);
    VariantClear(&v);
    return SUCCEEDED(hr);
}

bool EventSinkAdapter::post(const std::string& source, const std::string& name, const std::string& data) {
    if (!events_) return false;
    const Bstr s(cp1251ToBstr(source)), n(cp1251ToBstr(name)), d(cp1251ToBstr(data));
    return SUCCEEDED(events_->PostExternalEvent(s.get(), n.get(), d.get()));
}

}  // namespace frame::com
