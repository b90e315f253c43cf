// Real time on Linux: the monotonic clock in microseconds, a sleep to a
// point of it, and platform::Clock on top (milliseconds, plain sleep).
#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace platform {

// Microseconds of the monotonic clock.
std::uint64_t monotonicUs();
// Sleeps until monotonicUs() reaches us (at once when it has).
void sleepUntilUs(std::uint64_t us);

class PosixClock : public Clock {
public:
    std::uint64_t now() override { return monotonicUs() / 1000; }
    void sleep(std::uint32_t ms) override { sleepUntilUs(monotonicUs() + std::uint64_t(ms) * 1000); }
};

}  // namespace platform
