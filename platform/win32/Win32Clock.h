// Monotonic 64-bit milliseconds from QueryPerformanceCounter (1 ms
// resolution, no 49.7-day wrap; GetTickCount64 moves in ~16 ms steps), and Sleep.
#pragma once

#include "platform/Clock.h"

namespace platform {

class Win32Clock : public Clock {
public:
    std::uint64_t now() override;
    void sleep(std::uint32_t ms) override;
};

}  // namespace platform
