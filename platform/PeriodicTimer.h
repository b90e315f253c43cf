// Message-driven periodic timer. Ticks are delivered on the thread that
// started the timer, only while that thread processes messages (a
// MessagePump call), as with Win32 SetTimer. The callback may stop the timer,
// start it again (also with another interval or callback) and even destroy
// the timer object from inside itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class PeriodicTimer {
public:
    using Callback = std::function<void()>;

    virtual ~PeriodicTimer() = default;

    // (Re)starts: the first tick comes intervalMs after this call. Replaces
    // the callback. A running timer is restarted with the new interval.
    bool start(std::uint32_t intervalMs, Callback callback);
    // (Re)starts with the callback given last.
    bool start(std::uint32_t intervalMs);
    // Stops; no tick is delivered after this returns (also not one already due).
    void stop();
    bool isRunning() const { return running_; }
    std::uint32_t interval() const { return interval_; }

protected:
    // Implementations: arm the underlying timer so that it ticks every
    // intervalMs from now (replacing an armed one), or disarm it.
    virtual bool arm(std::uint32_t intervalMs) = 0;
    virtual void disarm() = 0;
    // Implementations call this on every tick. It invokes the callback
    // through a local copy, so the callback may restart or destroy the timer;
    // the caller must not touch the timer after fire() returns.
    void fire();

private:
    std::shared_ptr<Callback> callback_;
    std::uint32_t interval_ = 0;
    bool running_ = false;
};

}  // namespace platform
