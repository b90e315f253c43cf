/*
 * Describes a VARIANT as its type followed by its value. formatVariant() looks at the flags first
 * and then sends arrays to formatArray() and plain or referenced values to formatValue(), which
 * reads them through a pointer to their storage. formatArray() calls formatVariant() again for
 * elements that are VARIANTs, so nested values come out in the same notation.
 */
#include "tools/host/lib/VariantText.h"

#include <cstdio>

#include <oleauto.h>

#include "tools/host/lib/HResultText.h"
#include "tools/host/lib/NumberText.h"
#include "tools/host/lib/QuotedText.h"

namespace host {
namespace {

// Limits how many elements formatArray() lists, so that a large array still makes a readable line.
constexpr long kShownElements = 16;

struct TypeName {
    VARTYPE type;
    const wchar_t* name;
};

const TypeName kTypeNames[] = {
    {VT_EMPTY, L"VT_EMPTY"},       {VT_NULL, L"VT_NULL"},     {VT_I2, L"VT_I2"},       {VT_I4, L"VT_I4"},
    {VT_R4, L"VT_R4"},             {VT_R8, L"VT_R8"},         {VT_CY, L"VT_CY"},       {VT_DATE, L"VT_DATE"},
    {VT_BSTR, L"VT_BSTR"},         {VT_DISPATCH, L"VT_DISPATCH"}, {VT_ERROR, L"VT_ERROR"}, {VT_BOOL, L"VT_BOOL"},
    {VT_VARIANT, L"VT_VARIANT"},   {VT_UNKNOWN, L"VT_UNKNOWN"}, {VT_DECIMAL, L"VT_DECIMAL"}, {VT_I1, L"VT_I1"},
    {VT_UI1, L"VT_UI1"},           {VT_UI2, L"VT_UI2"},       {VT_UI4, L"VT_UI4"},     {VT_I8, L"VT_I8"},
    {VT_UI8, L"VT_UI8"},           {VT_INT, L"VT_INT"},       {VT_UINT, L"VT_UINT"},   {VT_VOID, L"VT_VOID"},
    {VT_HRESULT, L"VT_HRESULT"},   {VT_LPSTR, L"VT_LPSTR"},   {VT_LPWSTR, L"VT_LPWSTR"}, {VT_RECORD, L"VT_RECORD"},
};

// Expects a type without flags. A type not in the table is shown in hex, so 0x42 becomes
// VT_0x0042.
std::wstring baseTypeName(VARTYPE base) {
    for (const TypeName& t : kTypeNames)
        if (t.type == base) return t.name;
    wchar_t buffer[16];
    swprintf(buffer, 16, L"VT_0x%04X", base);
    return buffer;
}

std::wstring number(long long v) { return std::to_wstring(v); }
std::wstring unsignedNumber(unsigned long long v) { return std::to_wstring(v); }

std::wstring formatBool(VARIANT_BOOL b) {
    if (b == VARIANT_TRUE) return L"true";
    if (b == VARIANT_FALSE) return L"false";
    // A VARIANT_BOOL should be -1 or 0. Another value is shown as its number, so a component that
    // stores 1 can be told from one that stores VARIANT_TRUE.
    return number(b);
}

std::wstring formatDecimal(const DECIMAL& d) {
    BSTR text = nullptr;
    // The invariant locale gives a decimal point whatever the user's regional settings are. The
    // BSTR is ours to free after copying.
    if (FAILED(VarBstrFromDec(const_cast<DECIMAL*>(&d), LOCALE_INVARIANT, 0, &text))) return L"?";
    std::wstring out(text, SysStringLen(text));
    SysFreeString(text);
    return out;
}

// Tells just whether the pointer is set; no method of the object is called.
std::wstring formatObject(IUnknown* object) { return object ? L"object" : L"null"; }

// Takes the full type but drops its flags, so for a reference formatVariant() writes VT_BYREF| in
// front itself. The element counts are shown for each dimension, and the contents just for
// one-dimensional arrays of VARIANT.
std::wstring formatArray(VARTYPE type, SAFEARRAY* array) {
    std::wstring out = L"VT_ARRAY|" + baseTypeName(type & VT_TYPEMASK);
    if (!array) return out + L" null";
    const UINT dims = SafeArrayGetDim(array);
    out += L" [";
    long total = 1;
    for (UINT d = 1; d <= dims; ++d) {
        long lower = 0, upper = -1;
        SafeArrayGetLBound(array, d, &lower);
        SafeArrayGetUBound(array, d, &upper);
        // Bounds are inclusive. Dimensions 0..1 and 1..3 give counts 2 and 3, shown as [2x3 from
        // 1]; a lower bound of 0 is left out.
        const long count = upper - lower + 1;
        total *= count;
        if (d > 1) out += L"x";
        out += number(count);
        if (lower != 0) out += L" from " + number(lower);
    }
    out += L"]";
    VARTYPE elementType = VT_EMPTY;
    if (dims != 1 || FAILED(SafeArrayGetVartype(array, &elementType)) || elementType != VT_VARIANT) return out;
    long lower = 0;
    SafeArrayGetLBound(array, 1, &lower);
    out += L" {";
    for (long i = 0; i < total && i < kShownElements; ++i) {
        // i counts from 0, while SafeArrayPtrOfIndex wants the index in the array's own bounds.
        long index = lower + i;
        void* element = nullptr;
        if (i > 0) out += L", ";
        if (SUCCEEDED(SafeArrayPtrOfIndex(array, &index, &element))) {
            out += formatVariant(*static_cast<const VARIANT*>(element));
        } else {
            out += L"?";
        }
    }
    // An array of 20 elements lists 16 and then this mark; the count in brackets is still the full
    // 20.
    if (total > kShownElements) out += L", ...";
    out += L"}";
    return out;
}

// The value part for a non-array, non-reference type read through a pointer
// to its storage.
std::wstring formatValue(VARTYPE base, const void* p) {
    // Each cast must match the storage size of its type, since p may point to a caller's variable
    // of just that size. Types that have no case give an empty text, and then only the type name
    // is shown.
    switch (base) {
    case VT_EMPTY:
    case VT_NULL: return L"";
    case VT_I1: return number(*static_cast<const signed char*>(p));
    case VT_UI1: return unsignedNumber(*static_cast<const unsigned char*>(p));
    case VT_I2: return number(*static_cast<const SHORT*>(p));
    case VT_UI2: return unsignedNumber(*static_cast<const USHORT*>(p));
    case VT_I4: return number(*static_cast<const LONG*>(p));
    case VT_UI4: return unsignedNumber(*static_cast<const ULONG*>(p));
    case VT_INT: return number(*static_cast<const INT*>(p));
    case VT_UINT: return unsignedNumber(*static_cast<const UINT*>(p));
    case VT_I8: return number(*static_cast<const LONGLONG*>(p));
    case VT_UI8: return unsignedNumber(*static_cast<const ULONGLONG*>(p));
    case VT_R4: return formatFloat(*static_cast<const FLOAT*>(p));
    case VT_R8: return formatReal(*static_cast<const DOUBLE*>(p));
    case VT_CY: return formatCurrency(static_cast<const CY*>(p)->int64);
    case VT_DATE: return formatDate(*static_cast<const DATE*>(p));
    case VT_BSTR: return formatBstr(*static_cast<const BSTR*>(p));
    case VT_BOOL: return formatBool(*static_cast<const VARIANT_BOOL*>(p));
    case VT_ERROR: return formatHResult(*static_cast<const SCODE*>(p));
    case VT_DECIMAL: return formatDecimal(*static_cast<const DECIMAL*>(p));
    case VT_DISPATCH:
    case VT_UNKNOWN: return formatObject(*static_cast<IUnknown* const*>(p));
    default: return L"";
    }
}

}  // namespace

std::wstring formatBstr(BSTR text) {
    if (!text) return L"null";
    // Quoting makes an empty string appear as "" and so differ from null.
    return quote(text, SysStringLen(text));
}

// Flags are written in a fixed order before the base type: 0x4003 gives VT_BYREF|VT_I4 and 0x200C
// gives VT_ARRAY|VT_VARIANT.
std::wstring formatVarType(VARTYPE type) {
    std::wstring out;
    if (type & VT_BYREF) out += L"VT_BYREF|";
    if (type & VT_ARRAY) out += L"VT_ARRAY|";
    if (type & VT_VECTOR) out += L"VT_VECTOR|";
    return out + baseTypeName(type & VT_TYPEMASK);
}

std::wstring formatVariant(const VARIANT& value) {
    const VARTYPE type = V_VT(&value);
    const VARTYPE base = type & VT_TYPEMASK;
    // For a vector just the type is shown; this test comes first so that its content is not read
    // as a plain value.
    if (type & VT_VECTOR) return formatVarType(type);
    if (type & VT_BYREF) {
        // The pointer is checked before any of the branches below follows it.
        if (!V_BYREF(&value)) return formatVarType(type) + L" null";
        if (type & VT_ARRAY) return L"VT_BYREF|" + formatArray(type, *V_ARRAYREF(&value));
        // The VARIANT referred to is formatted with its own type, as in VT_BYREF|VT_VARIANT VT_I4
        // 5.
        if (base == VT_VARIANT) return L"VT_BYREF|VT_VARIANT " + formatVariant(*V_VARIANTREF(&value));
        const std::wstring text = formatValue(base, V_BYREF(&value));
        return formatVarType(type) + (text.empty() ? L"" : L" " + text);
    }
    if (type & VT_ARRAY) return formatArray(type, V_ARRAY(&value));
    // A DECIMAL overlays the whole VARIANT instead of sitting in the union with the other values,
    // so the address used below would be wrong for it.
    if (base == VT_DECIMAL) return L"VT_DECIMAL " + formatDecimal(V_DECIMAL(&value));
    // The union members share one address, so the address of the VT_I8 member serves for every
    // type that formatValue() reads.
    const std::wstring text = formatValue(base, &V_I8(&value));
    // The space is added only when there is a value, so VT_EMPTY has no trailing blank.
    return formatVarType(type) + (text.empty() ? L"" : L" " + text);
}

}  // namespace host
