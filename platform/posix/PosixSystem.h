// platform::System in real time on Linux, for running a driver's device
// layer natively against a pty simulator: the monotonic clock with sleep, a
// message pump that delivers its timers' ticks in processPending() (as
// SetTimer does: only while the thread pumps; missed ticks coalesce), serial
// ports from PosixSerialPort and settings in memory.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/System.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixLogFile.h"
#include "platform/posix/PosixSerialPort.h"

namespace platform {

class PosixPump;

class PosixTimer : public PeriodicTimer {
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

// The thread has no windows: the only messages are the timers' ticks.
class PosixPump : public MessagePump {
public:
    void processPending() override;
    bool waitForMessage(std::uint32_t timeoutMs) override;

private:
    friend class PosixTimer;
    std::set<PosixTimer*> timers_;
};

class PosixSystem : public System {
public:
    explicit PosixSystem(PosixSerialPort::PathOf pathOf, WireTiming timing = {})
        : pathOf_(std::move(pathOf)), timing_(timing) {}
    PosixClock& clock() override { return clock_; }
    PosixPump& pump() override { return pump_; }
    std::unique_ptr<SerialPort> createSerialPort() override {
        return std::make_unique<PosixSerialPort>(pathOf_, timing_);
    }
    std::unique_ptr<PeriodicTimer> createTimer() override { return std::make_unique<PosixTimer>(pump_); }
    std::unique_ptr<SettingsStore> openSettings(const std::string& fileName) override;
    std::unique_ptr<common::LogFile> openExchangeLog(const std::string& driver) override {
        return openPosixExchangeLog(driver);
    }

private:
    PosixSerialPort::PathOf pathOf_;
    WireTiming timing_;
    PosixClock clock_;
    PosixPump pump_;
};

}  // namespace platform
