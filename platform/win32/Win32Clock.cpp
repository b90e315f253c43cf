#include "platform/win32/Win32Clock.h"

#include <atomic>

#include <windows.h>

namespace platform {

// GetTickCount widened to 64 bits without GetTickCount64, which Windows XP
// lacks: each call adds the ticks since the last one, so the 49.7-day wrap is
// carried as long as the clock is read at least once every 24.8 days. Never
// runs backwards, also when two threads read it at once.
std::uint64_t tickCount64() {
    static std::atomic<std::uint64_t> last{GetTickCount()};
    std::uint64_t seen = last.load();
    for (;;) {
        const auto step = static_cast<std::int32_t>(GetTickCount() - static_cast<std::uint32_t>(seen));
        if (step <= 0) return seen;  // no tick yet, or another thread already moved it on
        const std::uint64_t now = seen + static_cast<std::uint64_t>(step);
        if (last.compare_exchange_weak(seen, now)) return now;
    }
}

std::uint64_t Win32Clock::now() {
    static const std::uint64_t frequency = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? static_cast<std::uint64_t>(f.QuadPart) : 0;
    }();
    LARGE_INTEGER c;
    if (!frequency || !QueryPerformanceCounter(&c)) return tickCount64();
    const std::uint64_t ticks = static_cast<std::uint64_t>(c.QuadPart);
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

void Win32Clock::sleep(std::uint32_t ms) { Sleep(ms); }

}  // namespace platform
