#include "platform/PeriodicTimer.h"

#include <utility>

namespace platform {

bool PeriodicTimer::start(std::uint32_t intervalMs, Callback callback) {
    // The running callback (if we are inside it) stays alive through fire()'s copy.
    callback_ = std::make_shared<Callback>(std::move(callback));
    return start(intervalMs);
}

bool PeriodicTimer::start(std::uint32_t intervalMs) {
    interval_ = intervalMs;
    running_ = arm(intervalMs);
    return running_;
}

void PeriodicTimer::stop() {
    running_ = false;
    disarm();
}

void PeriodicTimer::fire() {
    if (!running_) return;
    std::shared_ptr<Callback> cb = callback_;  // keeps it alive if the callback restarts or destroys us
    if (cb && *cb) (*cb)();
}

}  // namespace platform
