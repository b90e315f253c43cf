// An owning VARIANT: cleared on destruction, deep-copied on copy.
#pragma once

#include <string>

#include <windows.h>
#include <oaidl.h>

namespace host {

// VariantCopy, except that a null BSTR stays null (Wine's VariantCopy makes
// it an empty string, and a host must hand components exactly what it has).
HRESULT copyVariant(VARIANT* target, const VARIANT* source);

class Variant {
public:
    Variant();
    explicit Variant(const VARIANT& source);  // deep copy
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    static Variant i4(long value);
    static Variant r8(double value);
    static Variant text(const std::wstring& value);
    static Variant nullText();  // VT_BSTR holding a null pointer
    static Variant boolean(bool value);
    static Variant null();
    static Variant currency(long long scaledBy10000);
    static Variant date(double value);
    static Variant error(SCODE code);
    static Variant dispatch(IDispatch* object);  // takes its own reference
    static Variant emptyArray(long elements);    // VT_ARRAY|VT_VARIANT, lower bound 0

    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }
    VARTYPE type() const { return V_VT(&v_); }
    void clear();
    // Hands the content over to the caller, who must VariantClear it.
    VARIANT release();

private:
    VARIANT v_;
};

}  // namespace host
