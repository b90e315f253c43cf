// Commands over ILanguageExtension: listing, lookup, names, flags, property
// values and calls.
#include <climits>

#include "tools/host/lib/Bstr.h"
#include "tools/host/lib/HResultText.h"
#include "tools/host/lib/SafeArrays.h"
#include "tools/host/lib/VariantText.h"
#include "tools/host/script/ScriptRunner.h"

namespace host {
namespace {

// Out-parameters start at this value so that one the component never wrote
// shows as "unset".
constexpr long kUnset = LONG_MIN + 7;

// The marker is -2147483641, so 0 and -1 written by a component still print as numbers. A
// component that wrote exactly the marker would also be shown as "unset".
std::wstring outLong(long v) { return v == kUnset ? L"unset" : std::to_wstring(v); }

// The name a member reference passes: null for the null-name probe.
host::Bstr passedName(const MemberRef& ref) { return ref.nullName ? host::Bstr() : host::Bstr(ref.name); }

// A name from GetPropertyName/GetMethodName, or its HRESULT when that failed.
std::wstring nameAnswer(HRESULT hr, BSTR name) {
    std::wstring text = SUCCEEDED(hr) ? formatBstr(name) : formatHResult(hr);
    // Freed whether or not the call succeeded; SysFreeString accepts null, so a name the component
    // never set is fine. The caller must not use the string afterwards.
    SysFreeString(name);
    return text;
}

// On failure the HRESULT takes the place of the value. A successful call that left the
// out-parameter alone shows as "unset".
std::wstring flagAnswer(HRESULT hr, long value) { return SUCCEEDED(hr) ? outLong(value) : formatHResult(hr); }

}  // namespace

// Commands reach the interface through this check, which turns a missing component into a
// ScriptError for the script line instead of a null dereference.
addin::ILanguageExtension& ScriptRunner::lang() {
    if (!component_.lang) throw ScriptError{L"no ILanguageExtension: create a component first"};
    return *component_.lang;
}

bool ScriptRunner::resolve(const MemberRef& ref, bool property, const wchar_t* command, long& index) {
    if (ref.byIndex) {
        index = ref.index;
        return true;
    }
    const host::Bstr name = passedName(ref);
    index = kUnset;
    const HRESULT hr = property ? lang().LookupProperty(name.get(), &index) : lang().LookupMethod(name.get(), &index);
    if (hr == S_OK && index != kUnset && index >= 0) return true;
    say(std::wstring(command) + L": lookup " + describe(ref) + L" " + formatHResult(hr) + L" " + outLong(index));
    return false;
}

void ScriptRunner::listProperties(const Arguments& a) {
    a.expect(0, 0, L"");
    long count = kUnset;
    const HRESULT hr = lang().GetPropertyCount(&count);
    say(L"props: " + formatHResult(hr) + L" " + outLong(count));
    if (FAILED(hr) || count == kUnset) return;
    // The cap keeps a nonsense count from flooding the transcript, and a negative count runs no
    // iterations. The props line above still shows the count as the component gave it.
    for (long i = 0; i < count && i < 10000; ++i) {
        // Started at null because nameAnswer frees both, including one the component never wrote.
        BSTR english = nullptr, russian = nullptr;
        const HRESULT h0 = lang().GetPropertyName(i, 0, &english);
        const HRESULT h1 = lang().GetPropertyName(i, 1, &russian);
        long r = kUnset, w = kUnset;
        const HRESULT hr_ = lang().IsPropertyReadable(i, &r);
        const HRESULT hw = lang().IsPropertyWritable(i, &w);
        // nameAnswer takes over the two strings, so they must not be freed again here.
        say(L"prop " + std::to_wstring(i) + L": " + nameAnswer(h0, english) + L" " + nameAnswer(h1, russian) +
            L" readable=" + flagAnswer(hr_, r) + L" writable=" + flagAnswer(hw, w));
    }
}

void ScriptRunner::listMethods(const Arguments& a) {
    a.expect(0, 0, L"");
    long count = kUnset;
    const HRESULT hr = lang().GetMethodCount(&count);
    say(L"methods: " + formatHResult(hr) + L" " + outLong(count));
    if (FAILED(hr) || count == kUnset) return;
    // Same cap as in listProperties: at most 10000 methods are listed whatever count was reported.
    for (long i = 0; i < count && i < 10000; ++i) {
        BSTR english = nullptr, russian = nullptr;
        const HRESULT h0 = lang().GetMethodName(i, 0, &english);
        const HRESULT h1 = lang().GetMethodName(i, 1, &russian);
        long params = kUnset, ret = kUnset;
        const HRESULT hp = lang().GetParameterCount(i, &params);
        const HRESULT hv = lang().HasReturnValue(i, &ret);
        say(L"method " + std::to_wstring(i) + L": " + nameAnswer(h0, english) + L" " + nameAnswer(h1, russian) +
            L" params=" + flagAnswer(hp, params) + L" return=" + flagAnswer(hv, ret));
    }
}

void ScriptRunner::findProperty(const Arguments& a) {
    a.expect(1, 1, L"NAME|null");
    const MemberRef ref = a.member(0);
    const host::Bstr name = passedName(ref.byIndex ? MemberRef{false, -1, false, a.word(0)} : ref);
    long index = kUnset;
    const HRESULT hr = lang().LookupProperty(name.get(), &index);
    say(L"find-prop: " + formatHResult(hr) + L" " + outLong(index));
}

void ScriptRunner::findMethod(const Arguments& a) {
    a.expect(1, 1, L"NAME|null");
    const MemberRef ref = a.member(0);
    const host::Bstr name = passedName(ref.byIndex ? MemberRef{false, -1, false, a.word(0)} : ref);
    long index = kUnset;
    const HRESULT hr = lang().LookupMethod(name.get(), &index);
    say(L"find-method: " + formatHResult(hr) + L" " + outLong(index));
}

// INDEX and ALIAS go to the component unchecked, so values outside the 0 and 1 used by the
// listings can be tried too.
void ScriptRunner::nameOf(const Arguments& a) {
    a.expect(3, 3, L"prop|method INDEX ALIAS");
    const std::wstring kind = a.word(0);
    if (kind != L"prop" && kind != L"method") throw ScriptError{L"name-of: first word is prop or method"};
    const long index = a.number(1, L"INDEX");
    const long alias = a.number(2, L"ALIAS");
    BSTR name = nullptr;
    const HRESULT hr = kind == L"prop" ? lang().GetPropertyName(index, alias, &name)
                                       : lang().GetMethodName(index, alias, &name);
    // The string is printed even when the call failed, unlike in nameAnswer, so a name left behind
    // next to an error code is visible.
    say(L"name-of: " + formatHResult(hr) + L" " + formatBstr(name));
    SysFreeString(name);
}

// Shared body of readable, writable, params and has-return. The property flag picks both the usage
// text and the kind of lookup, so it has to agree with the method that query points to.
void ScriptRunner::queryLong(const Arguments& a, bool property, const wchar_t* command, LongQuery query) {
    a.expect(1, 1, property ? L"PROP" : L"METHOD");
    long index = 0;
    if (!resolve(a.member(0), property, command, index)) return;
    long value = kUnset;
    // The member pointer names a virtual method, so the call lands in the component's own
    // implementation.
    const HRESULT hr = (lang().*query)(index, &value);
    say(std::wstring(command) + L": " + formatHResult(hr) + L" " + outLong(value));
}

void ScriptRunner::readable(const Arguments& a) {
    queryLong(a, true, L"readable", &addin::ILanguageExtension::IsPropertyReadable);
}

void ScriptRunner::writable(const Arguments& a) {
    queryLong(a, true, L"writable", &addin::ILanguageExtension::IsPropertyWritable);
}

void ScriptRunner::parameterCount(const Arguments& a) {
    queryLong(a, false, L"params", &addin::ILanguageExtension::GetParameterCount);
}

void ScriptRunner::hasReturn(const Arguments& a) {
    queryLong(a, false, L"has-return", &addin::ILanguageExtension::HasReturnValue);
}

void ScriptRunner::parameterDefault(const Arguments& a) {
    a.expect(2, 2, L"METHOD PARAM");
    long index = 0;
    // The lookup runs before PARAM is parsed, so an unknown method is reported even if the
    // parameter number is malformed.
    if (!resolve(a.member(0), false, L"default", index)) return;
    const long param = a.number(1, L"PARAM");
    Variant value;
    const HRESULT hr = lang().GetParameterDefault(index, param, value.get());
    say(L"default: " + formatHResult(hr) + L" " + formatVariant(*value.get()));
}

void ScriptRunner::getProperty(const Arguments& a) {
    a.expect(1, 1, L"PROP");
    long index = 0;
    if (!resolve(a.member(0), true, L"get", index)) return;
    Variant value;
    const HRESULT hr = lang().GetPropertyValue(index, value.get());
    say(L"get: " + formatHResult(hr) + L" " + formatVariant(*value.get()));
}

void ScriptRunner::setProperty(const Arguments& a) {
    a.expect(2, 2, L"PROP VALUE|nullptr");
    long index = 0;
    const MemberRef ref = a.member(0);
    // The bare word nullptr passes a null VARIANT pointer, which is different from passing a
    // VARIANT that is empty.
    const bool nullValue = a.word(1) == L"nullptr";
    // Parsed before the lookup, so a malformed value throws before the component is called.
    Variant value = nullValue ? Variant() : a.value(1, someObject_);
    if (!resolve(ref, true, L"set", index)) return;
    // The component gets a pointer to this very VARIANT and could change it. Comparing the
    // formatted text from before and after the call reveals that, as far as formatVariant shows
    // the difference.
    const std::wstring before = formatVariant(*value.get());
    const HRESULT hr = lang().SetPropertyValue(index, nullValue ? nullptr : value.get());
    say(L"set: " + formatHResult(hr));
    const std::wstring after = formatVariant(*value.get());
    if (!nullValue && after != before) say(L"value: " + before + L" -> " + after);
}

void ScriptRunner::procedure(const Arguments& a) { call(a, false); }
void ScriptRunner::function(const Arguments& a) { call(a, true); }

// Parses the values, resolves the method, builds the parameter array, calls, then reports each
// argument whose text changed. Parsing comes first so that a bad value stops the line before the
// component sees anything.
void ScriptRunner::call(const Arguments& a, bool isFunction) {
    const wchar_t* command = isFunction ? L"func" : L"proc";
    if (a.size() < 1) throw ScriptError{std::wstring(L"usage: ") + command + L" METHOD [VALUE...|nullarray|nullptr]"};
    const ArrayMode mode = arrayMode(a, 1);
    std::vector<Variant> values;
    if (mode == ArrayMode::Values)
        for (size_t i = 1; i < a.size(); ++i) values.push_back(a.value(i, someObject_));
    long index = 0;
    if (!resolve(a.member(0), false, command, index)) return;

    std::vector<std::wstring> before;
    // Taken as text before the call, because the comparison at the end is made between formatted
    // values.
    for (const Variant& v : values) before.push_back(formatVariant(*v.get()));
    SafeArrayPtr owned = mode == ArrayMode::Values ? makeVariantArray(values) : nullptr;
    if (mode == ArrayMode::Values && !owned) throw ScriptError{L"cannot make the parameter array"};
    // A separate copy of the pointer: the component may overwrite this one, and comparing it with
    // owned shows that it did.
    SAFEARRAY* array = owned.get();
    // The component sees one of three shapes: a pointer to a filled array, a pointer to a null
    // SAFEARRAY pointer, or, for NullPointer, no pointer at all.
    SAFEARRAY** arrayPointer = mode == ArrayMode::NullPointer ? nullptr : &array;

    Variant result;
    const HRESULT hr = isFunction ? lang().CallFunction(index, result.get(), arrayPointer)
                                  : lang().CallProcedure(index, arrayPointer);
    say(std::wstring(command) + L": " + formatHResult(hr) + (isFunction ? L" " + formatVariant(*result.get()) : L""));

    if (array != owned.get()) {
        // The component put its own array there: ours now; the one we passed
        // is not (it may have been destroyed).
        owned.release();
        // The new pointer may also be null, if the component cleared it; the check below then ends
        // the command.
        owned.reset(array);
        say(L"args: array replaced");
        // The old values do not belong to the new array. With the list empty, the size message is
        // skipped and each element prints without an arrow.
        before.clear();
    }
    if (!owned) return;
    std::vector<Variant> after;
    const HRESULT read = readVariantArray(owned.get(), after);
    if (FAILED(read)) {
        say(L"args: unreadable " + formatHResult(read));
        return;
    }
    if (after.size() != before.size() && !before.empty())
        say(L"args: " + std::to_wstring(before.size()) + L" -> " + std::to_wstring(after.size()) + L" elements");
    // Unchanged arguments stay silent: if 1 and 2 were passed and the second came back as 5, only
    // arg 1 is printed. Elements beyond the old count print their new value alone.
    for (size_t i = 0; i < after.size(); ++i) {
        const std::wstring now = formatVariant(*after[i].get());
        if (i < before.size() && before[i] == now) continue;
        say(L"arg " + std::to_wstring(i) + L": " + (i < before.size() ? before[i] + L" -> " : L"") + now);
    }
}

}  // namespace host
