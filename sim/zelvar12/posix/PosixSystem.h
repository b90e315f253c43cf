// platform::System in real time on Linux, for running the device layer
// natively against a pty simulator: the monotonic clock with sleep, a
// message pump that delivers its timers' ticks in processPending() (like
// SetTimer: only while the thread pumps; missed ticks coalesce), serial ports
// from PosixSerialPort and settings in memory.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/System.h"
#include "sim/zelvar12/posix/PosixSerialPort.h"

namespace sim {

class PosixClock : public platform::Clock {
public:
    std::uint64_t now() override { return monotonicUs() / 1000; }
    void sleep(std::uint32_t ms) override;
};

class PosixPump;

class PosixTimer : public platform::PeriodicTimer {
public:
    explicit PosixTimer(PosixPump& pump);
    ~PosixTimer() override;
    void tickIfDue(std::uint64_t nowUs);
    std::uint64_t dueUs() const { return armed_ ? dueUs_ : ~0ull; }

protected:
    bool arm(std::uint32_t intervalMs) override;
    void disarm() override { armed_ = false; }

private:
    PosixPump& pump_;
    bool armed_ = false;
    std::uint64_t intervalUs_ = 0;
    std::uint64_t dueUs_ = 0;
};

class PosixPump : public platform::MessagePump {
public:
    void processPending() override;
    bool waitForMessage(std::uint32_t timeoutMs) override;

private:
    friend class PosixTimer;
    std::map<PosixTimer*, bool> timers_;
};

class PosixSystem : public platform::System {
public:
    explicit PosixSystem(PosixSerialPort::PathOf pathOf, bool writeWaitsForWire = true)
        : pathOf_(std::move(pathOf)), writeWaitsForWire_(writeWaitsForWire) {}
    PosixClock& clock() override { return clock_; }
    PosixPump& pump() override { return pump_; }
    std::unique_ptr<platform::SerialPort> createSerialPort() override {
        return std::make_unique<PosixSerialPort>(pathOf_, writeWaitsForWire_);
    }
    std::unique_ptr<platform::PeriodicTimer> createTimer() override { return std::make_unique<PosixTimer>(pump_); }
    std::unique_ptr<platform::SettingsStore> openSettings(const std::string& fileName) override;

private:
    PosixSerialPort::PathOf pathOf_;
    bool writeWaitsForWire_;
    PosixClock clock_;
    PosixPump pump_;
};

}  // namespace sim
