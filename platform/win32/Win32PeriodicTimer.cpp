#include "platform/win32/Win32PeriodicTimer.h"

namespace platform {

// The window goes after this: destroying it also drops a WM_TIMER of it still queued.
Win32PeriodicTimer::~Win32PeriodicTimer() {
    if (window_) {
        KillTimer(window_.get(), kTimerId);
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    }
}

bool Win32PeriodicTimer::arm(std::uint32_t intervalMs) {
    if (!window_) {
        window_.reset(CreateWindowExW(0, L"Message", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
        if (!window_) return false;
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Same window and id: replaces a running timer, the period starts anew.
    return SetTimer(window_.get(), kTimerId, intervalMs, &Win32PeriodicTimer::timerProc) != 0;
}

void Win32PeriodicTimer::disarm() {
    if (window_) KillTimer(window_.get(), kTimerId);
}

void CALLBACK Win32PeriodicTimer::timerProc(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    auto* self = reinterpret_cast<Win32PeriodicTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self || id != kTimerId) return;
    try {
        self->fire();  // may restart, stop or destroy *self
    } catch (...) {
    }
}

}  // namespace platform
