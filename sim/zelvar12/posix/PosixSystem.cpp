/*
 * Delivers timer ticks in real time on whichever thread pumps. Timers register themselves with the
 * pump, which fires the due ones when asked to process and otherwise sleeps until the earliest due
 * time or the caller's timeout.
 */
#include "sim/zelvar12/posix/PosixSystem.h"

#include <chrono>
#include <thread>
#include <vector>

#include "platform/IniSettingsStore.h"

namespace sim {

void PosixClock::sleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The timer keeps a reference to the pump and unregisters through it, so the pump must outlive it.
PosixTimer::PosixTimer(PosixPump& pump) : pump_(pump) { pump_.timers_[this] = true; }

PosixTimer::~PosixTimer() { pump_.timers_.erase(this); }

bool PosixTimer::arm(std::uint32_t intervalMs) {
    // The 10 ms floor also keeps the interval above zero, without which the catch-up loop in
    // tickIfDue() would never end.
    intervalUs_ = std::uint64_t(intervalMs < 10 ? 10 : intervalMs) * 1000;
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
    for (auto& [timer, alive] : timers_)
        if (timer->dueUs() <= now) due.push_back(timer);
    // A tick may destroy other timers, so each collected pointer is looked up again before it is
    // used.
    for (PosixTimer* t : due)
        if (timers_.count(t)) t->tickIfDue(now);
}

bool PosixPump::waitForMessage(std::uint32_t timeoutMs) {
    std::uint64_t next = ~0ull;
    for (auto& [timer, alive] : timers_) next = std::min(next, timer->dueUs());
    const std::uint64_t now = monotonicUs();
    const std::uint64_t until = std::min(next, now + std::uint64_t(timeoutMs) * 1000);
    if (until > now) std::this_thread::sleep_for(std::chrono::microseconds(until - now));
    return next <= monotonicUs();
}

std::unique_ptr<platform::SettingsStore> PosixSystem::openSettings(const std::string&) {
    return std::make_unique<platform::IniSettingsStore>();
}

}  // namespace sim
