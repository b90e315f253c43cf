/*
 * Turns the words of one script command into member references, numbers, texts and variants. The
 * readers fetch their word through word(), so a missing one becomes a ScriptError instead of a
 * read past the end. Wrong input is thrown the same way, and whoever runs the command reports it.
 */
#include "tools/host/script/Arguments.h"

#include "tools/host/lib/NumberText.h"
#include "tools/host/lib/QuotedText.h"
#include "tools/host/lib/TypedValue.h"

namespace host {

const std::wstring& Arguments::word(size_t i) const {
    // Positions count from 0 in the code and from 1 in the message: word(2) of a two-word command
    // reports argument 3.
    if (i >= words_.size()) throw ScriptError{command_ + L": missing argument " + std::to_wstring(i + 1)};
    return words_[i];
}

void Arguments::expect(size_t min, size_t max, const wchar_t* usage) const {
    if (words_.size() < min || words_.size() > max) throw ScriptError{L"usage: " + command_ + L" " + usage};
}

MemberRef Arguments::member(size_t i) const {
    const std::wstring& w = word(i);
    MemberRef ref;
    long long n = 0;
    if (!w.empty() && w[0] == L'#') {
        if (!parseSigned(w.substr(1), n)) throw ScriptError{L"not an index: " + w};
        ref.byIndex = true;
        ref.index = static_cast<long>(n);
    } else if (parseSigned(w, n)) {
        ref.byIndex = true;
        ref.index = static_cast<long>(n);
    } else if (w == L"null") {
        // Only the bare word gets here; "null" in quotes still has its quote marks at this point
        // and becomes a name.
        ref.nullName = true;
    } else {
        ref.name = text(i);
    }
    return ref;
}

long Arguments::number(size_t i, const wchar_t* what) const {
    long long n = 0;
    const std::wstring& w = word(i);
    // These limits are the range of a 32-bit long, as on Windows, so the cast below loses nothing.
    if (!parseSigned(w, n) || n < -2147483647LL - 1 || n > 2147483647LL)
        throw ScriptError{std::wstring(L"not a number for ") + what + L": " + w};
    return static_cast<long>(n);
}

std::wstring Arguments::text(size_t i) const {
    const std::wstring& w = word(i);
    if (w.empty() || w[0] != L'"') return w;
    std::wstring out, error;
    if (!unquoteWhole(w, out, error)) throw ScriptError{error + L": " + w};
    return out;
}

Variant Arguments::value(size_t i, IDispatch* someObject) const {
    Variant v;
    std::wstring error;
    if (!parseTypedValue(word(i), v, error, someObject)) throw ScriptError{error};
    return v;
}

ArrayMode arrayMode(const Arguments& a, size_t first) {
    // The keyword counts only as the sole word from FIRST on. With FIRST 1, two words ending in
    // nullarray select NullArray, while a further word after it makes them all ordinary values.
    if (a.size() == first + 1 && a.word(first) == L"nullarray") return ArrayMode::NullArray;
    if (a.size() == first + 1 && a.word(first) == L"nullptr") return ArrayMode::NullPointer;
    return ArrayMode::Values;
}

std::wstring describe(const MemberRef& ref) {
    if (ref.byIndex) return L"#" + std::to_wstring(ref.index);
    if (ref.nullName) return L"null";
    return quote(ref.name);
}

}  // namespace host
