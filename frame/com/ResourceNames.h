// Name tables read from the library's string resources.
#pragma once

#include <windows.h>

#include "frame/NameTable.h"

namespace frame::com {

// Entries first..first+count-1; a missing resource reads as the empty text.
NameTable loadNameTable(HMODULE module, UINT first, int count);

}  // namespace frame::com
