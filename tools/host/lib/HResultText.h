// HRESULT as text: the name of a well-known code, otherwise 0x%08X.
#pragma once

#include <string>

#include <windows.h>

namespace host {

std::wstring formatHResult(HRESULT hr);

}  // namespace host
