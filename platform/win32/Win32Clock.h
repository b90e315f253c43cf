// Monotonic 64-bit milliseconds from QueryPerformanceCounter (1 ms
// resolution, no 49.7-day wrap), and Sleep. Should the counter ever fail, the
// clock falls back on GetTickCount (~16 ms steps) widened to 64 bits; it uses
// nothing that Windows XP SP3 lacks.
#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace platform {

// GetTickCount widened to 64 bits: what GetTickCount64 gives from Windows
// Vista on, for Windows XP too (see Win32ClockImports.cpp).
std::uint64_t tickCount64();

class Win32Clock : public Clock {
public:
    std::uint64_t now() override;
    void sleep(std::uint32_t ms) override;
};

}  // namespace platform
