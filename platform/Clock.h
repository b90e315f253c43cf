// Monotonic millisecond clock with sleep. 64-bit milliseconds (GetTickCount64
// on Win32): no 49.7-day wrap. Differences of now() values are what matters;
// the origin is arbitrary.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t now() = 0;                 // milliseconds, monotonic
    virtual void sleep(std::uint32_t ms) = 0;        // plain sleep: dispatches no messages
};

}  // namespace platform
