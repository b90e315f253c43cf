// Live objects of the probe DLL, for DllCanUnloadNow.
#pragma once

namespace probe {

void objectCreated();
void objectDestroyed();

}  // namespace probe
