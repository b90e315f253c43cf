// platform::System in real time for the benchmark: the monotonic clock, a
// pump with no windows (its waits simply sleep), every COM number leading
// to one pty.
#pragma once

#include <memory>
#include <string>

#include "platform/IniSettingsStore.h"
#include "platform/System.h"
#include "sim/zelvar15/bench/WireTimedPtyPort.h"

namespace bench {

// Whole milliseconds come from dropping the remainder: 1999 us reads as 1. sleep() goes by the
// microsecond clock itself, so its deadline is not rounded.
class RealTimeClock : public platform::Clock {
public:
    std::uint64_t now() override { return monotonicUs() / 1000; }
    void sleep(std::uint32_t ms) override { sleepUntilUs(monotonicUs() + std::uint64_t(ms) * 1000); }
};

class NoWindowsPump : public platform::MessagePump {
public:
    void processPending() override {}
    // The whole time is slept before returning false, since no message can ever arrive to cut the
    // wait short.
    bool waitForMessage(std::uint32_t ms) override {
        sleepUntilUs(monotonicUs() + std::uint64_t(ms) * 1000);
        return false;
    }
};

class NeverTicks : public platform::PeriodicTimer {
protected:
    // Reports success so that the caller sees an armed timer, though no tick follows; code run
    // through this system must not depend on one.
    bool arm(std::uint32_t) override { return true; }
    void disarm() override {}
};

class RealTimeSystem : public platform::System {
public:
    explicit RealTimeSystem(std::string ptyPath) : ptyPath_(std::move(ptyPath)) {}
    platform::Clock& clock() override { return clock_; }
    platform::MessagePump& pump() override { return pump_; }
    std::unique_ptr<platform::SerialPort> createSerialPort() override {
        // The port keeps a reference to stats, so counts from successive ports add up, and this
        // object has to outlive the ports it creates.
        return std::make_unique<WireTimedPtyPort>(ptyPath_, stats);
    }
    std::unique_ptr<platform::PeriodicTimer> createTimer() override { return std::make_unique<NeverTicks>(); }
    std::unique_ptr<platform::SettingsStore> openSettings(const std::string&) override {
        return std::make_unique<platform::IniSettingsStore>();
    }

    WireStats stats;

private:
    std::string ptyPath_;
    RealTimeClock clock_;
    NoWindowsPump pump_;
};

}  // namespace bench
