// The hidden top-level window that plays the host's main frame.
#pragma once

#include <windows.h>

namespace host {

HWND createMainWindow();

}  // namespace host
