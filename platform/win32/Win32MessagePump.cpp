/*
 * Drains the calling thread's messages without blocking, and can wait for the next one to arrive.
 * Each message is offered to the registered dialogs first and dispatched normally only if none
 * takes it. The dialog list is one static list shared by all pumps, with no lock around it.
 */
#include "platform/win32/Win32MessagePump.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {
// Single-threaded by design (the host's thread), like the rest of the components.
std::vector<HWND>& dialogs() {
    static std::vector<HWND> list;
    return list;
}
}  // namespace

void Win32MessagePump::addDialog(HWND dialog) {
    if (dialog && std::find(dialogs().begin(), dialogs().end(), dialog) == dialogs().end())
        dialogs().push_back(dialog);
}

void Win32MessagePump::removeDialog(HWND dialog) {
    dialogs().erase(std::remove(dialogs().begin(), dialogs().end(), dialog), dialogs().end());
}

void Win32MessagePump::processPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quitSeen_ = true;
            PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the host's own loop
            return;
        }
        bool handled = false;
        // A dialog destroyed without being removed from the list is passed over by the IsWindow
        // check.
        for (HWND d : dialogs())
            if (IsWindow(d) && IsDialogMessageW(d, &msg)) {
                handled = true;
                break;
            }
        if (handled) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool Win32MessagePump::waitForMessage(std::uint32_t timeoutMs) {
    const DWORD r = MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // A time-out and a failed wait both give false.
    return r == WAIT_OBJECT_0;
}

}  // namespace platform
