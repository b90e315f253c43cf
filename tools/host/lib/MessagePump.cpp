#include "tools/host/lib/MessagePump.h"

namespace host {

PumpResult pumpMessages(DWORD milliseconds) {
    PumpResult result;
    // DWORD differences of GetTickCount stay right across its wrap (and the
    // stand-in, like the drivers, imports nothing that Windows XP lacks).
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                result.quitSeen = true;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            ++result.dispatched;
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) break;
        MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return result;
}

}  // namespace host
