// Helpers of the kassin tests under Wine: the COM ports of the simulated
// registers (from the environment) and the link on the Win32 platform with
// its message boxes recorded, so that no box blocks a run.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

#include "kassin/commands/Zelvar15Register.h"
#include "platform/win32/Win32System.h"

namespace kwine {

// COM number in the environment variable, 0 when not set.
inline int portFrom(const char* variable) {
    const char* v = std::getenv(variable);
    return v ? std::atoi(v) : 0;
}

struct Win32Register {
    platform::Win32System system;
    kassin::RecordingLinkAlerts alerts;
    kassin::Zelvar15Register reg{system, alerts};
};

inline ULONGLONG ticks() { return GetTickCount64(); }

}  // namespace kwine

#define REQUIRE_PORT(variable)                                                        \
    const int port = kwine::portFrom(variable);                                       \
    if (!port) GTEST_SKIP() << variable << " (the simulated register's COM number) is not set"
