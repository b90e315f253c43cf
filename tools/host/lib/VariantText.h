// VARIANT as one line of text, type first: `VT_I4 5`, `VT_R8 1.5`,
// `VT_BSTR "text"`, `VT_BSTR null`, `VT_BOOL true`, `VT_EMPTY`,
// `VT_ARRAY|VT_VARIANT [2] {VT_I4 1, VT_EMPTY}`, `VT_BYREF|VT_I4 5`.
#pragma once

#include <string>

#include <windows.h>
#include <oaidl.h>

namespace host {

std::wstring formatVariant(const VARIANT& value);
// `VT_I4`, `VT_ARRAY|VT_VARIANT`, `VT_0x0042` for a type without a name.
std::wstring formatVarType(VARTYPE type);
// A BSTR as a quoted string (using its length, so embedded NULs show), or `null`.
std::wstring formatBstr(BSTR text);

}  // namespace host
