/*
 * Simulates a message loop on a virtual clock: posted actions and timer ticks wait in two maps,
 * and one item at a time is dispatched once the clock has reached its due time. A timer registers
 * on construction and reaches its entry through the id it got, until its destructor removes it.
 * processPending() alternates between letting the clock run what is due and dispatching one item,
 * while waitForMessage() only moves time. Both cap the time they aim for at the earliest due item.
 */
#include "platform/virtual/VirtualMessagePump.h"

#include <algorithm>

namespace platform {

// ---- VirtualPeriodicTimer ----

VirtualPeriodicTimer::VirtualPeriodicTimer(VirtualMessagePump& pump) : pump_(pump), id_(pump.addTimer(this)) {}

VirtualPeriodicTimer::~VirtualPeriodicTimer() { pump_.removeTimer(id_); }

bool VirtualPeriodicTimer::arm(std::uint32_t intervalMs) {
    pump_.armTimer(id_, intervalMs);
    return true;
}

void VirtualPeriodicTimer::disarm() { pump_.disarmTimer(id_); }

void VirtualPeriodicTimer::tick() {
    ++ticks_;
    fire();  // may restart, stop or destroy this timer
}

// ---- VirtualMessagePump ----

std::uint64_t VirtualMessagePump::addTimer(VirtualPeriodicTimer* timer) {
    const std::uint64_t id = nextTimerId_++;
    timers_[id].timer = timer;
    return id;
}

// Once the entry is gone, arming or disarming with this id finds nothing and does nothing.
void VirtualMessagePump::removeTimer(std::uint64_t id) { timers_.erase(id); }

void VirtualMessagePump::armTimer(std::uint64_t id, std::uint32_t intervalMs) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // Widened before multiplying, so long intervals do not overflow 32 bits. An interval of 3 ms
    // gives 10000 us, and the result is never 0, which the division in dispatchOne() relies on.
    it->second.intervalUs = std::uint64_t(std::max(intervalMs, kMinimumIntervalMs)) * 1000;
    it->second.dueUs = clock_.nowUs() + it->second.intervalUs;
    it->second.armed = true;
}

void VirtualMessagePump::disarmTimer(std::uint64_t id) {
    auto it = timers_.find(id);
    if (it != timers_.end()) it->second.armed = false;
}

std::unique_ptr<PeriodicTimer> VirtualMessagePump::createTimer() {
    return std::make_unique<VirtualPeriodicTimer>(*this);
}

void VirtualMessagePump::post(Action action, std::uint32_t delayMs) {
    // The sequence number keeps posts due at the same microsecond in the order they were made.
    posted_.emplace(std::make_pair(clock_.nowUs() + std::uint64_t(delayMs) * 1000, nextPostSeq_++), std::move(action));
}

void VirtualMessagePump::postQuit() { quitPending_ = true; }

std::size_t VirtualMessagePump::runningTimers() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return t.second.armed; }));
}

std::optional<std::uint64_t> VirtualMessagePump::nextDueUs() const {
    std::optional<std::uint64_t> next;
    if (!posted_.empty()) next = posted_.begin()->first.first;
    for (const auto& t : timers_)
        if (t.second.armed && (!next || t.second.dueUs < *next)) next = t.second.dueUs;
    return next;
}

bool VirtualMessagePump::somethingDue() const {
    // A pending quit counts as due, so a wait ends at once even with nothing else queued.
    if (quitPending_) return true;
    std::optional<std::uint64_t> next = nextDueUs();
    return next && *next <= clock_.nowUs();
}

bool VirtualMessagePump::dispatchOne() {
    const std::uint64_t now = clock_.nowUs();
    if (!posted_.empty() && posted_.begin()->first.first <= now) {
        // Taken out of the map before it runs, so an action that posts again or pumps messages
        // does not meet itself.
        Action action = std::move(posted_.begin()->second);
        posted_.erase(posted_.begin());
        ++dispatched_;
        if (action) action();
        return true;
    }
    if (quitPending_) {
        quitSeen_ = true;  // WM_QUIT stays posted and hides the timers, as on Win32
        return false;
    }
    TimerEntry* best = nullptr;
    for (auto& t : timers_)
        if (t.second.armed && t.second.dueUs <= now && (!best || t.second.dueUs < best->dueUs)) best = &t.second;
    if (!best) return false;
    // Next tick on the timer's grid, strictly after now (missed ticks coalesce).
    const std::uint64_t late = now - best->dueUs;
    // With an interval of 10000, due at 10000 and now at 35000, late is 25000 and the next due
    // time is 10000 + 3 * 10000 = 40000. This is set before the tick, since the callback may
    // re-arm or destroy the timer.
    best->dueUs += (late / best->intervalUs + 1) * best->intervalUs;
    ++dispatched_;
    best->timer->tick();  // `best` may be gone after this
    return true;
}

void VirtualMessagePump::processPending() {
    bool any = false;
    for (;;) {
        clock_.runDue();
        if (!dispatchOne()) break;
        any = true;
    }
    if (any || quitSeen_) return;
    // Idle: the cost of a busy loop of bare processPending() calls.
    std::uint64_t target = clock_.nowUs() + kIdleQuantumUs;
    std::optional<std::uint64_t> next = nextDueUs();
    if (next && *next < target) target = *next;
    clock_.advanceUntilUs(target, [this] { return somethingDue(); });
}

bool VirtualMessagePump::waitForMessage(std::uint32_t timeoutMs) {
    const std::uint64_t deadline = clock_.nowUs() + std::uint64_t(timeoutMs) * 1000;
    clock_.runDue();
    if (somethingDue()) return true;
    // Each round aims at the deadline or the next due item, whichever is earlier, and looks the
    // item up afresh. Only reaching the deadline with nothing due gives false.
    for (;;) {
        std::uint64_t target = deadline;
        std::optional<std::uint64_t> next = nextDueUs();
        if (next && *next < target) target = *next;
        if (clock_.advanceUntilUs(target, [this] { return somethingDue(); })) return true;
        if (clock_.nowUs() >= deadline) return false;
    }
}

}  // namespace platform
