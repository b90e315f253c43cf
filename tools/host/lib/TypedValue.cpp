/*
 * Translates between one-word text and a typed VARIANT. parseTypedValue() tries the fixed words
 * first, then quoted text, then a type prefix before the first colon, and last a bare number;
 * prefixed words go on to parsePrefixed(), which picks the parser for the type. formatTypedValue()
 * goes the other way and puts a prefix on nearly everything, so the type survives a round trip. A
 * failed parse fills in the error and leaves the output as it was.
 */
#include "tools/host/lib/TypedValue.h"

#include <cmath>
#include <limits>

#include "tools/host/lib/NumberText.h"
#include "tools/host/lib/QuotedText.h"

namespace host {
namespace {

struct IntegerType {
    const wchar_t* prefix;
    VARTYPE type;
    long long low;
    unsigned long long high;
};

// The prefixes handled by parseInteger(), with their inclusive ranges. A negative low marks a
// signed type and decides which number parser and which of the two 64-bit values are used.
const IntegerType kIntegers[] = {
    {L"i1", VT_I1, -128, 127},
    {L"i2", VT_I2, -32768, 32767},
    {L"i4", VT_I4, -2147483647LL - 1, 2147483647ULL},
    {L"int", VT_INT, -2147483647LL - 1, 2147483647ULL},
    {L"i8", VT_I8, std::numeric_limits<long long>::min(), static_cast<unsigned long long>(std::numeric_limits<long long>::max())},
    {L"ui1", VT_UI1, 0, 255},
    {L"ui2", VT_UI2, 0, 65535},
    {L"ui4", VT_UI4, 0, 4294967295ULL},
    {L"uint", VT_UINT, 0, 4294967295ULL},
    {L"ui8", VT_UI8, 0, std::numeric_limits<unsigned long long>::max()},
};

// Signed types take their value from s, unsigned ones from u. The casts lose nothing because
// parseInteger() has checked the range. The VARIANT must own nothing by now, since its type tag is
// simply overwritten.
void storeInteger(VARIANT& v, VARTYPE type, long long s, unsigned long long u) {
    V_VT(&v) = type;
    switch (type) {
    case VT_I1: V_I1(&v) = static_cast<CHAR>(s); break;
    case VT_I2: V_I2(&v) = static_cast<SHORT>(s); break;
    case VT_I4: V_I4(&v) = static_cast<LONG>(s); break;
    case VT_INT: V_INT(&v) = static_cast<INT>(s); break;
    case VT_I8: V_I8(&v) = s; break;
    case VT_UI1: V_UI1(&v) = static_cast<BYTE>(u); break;
    case VT_UI2: V_UI2(&v) = static_cast<USHORT>(u); break;
    case VT_UI4: V_UI4(&v) = static_cast<ULONG>(u); break;
    case VT_UINT: V_UINT(&v) = static_cast<UINT>(u); break;
    case VT_UI8: V_UI8(&v) = u; break;
    default: break;
    }
}

bool parseInteger(const IntegerType& t, const std::wstring& text, Variant& out, std::wstring& error) {
    const bool isSigned = t.low < 0;
    long long s = 0;
    unsigned long long u = 0;
    bool ok = false;
    if (isSigned) {
        // The s < 0 test comes before the cast because a negative number turned unsigned would be
        // huge and fail the upper limit. i1:-5 passes; i1:200 is at least -128 but above 127, so
        // it is refused.
        ok = parseSigned(text, s) && s >= t.low && (s < 0 || static_cast<unsigned long long>(s) <= t.high);
    } else {
        ok = parseUnsigned(text, u) && u <= t.high;
    }
    if (!ok) {
        error = std::wstring(L"not a valid ") + t.prefix + L": " + text;
        return false;
    }
    // Frees the old content, such as a BSTR, before the type tag that says how to free it is
    // replaced.
    out.clear();
    storeInteger(*out.get(), t.type, s, u);
    return true;
}

bool parseText(const std::wstring& text, Variant& out, std::wstring& error) {
    // The bare word null means a null BSTR; the four-letter text has to be written str:"null".
    if (text == L"null") {
        out = Variant::nullText();
        return true;
    }
    if (!text.empty() && text[0] == L'"') {
        std::wstring value;
        if (!unquoteWhole(text, value, error)) return false;
        out = Variant::text(value);
        return true;
    }
    // Unquoted text is taken literally, backslashes included: str:a\n is three characters. An
    // empty rest gives an empty string, not a null one.
    out = Variant::text(text);
    return true;
}

bool parseBool(const std::wstring& text, Variant& out, std::wstring& error) {
    // -1 is accepted because it is the numeric value of VARIANT_TRUE.
    if (text == L"1" || text == L"-1" || text == L"true") {
        out = Variant::boolean(true);
    } else if (text == L"0" || text == L"false") {
        out = Variant::boolean(false);
    } else {
        error = L"not a boolean (1, 0, true, false): " + text;
        return false;
    }
    return true;
}

bool parseArray(const std::wstring& text, Variant& out, std::wstring& error) {
    long long n = 0;
    // The cap of 100000 elements keeps a mistyped count from allocating a huge array, and makes
    // the later cast to long lossless.
    if (!parseSigned(text, n) || n < 0 || n > 100000) {
        error = L"not an element count: " + text;
        return false;
    }
    out = Variant::emptyArray(static_cast<long>(n));
    return true;
}

bool parsePrefixed(const std::wstring& prefix, const std::wstring& rest, Variant& out, std::wstring& error,
                   IDispatch* someObject) {
    // Integer prefixes come first; the loop returns on a match, whether or not the number itself
    // is valid.
    for (const IntegerType& t : kIntegers)
        if (prefix == t.prefix) return parseInteger(t, rest, out, error);
    if (prefix == L"r8") {
        double d = 0;
        if (!parseReal(rest, d)) {
            error = L"not an r8 number: " + rest;
            return false;
        }
        out = Variant::r8(d);
        return true;
    }
    if (prefix == L"r4") {
        double d = 0;
        // Infinity and NaN exist in a float, so just finite values are held to its range: r4:1e39
        // is an error instead of turning into infinity.
        if (!parseReal(rest, d) || (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())) {
            error = L"not an r4 number: " + rest;
            return false;
        }
        out.clear();
        V_VT(out.get()) = VT_R4;
        V_R4(out.get()) = static_cast<float>(d);
        return true;
    }
    if (prefix == L"cy") {
        long long scaled = 0;
        if (!parseCurrency(rest, scaled)) {
            error = L"not a currency amount (up to 4 decimals): " + rest;
            return false;
        }
        out = Variant::currency(scaled);
        return true;
    }
    if (prefix == L"date") {
        double d = 0;
        if (!parseDate(rest, d)) {
            error = L"not a date (YYYY-MM-DD, YYYY-MM-DDTHH:MM:SS or a day number): " + rest;
            return false;
        }
        out = Variant::date(d);
        return true;
    }
    if (prefix == L"str") return parseText(rest, out, error);
    if (prefix == L"bool") return parseBool(rest, out, error);
    if (prefix == L"error") {
        unsigned long long code = 0;
        long long negative = 0;
        // An error code may be given as an unsigned 32-bit value, whose bits are kept: 0x80020004
        // is stored as the SCODE -2147352572. The cast goes through unsigned to narrow it first.
        if (parseUnsigned(rest, code) && code <= 0xFFFFFFFFULL) {
            out = Variant::error(static_cast<SCODE>(static_cast<unsigned>(code)));
            return true;
        }
        // The same codes may be written as negative decimals. Non-negative ones were settled
        // above, so what is left is -2147483648 to -1.
        if (parseSigned(rest, negative) && negative >= -2147483647LL - 1 && negative < 0) {
            out = Variant::error(static_cast<SCODE>(negative));
            return true;
        }
        error = L"not an error code: " + rest;
        return false;
    }
    // A typed null object pointer, which needs no someObject. Other text after disp: ends as an
    // unknown value type.
    if (prefix == L"disp" && rest == L"null") {
        out.clear();
        V_VT(out.get()) = VT_DISPATCH;
        V_DISPATCH(out.get()) = nullptr;
        return true;
    }
    if (prefix == L"array") return parseArray(rest, out, error);
    (void)someObject;
    error = L"unknown value type: " + prefix;
    return false;
}

}  // namespace

bool parseTypedValue(const std::wstring& word, Variant& out, std::wstring& error, IDispatch* someObject) {
    if (word == L"empty") {
        out = Variant();
        return true;
    }
    if (word == L"null") {
        out = Variant::null();
        return true;
    }
    if (word == L"nan" || word == L"inf" || word == L"-inf" || word == L"+inf") {
        double d = 0;
        parseReal(word, d);
        out = Variant::r8(d);
        return true;
    }
    // The VARIANT takes its own reference to the object, so the caller keeps the one it has.
    if (word == L"disp") {
        if (!someObject) {
            error = L"no object to pass as disp";
            return false;
        }
        out = Variant::dispatch(someObject);
        return true;
    }
    if (word == L"array") {
        out = Variant::emptyArray(0);
        return true;
    }
    // Must come before the search for a colon, or "a:b" in quotes would be split inside the text.
    if (!word.empty() && word[0] == L'"') return parseText(word, out, error);
    // The first colon ends the prefix and later ones belong to the value, so
    // date:2024-01-31T12:00:00 keeps its time.
    const size_t colon = word.find(L':');
    if (colon != std::wstring::npos && colon > 0) {
        const std::wstring prefix = word.substr(0, colon);
        bool letters = true;
        // A prefix is lower-case letters and digits. Anything else before the colon sends the
        // whole word on to the number parsers; 12:30 counts as prefixed and fails with an unknown
        // type 12.
        for (wchar_t c : prefix) letters = letters && ((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9'));
        if (letters) return parsePrefixed(prefix, word.substr(colon + 1), out, error, someObject);
    }
    long long s = 0;
    if (parseSigned(word, s)) {
        // A whole number too big for VT_I4 is an error, not a quiet switch to another type:
        // 3000000000 has to be written i8:3000000000.
        if (s < -2147483647LL - 1 || s > 2147483647LL) {
            error = L"integer out of the VT_I4 range (write i8:...): " + word;
            return false;
        }
        out = Variant::i4(static_cast<long>(s));
        return true;
    }
    double d = 0;
    if (parseReal(word, d)) {
        out = Variant::r8(d);
        return true;
    }
    error = L"not a value: " + word;
    return false;
}

// The switch compares the full type, flags included, so arrays and references match no case and
// return false with out unchanged.
bool formatTypedValue(const VARIANT& value, std::wstring& out) {
    const VARIANT* v = &value;
    switch (V_VT(v)) {
    case VT_EMPTY: out = L"empty"; return true;
    case VT_NULL: out = L"null"; return true;
    case VT_I1: out = L"i1:" + std::to_wstring(static_cast<int>(V_I1(v))); return true;
    case VT_I2: out = L"i2:" + std::to_wstring(V_I2(v)); return true;
    case VT_I4: out = L"i4:" + std::to_wstring(V_I4(v)); return true;
    case VT_INT: out = L"int:" + std::to_wstring(V_INT(v)); return true;
    case VT_I8: out = L"i8:" + std::to_wstring(V_I8(v)); return true;
    case VT_UI1: out = L"ui1:" + std::to_wstring(V_UI1(v)); return true;
    case VT_UI2: out = L"ui2:" + std::to_wstring(V_UI2(v)); return true;
    case VT_UI4: out = L"ui4:" + std::to_wstring(V_UI4(v)); return true;
    case VT_UINT: out = L"uint:" + std::to_wstring(V_UINT(v)); return true;
    case VT_UI8: out = L"ui8:" + std::to_wstring(V_UI8(v)); return true;
    case VT_R4: out = L"r4:" + formatFloat(V_R4(v)); return true;
    case VT_R8: out = L"r8:" + formatReal(V_R8(v)); return true;
    case VT_CY: out = L"cy:" + formatCurrency(V_CY(v).int64); return true;
    case VT_DATE: out = L"date:" + formatDateWord(V_DATE(v)); return true;
    // Any non-zero value is written as bool:1, which reads back as VARIANT_TRUE.
    case VT_BOOL: out = V_BOOL(v) ? L"bool:1" : L"bool:0"; return true;
    case VT_ERROR: {
        wchar_t buffer[24];
        // Eight hex digits of the unsigned bits, which the error prefix accepts again: -2147352572
        // gives error:0x80020004.
        swprintf(buffer, 24, L"error:0x%08X", static_cast<unsigned>(V_ERROR(v)));
        out = buffer;
        return true;
    }
    case VT_BSTR:
        // The stored BSTR length is used instead of a search for the terminator, so embedded NULs
        // are written as \0. A null pointer and an empty string stay apart as str:null and str:"".
        out = V_BSTR(v) ? L"str:" + quote(V_BSTR(v), SysStringLen(V_BSTR(v))) : L"str:null";
        return true;
    default: return false;
    }
}

}  // namespace host
