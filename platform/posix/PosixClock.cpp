/*
 * Reads the steady clock in microseconds and sleeps to an absolute point on it, so an interrupted
 * sleep does not shift the end time.
 */
#include "platform/posix/PosixClock.h"

#include <chrono>
#include <ctime>

namespace platform {

std::uint64_t monotonicUs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void sleepUntilUs(std::uint64_t us) {
    for (;;) {  // nanosleep may end early (a signal): sleep the rest
        const std::uint64_t now = monotonicUs();
        if (now >= us) return;
        const std::uint64_t left = us - now;
        // Splits the rest into seconds and nanoseconds: 2500000 us becomes 2 s and 500000000 ns.
        timespec ts{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
        nanosleep(&ts, nullptr);
    }
}

}  // namespace platform
