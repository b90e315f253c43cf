#include "tools/zvtest/ValueInput.h"

#include "tools/host/lib/TypedValue.h"
#include "tools/host/lib/VariantText.h"
#include "tools/host/script/Tokenizer.h"

namespace zvtest {
namespace {

std::wstring trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) return {};
    const size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool typedWord(const std::wstring& word, host::Variant& out) {
    std::wstring error;
    // `disp` and arrays need an object or mean nothing to a user: text then.
    return host::parseTypedValue(word, out, error, nullptr) && out.type() != VT_DISPATCH &&
           (out.type() & VT_ARRAY) == 0;
}

}  // namespace

host::Variant parseValue(const std::wstring& text) {
    const std::wstring word = trimmed(text);
    host::Variant value;
    if (!word.empty() && typedWord(word, value)) return value;
    return host::Variant::text(word);
}

bool parseArguments(const std::wstring& text, std::vector<host::Variant>& out, std::wstring& error) {
    out.clear();
    std::vector<std::wstring> words;
    if (!host::splitWords(text, words, error)) {
        error = L"нет закрывающей кавычки";  // the only thing the splitter refuses
        return false;
    }
    for (const std::wstring& word : words) {
        host::Variant value;
        out.push_back(typedWord(word, value) ? value : host::Variant::text(word));
    }
    return true;
}

std::wstring valueText(const VARIANT& value) {
    if (V_VT(&value) == VT_BSTR)
        return V_BSTR(&value) ? std::wstring(V_BSTR(&value), SysStringLen(V_BSTR(&value))) : std::wstring();
    if (V_VT(&value) == VT_EMPTY) return {};
    const std::wstring full = host::formatVariant(value);  // "VT_I4 5"
    const size_t blank = full.find(L' ');
    const bool plain = V_VT(&value) == VT_I4 || V_VT(&value) == VT_R8 || V_VT(&value) == VT_BOOL ||
                       V_VT(&value) == VT_I2 || V_VT(&value) == VT_R4 || V_VT(&value) == VT_CY ||
                       V_VT(&value) == VT_DATE || V_VT(&value) == VT_UI1 || V_VT(&value) == VT_UI4;
    return plain && blank != std::wstring::npos ? full.substr(blank + 1) : full;
}

}  // namespace zvtest
