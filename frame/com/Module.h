// Library-wide state of the COM server: the module handle and the count of
// live objects and locks that DllCanUnloadNow looks at.
#pragma once

#include <windows.h>

namespace frame::com {

HMODULE moduleHandle();
void objectCreated();
void objectDestroyed();
void serverLocked(bool lock);
bool serverInUse();

}  // namespace frame::com
