/*
 * Carries text and values across the COM boundary: BSTRs to and from strings, a Value into a
 * VARIANT, and a VARIANT into an integer, real or text. The three readers share one conversion
 * step that works on a VARIANT of its own, so the host's stays unchanged and a failure leaves the
 * out value alone.
 */
#include "frame/com/ComText.h"

#include <cmath>

#include "common/Cp1251.h"

namespace frame::com {

std::u16string fromBstr(BSTR text) {
    if (!text) return {};
    // The length comes from the BSTR itself, so zero characters inside the text are kept.
    return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

BSTR toBstr(const std::u16string& text) {
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

BSTR cp1251ToBstr(const std::string& text) { return toBstr(text::fromCp1251(text)); }

void packValue(const Value& value, VARIANT* out) {
    if (!out) return;
    // Frees what the VARIANT held, so it must be an initialized one, and leaves it VT_EMPTY, which
    // is already the answer for Kind::Empty.
    VariantClear(out);
    switch (value.kind) {
    case Value::Kind::Empty:
        break;
    case Value::Kind::Integer:
        V_VT(out) = VT_I4;
        V_I4(out) = value.integer;
        break;
    case Value::Kind::Real:
        V_VT(out) = VT_R8;
        V_R8(out) = value.real;
        break;
    case Value::Kind::Text:
        V_VT(out) = VT_BSTR;
        // The new BSTR belongs to the VARIANT and is freed when that is cleared.
        V_BSTR(out) = cp1251ToBstr(value.text);
        break;
    }
}

namespace {

// A NaN has no integer value; Windows refuses it with an overflow, and so do
// we on every OLE implementation (Wine's gives INT_MAX).
bool isNaNReal(const VARIANT& in) {
    const VARTYPE t = V_VT(&in);
    if (t == VT_R8) return std::isnan(V_R8(&in));
    if (t == VT_R4) return std::isnan(V_R4(&in));
    // A by-reference VARIANT may carry a null pointer, so it is tested before the value is read.
    if (t == (VT_R8 | VT_BYREF)) return V_R8REF(&in) && std::isnan(*V_R8REF(&in));
    if (t == (VT_R4 | VT_BYREF)) return V_R4REF(&in) && std::isnan(*V_R4REF(&in));
    return false;
}

bool convert(const VARIANT& in, VARTYPE type, VARIANT& out) {
    VariantInit(&out);
    if (type == VT_I4 && isNaNReal(in)) return false;
    return SUCCEEDED(VariantChangeType(&out, const_cast<VARIANT*>(&in), 0, type));
}

}  // namespace

bool variantToInteger(const VARIANT& in, int32_t& out) {
    VARIANT v;
    if (!convert(in, VT_I4, v)) return false;
    out = V_I4(&v);
    return true;
}

bool variantToReal(const VARIANT& in, double& out) {
    VARIANT v;
    if (!convert(in, VT_R8, v)) return false;
    out = V_R8(&v);
    return true;
}

bool variantToText(const VARIANT& in, std::string& out) {
    VARIANT v;
    if (!convert(in, VT_BSTR, v)) return false;
    out = text::toCp1251(fromBstr(V_BSTR(&v)));
    // The converted BSTR is freed once copied; the integer and real readers have no such step
    // because their results own no memory.
    VariantClear(&v);
    return true;
}

}  // namespace frame::com
