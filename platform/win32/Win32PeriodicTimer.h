// PeriodicTimer on Win32: SetTimer with a TIMERPROC on a message-only window
// (system class "Message", HWND_MESSAGE) created by the thread that first
// starts the timer. Ticks are WM_TIMER messages of that thread: they run only
// while it processes messages (the host's thread). Restart and stop from
// inside the callback are safe; a tick after stop() is ignored. An exception
// escaping the callback is swallowed (it must not cross the window procedure).
// Destroy the timer on the thread that started it.
#pragma once

#include <windows.h>

#include "platform/PeriodicTimer.h"
#include "platform/win32/UniqueHandle.h"

namespace platform {

class Win32PeriodicTimer : public PeriodicTimer {
public:
    Win32PeriodicTimer() = default;
    ~Win32PeriodicTimer() override;
    Win32PeriodicTimer(const Win32PeriodicTimer&) = delete;
    Win32PeriodicTimer& operator=(const Win32PeriodicTimer&) = delete;

    HWND window() const { return window_.get(); }

protected:
    bool arm(std::uint32_t intervalMs) override;
    void disarm() override;

private:
    static void CALLBACK timerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
    static constexpr UINT_PTR kTimerId = 1;
    UniqueWindow window_;
};

}  // namespace platform
