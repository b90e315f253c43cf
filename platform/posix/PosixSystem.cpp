/*
 * Supplies timers, their pump and settings for real-time runs. Timers register themselves in the
 * pump's set, and ticks fire only inside processPending(), on the calling thread; waitForMessage()
 * just sleeps until one is due.
 */
#include "platform/posix/PosixSystem.h"

#include <algorithm>
#include <vector>

#include "platform/IniSettingsStore.h"

namespace platform {

// The pump keeps a bare pointer until the destructor erases it, so the pump must outlive its
// timers.
PosixTimer::PosixTimer(PosixPump& pump) : pump_(pump) { pump_.timers_.insert(this); }

PosixTimer::~PosixTimer() { pump_.timers_.erase(this); }

bool PosixTimer::arm(std::uint32_t intervalMs) {
    intervalUs_ = std::uint64_t(intervalMs < 10 ? 10 : intervalMs) * 1000;  // SetTimer's floor
    dueUs_ = monotonicUs() + intervalUs_;
    armed_ = true;
    return true;
}

void PosixTimer::tickIfDue(std::uint64_t nowUs) {
    if (!armed_ || nowUs < dueUs_) return;
    while (dueUs_ <= nowUs) dueUs_ += intervalUs_;  // missed ticks coalesce
    fire();  // may stop, restart or destroy this timer
}

void PosixPump::processPending() {
    std::vector<PosixTimer*> due;
    const std::uint64_t now = monotonicUs();
    // Ticks may create or destroy timers, so the due ones are copied first rather than fired while
    // walking the set.
    for (PosixTimer* timer : timers_)
        if (timer->dueUs() <= now) due.push_back(timer);
    for (PosixTimer* t : due)
        if (timers_.count(t)) t->tickIfDue(now);  // an earlier tick may have destroyed it
}

bool PosixPump::waitForMessage(std::uint32_t timeoutMs) {
    std::uint64_t next = ~0ull;
    for (PosixTimer* timer : timers_) next = std::min(next, timer->dueUs());
    sleepUntilUs(std::min(next, monotonicUs() + std::uint64_t(timeoutMs) * 1000));
    return next <= monotonicUs();
}

std::unique_ptr<SettingsStore> PosixSystem::openSettings(const std::string&) {
    return std::make_unique<IniSettingsStore>();
}

}  // namespace platform
