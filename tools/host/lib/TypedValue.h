// Values written as one word, used by the script and the profile file:
//   i4:5  i2:-3  i1:  ui1:  ui2:  ui4:  i8:  ui8:  int:  uint:
//   r8:1.5  r4:0.5  (also r8:nan r8:inf r8:-inf)   cy:1.25   date:2024-01-31T12:00:00
//   str:"text with \"escapes\""  str:word  str:null (a null BSTR)   "text" (same as str:)
//   bool:1  bool:0  bool:true  bool:false          error:0x80020004
//   empty  null  nan  inf  -inf                     5 (VT_I4)  1.5 (VT_R8)
//   disp (the given object)  disp:null              array  array:3 (VT_ARRAY|VT_VARIANT of empties)
#pragma once

#include <string>

#include "tools/host/lib/Variant.h"

namespace host {

// someObject is what `disp` stands for; without one `disp` is an error.
bool parseTypedValue(const std::wstring& word, Variant& out, std::wstring& error, IDispatch* someObject = nullptr);

// The inverse for the types that can be written down (no objects, arrays or
// references); returns false for the others.
bool formatTypedValue(const VARIANT& value, std::wstring& out);

}  // namespace host
