// Virtual message pump and message-driven timers sharing a VirtualClock.
//
// Like Win32, timer ticks (and posted messages) are dispatched only inside
// processPending(); sleep() and port reads let time pass without dispatching
// (a tick that fell due meanwhile is delivered once by the next
// processPending, later ticks stay on the timer's original grid: due + k *
// interval). Posted messages go before timer ticks. Intervals below 10 ms are
// raised to 10 ms (USER_TIMER_MINIMUM).
//
// Time passes in the pump:
//  - waitForMessage(t) jumps to the next due tick / posted message, or to the
//    time-out, so `while (busy) { processPending(); waitForMessage(100); }`
//    over a 240 s wait with a 400 ms timer costs 600 jumps;
//  - processPending() that finds nothing to dispatch advances the clock by
//    the idle quantum (1 ms), but never past the next due item, so a
//    loop of bare processPending() calls (rivona's print wait, kassin's
//    PumpWait) also terminates, at the exact tick times.
// The pump must outlive its timers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/MessagePump.h"
#include "platform/PeriodicTimer.h"
#include "platform/virtual/VirtualClock.h"

namespace platform {

class VirtualMessagePump;

class VirtualPeriodicTimer : public PeriodicTimer {
public:
    explicit VirtualPeriodicTimer(VirtualMessagePump& pump);
    ~VirtualPeriodicTimer() override;
    VirtualPeriodicTimer(const VirtualPeriodicTimer&) = delete;
    VirtualPeriodicTimer& operator=(const VirtualPeriodicTimer&) = delete;

    std::uint64_t ticks() const { return ticks_; }      // ticks delivered so far

protected:
    bool arm(std::uint32_t intervalMs) override;
    void disarm() override;

private:
    friend class VirtualMessagePump;
    void tick();

    VirtualMessagePump& pump_;
    std::uint64_t id_;
    std::uint64_t ticks_ = 0;
};

class VirtualMessagePump : public MessagePump {
public:
    using Action = std::function<void()>;
    static constexpr std::uint32_t kMinimumIntervalMs = 10;
    static constexpr std::uint64_t kIdleQuantumUs = 1000;  // what an idle processPending() lets pass

    explicit VirtualMessagePump(VirtualClock& clock) : clock_(clock) {}

    void processPending() override;
    bool waitForMessage(std::uint32_t timeoutMs) override;
    bool quitSeen() const override { return quitSeen_; }

    std::unique_ptr<PeriodicTimer> createTimer();
    // A window message that arrives delayMs from now and runs `action` when
    // dispatched (e.g. a click on a wait dialog's Cancel button).
    void post(Action action, std::uint32_t delayMs = 0);
    void postQuit();

    std::uint64_t dispatched() const { return dispatched_; }   // messages and ticks dispatched
    std::size_t runningTimers() const;
    VirtualClock& clock() { return clock_; }

private:
    friend class VirtualPeriodicTimer;
    struct TimerEntry {
        VirtualPeriodicTimer* timer = nullptr;
        std::uint64_t intervalUs = 0;
        std::uint64_t dueUs = 0;
        bool armed = false;
    };

    std::uint64_t addTimer(VirtualPeriodicTimer* timer);
    void removeTimer(std::uint64_t id);
    void armTimer(std::uint64_t id, std::uint32_t intervalMs);
    void disarmTimer(std::uint64_t id);

    bool somethingDue() const;
    std::optional<std::uint64_t> nextDueUs() const;
    bool dispatchOne();

    VirtualClock& clock_;
    std::uint64_t nextTimerId_ = 1;
    std::map<std::uint64_t, TimerEntry> timers_;
    std::uint64_t nextPostSeq_ = 1;
    std::map<std::pair<std::uint64_t, std::uint64_t>, Action> posted_;  // (due, seq)
    bool quitPending_ = false;
    bool quitSeen_ = false;
    std::uint64_t dispatched_ = 0;
};

}  // namespace platform
