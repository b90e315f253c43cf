#include "frame/com/ResourceNames.h"

namespace frame::com {

NameTable loadNameTable(HMODULE module, UINT first, int count) {
    std::vector<std::u16string> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const wchar_t* text = nullptr;
        // A zero buffer size asks for a pointer to the resource itself.
        const int length = LoadStringW(module, first + i, reinterpret_cast<LPWSTR>(&text), 0);
        if (length > 0 && text)
            entries.emplace_back(reinterpret_cast<const char16_t*>(text), length);
        else
            entries.emplace_back();
    }
    return NameTable(std::move(entries));
}

}  // namespace frame::com
