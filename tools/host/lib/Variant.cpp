/*
 * Keeps one VARIANT per object and frees it exactly once. Copies go through copyVariant(), while
 * moves and release() take the raw bits and reset the source to VT_EMPTY. The factory functions
 * start from an empty Variant and set its type tag together with the matching union member.
 */
#include "tools/host/lib/Variant.h"

#include <utility>

namespace host {

// The target must already be initialized, because its old content is cleared on both paths.
HRESULT copyVariant(VARIANT* target, const VARIANT* source) {
    if (!target || !source) return E_POINTER;
    if (V_VT(source) == VT_BSTR && !V_BSTR(source)) {
        const HRESULT hr = VariantClear(target);
        if (FAILED(hr)) return hr;
        V_VT(target) = VT_BSTR;
        V_BSTR(target) = nullptr;
        return S_OK;
    }
    return VariantCopy(target, const_cast<VARIANT*>(source));
}

Variant::Variant() { VariantInit(&v_); }

Variant::Variant(const VARIANT& source) {
    VariantInit(&v_);
    copyVariant(&v_, &source);
}

Variant::Variant(const Variant& other) : Variant(other.v_) {}

Variant::Variant(Variant&& other) noexcept {
    v_ = other.v_;
    // VariantInit only resets the tag. VariantClear here would free what this object has just
    // taken over.
    VariantInit(&other.v_);
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // The copy is made before the old content is freed, so other may even be an element of an
        // array that this object owns.
        VARIANT copy;
        VariantInit(&copy);
        copyVariant(&copy, &other.v_);
        VariantClear(&v_);
        v_ = copy;
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        VariantClear(&v_);
        v_ = other.v_;
        VariantInit(&other.v_);
    }
    return *this;
}

Variant::~Variant() { VariantClear(&v_); }

void Variant::clear() { VariantClear(&v_); }

VARIANT Variant::release() {
    VARIANT out = v_;
    // Without the reset the destructor would free what the caller now owns.
    VariantInit(&v_);
    return out;
}

Variant Variant::i4(long value) {
    Variant v;
    V_VT(&v.v_) = VT_I4;
    V_I4(&v.v_) = value;
    return v;
}

Variant Variant::r8(double value) {
    Variant v;
    V_VT(&v.v_) = VT_R8;
    V_R8(&v.v_) = value;
    return v;
}

Variant Variant::text(const std::wstring& value) {
    Variant v;
    V_VT(&v.v_) = VT_BSTR;
    // The length is passed along, so embedded NULs are kept.
    V_BSTR(&v.v_) = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    return v;
}

Variant Variant::nullText() {
    Variant v;
    V_VT(&v.v_) = VT_BSTR;
    V_BSTR(&v.v_) = nullptr;
    return v;
}

Variant Variant::boolean(bool value) {
    Variant v;
    V_VT(&v.v_) = VT_BOOL;
    V_BOOL(&v.v_) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::null() {
    Variant v;
    V_VT(&v.v_) = VT_NULL;
    return v;
}

Variant Variant::currency(long long scaledBy10000) {
    Variant v;
    V_VT(&v.v_) = VT_CY;
    // VT_CY counts ten-thousandths: 1.25 is stored as 12500.
    V_CY(&v.v_).int64 = scaledBy10000;
    return v;
}

Variant Variant::date(double value) {
    Variant v;
    V_VT(&v.v_) = VT_DATE;
    V_DATE(&v.v_) = value;
    return v;
}

Variant Variant::error(SCODE code) {
    Variant v;
    V_VT(&v.v_) = VT_ERROR;
    V_ERROR(&v.v_) = code;
    return v;
}

Variant Variant::dispatch(IDispatch* object) {
    Variant v;
    V_VT(&v.v_) = VT_DISPATCH;
    V_DISPATCH(&v.v_) = object;
    // VariantClear releases the pointer later, so the reference has to be taken here.
    if (object) object->AddRef();
    return v;
}

Variant Variant::emptyArray(long elements) {
    Variant v;
    // A negative count is treated as 0. The new elements are VT_EMPTY, and if the array cannot be
    // created the result stays VT_EMPTY too.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements < 0 ? 0 : elements));
    if (array) {
        V_VT(&v.v_) = VT_ARRAY | VT_VARIANT;
        V_ARRAY(&v.v_) = array;
    }
    return v;
}

}  // namespace host
