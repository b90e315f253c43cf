// Virtual time for native tests. now() reads it, sleep() advances it at once.
// The clock also keeps the event queue of the simulated world (wire arrivals,
// device models' replies and scheduled actions, test actions): events run in
// time order (ties in scheduling order) whenever virtual time passes them,
// inside any call that advances the clock (sleep, a simulated port's read or
// poll, a virtual pump's wait). Time has microsecond resolution; now() gives
// whole milliseconds (64-bit), nowUs() the exact value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/Clock.h"

namespace platform {

class VirtualClock : public Clock {
public:
    using EventId = std::uint64_t;
    using Action = std::function<void()>;

    explicit VirtualClock(std::uint64_t startMs = 0) : nowUs_(startMs * 1000) {}

    std::uint64_t now() override { return nowUs_ / 1000; }
    std::uint64_t nowUs() const { return nowUs_; }
    // Advances by ms, running the events on the way. Counted (sleepCalls,
    // sleptMs), so tests can assert that a busy wait never slept.
    void sleep(std::uint32_t ms) override;

    // Events. A time in the past runs at the next advance (at the then current time).
    EventId scheduleAtUs(std::uint64_t atUs, Action action);
    EventId scheduleInUs(std::uint64_t delayUs, Action action) { return scheduleAtUs(nowUs_ + delayUs, std::move(action)); }
    EventId scheduleIn(std::uint32_t delayMs, Action action) { return scheduleInUs(std::uint64_t(delayMs) * 1000, std::move(action)); }
    bool cancel(EventId id);
    std::optional<std::uint64_t> nextEventUs() const;

    // Runs the events that are due now (no time passes).
    void runDue();
    // Moves time forward to t (never back), running the events on the way
    // with the clock standing at each event's time while it runs.
    void advanceToUs(std::uint64_t t);
    void advanceByUs(std::uint64_t d) { advanceToUs(nowUs_ + d); }
    void advanceBy(std::uint32_t ms) { advanceByUs(std::uint64_t(ms) * 1000); }
    // Like advanceToUs(deadline), but stops right after the first event after
    // which done() holds (done() is also checked before moving). Returns done().
    bool advanceUntilUs(std::uint64_t deadlineUs, const std::function<bool()>& done);

    std::uint64_t sleepCalls() const { return sleepCalls_; }
    std::uint64_t sleptMs() const { return sleptMs_; }

private:
    bool runFirstIfDue(std::uint64_t limitUs);

    std::uint64_t nowUs_;
    EventId nextId_ = 1;
    std::map<std::pair<std::uint64_t, EventId>, Action> events_;
    std::unordered_map<EventId, std::uint64_t> eventTimes_;
    std::uint64_t sleepCalls_ = 0;
    std::uint64_t sleptMs_ = 0;
};

}  // namespace platform
