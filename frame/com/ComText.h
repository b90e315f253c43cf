// Texts and values across the COM boundary: BSTR <-> UTF-16 / code page 1251,
// and component values packed into VARIANTs.
#pragma once

#include <string>

#include <windows.h>
#include <oleauto.h>

#include "frame/Value.h"
#include "platform/win32/UniqueHandle.h"

namespace frame::com {

struct BstrTraits : platform::NullIsEmpty {
    static void close(BSTR s) { SysFreeString(s); }
};
// Owns a BSTR.
using Bstr = platform::UniqueHandle<BSTR, BstrTraits>;

// A null BSTR is the empty string.
std::u16string fromBstr(BSTR text);
BSTR toBstr(const std::u16string& text);
BSTR cp1251ToBstr(const std::string& text);

// Clears `out` and stores the value: VT_I4, VT_R8, VT_BSTR or VT_EMPTY.
void packValue(const Value& value, VARIANT* out);

// Converts with the OLE rules; false when the value does not convert.
bool variantToInteger(const VARIANT& in, int32_t& out);
bool variantToReal(const VARIANT& in, double& out);
bool variantToText(const VARIANT& in, std::string& out);

}  // namespace frame::com
