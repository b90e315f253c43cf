// Reading a command's words: member references, numbers, texts and values.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/host/lib/Variant.h"

namespace host {

// A command that cannot run as written; the runner prints it and goes on.
struct ScriptError {
    std::wstring message;
};

// A property or method: `#3` or `3` is an index, `null` is a null BSTR name,
// a quoted word or any other word is a name.
struct MemberRef {
    bool byIndex = false;
    long index = -1;
    bool nullName = false;
    std::wstring name;
};

class Arguments {
public:
    Arguments(std::wstring command, std::vector<std::wstring> words)
        : command_(std::move(command)), words_(std::move(words)) {}

    size_t size() const { return words_.size(); }
    const std::wstring& word(size_t i) const;
    // Exactly min..max words, otherwise a usage error naming the syntax.
    void expect(size_t min, size_t max, const wchar_t* usage) const;

    MemberRef member(size_t i) const;
    long number(size_t i, const wchar_t* what) const;
    // A quoted word decoded, or a bare word as written.
    std::wstring text(size_t i) const;
    Variant value(size_t i, IDispatch* someObject) const;

private:
    std::wstring command_;
    std::vector<std::wstring> words_;
};

// Which parameter array a call passes: the script's values, a pointer to a
// null array (`nullarray`), or a null SAFEARRAY** (`nullptr`).
enum class ArrayMode { Values, NullArray, NullPointer };
ArrayMode arrayMode(const Arguments& a, size_t first);

// A member as the script wrote it, for messages: `#3`, `"Имя"`, `null`.
std::wstring describe(const MemberRef& ref);

}  // namespace host
