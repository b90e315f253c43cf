// Running the thread's message loop for a while, as the host's idle loop
// does: components rely on message-driven timers.
#pragma once

#include <windows.h>

namespace host {

struct PumpResult {
    long dispatched = 0;
    bool quitSeen = false;  // a WM_QUIT arrived (and was swallowed)
};

// Dispatches messages until `milliseconds` have passed.
PumpResult pumpMessages(DWORD milliseconds);

}  // namespace host
