#include "platform/win32/Win32Clock.h"

#include <windows.h>

namespace platform {

std::uint64_t Win32Clock::now() {
    static const std::uint64_t frequency = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? static_cast<std::uint64_t>(f.QuadPart) : 0;
    }();
    LARGE_INTEGER c;
    if (!frequency || !QueryPerformanceCounter(&c)) return GetTickCount64();
    const std::uint64_t ticks = static_cast<std::uint64_t>(c.QuadPart);
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

void Win32Clock::sleep(std::uint32_t ms) { Sleep(ms); }

}  // namespace platform
