#include "platform/win32/Win32PeriodicTimer.h"

namespace platform {

Win32PeriodicTimer::~Win32PeriodicTimer() {
    if (hwnd_) {
        KillTimer(hwnd_, kTimerId);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);  // also drops a WM_TIMER of this window still queued
    }
}

bool Win32PeriodicTimer::arm(std::uint32_t intervalMs) {
    if (!hwnd_) {
        hwnd_ = CreateWindowExW(0, L"Message", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        if (!hwnd_) return false;
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Same window and id: replaces a running timer, the period starts anew.
    return SetTimer(hwnd_, kTimerId, intervalMs, &Win32PeriodicTimer::timerProc) != 0;
}

void Win32PeriodicTimer::disarm() {
    if (hwnd_) KillTimer(hwnd_, kTimerId);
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
