// The exchange a driver had with the register, as its port and clock saw it:
// every write, every read (the bytes it got), every purge and every plain
// pause, in order. RecordingSystem hands the driver a port and a clock that
// pass everything on and record it; replay() runs the same exchange again
// with no driver logic at all: it writes what the driver wrote, waits for as
// many bytes as the driver got and keeps the driver's fixed pauses. The
// replay's time is what the line and the register cost by themselves, so
// the driver's time over it is the driver's own overhead.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/System.h"
#include "tools/bench/ForwardingPort.h"

namespace bench {

struct ExchangeStep {
    enum class Kind { Write, Read, Purge, Sleep };
    Kind kind;
    std::vector<std::uint8_t> bytes;  // Write: what went out; Read: what came in
    bool rx = false, tx = false;      // Purge
    std::uint32_t ms = 0;             // Sleep
};

using Exchange = std::vector<ExchangeStep>;

class RecordingPort : public ForwardingPort {
public:
    RecordingPort(std::unique_ptr<platform::SerialPort> port, Exchange& log, const bool& on)
        : ForwardingPort(std::move(port)), log_(log), on_(on) {}

    bool purge(bool rx, bool tx) override {
        if (on_) log_.push_back({ExchangeStep::Kind::Purge, {}, rx, tx, 0});
        return ForwardingPort::purge(rx, tx);
    }
    std::size_t read(std::uint8_t* buffer, std::size_t n) override {
        const std::size_t got = ForwardingPort::read(buffer, n);
        if (on_) log_.push_back({ExchangeStep::Kind::Read, std::vector<std::uint8_t>(buffer, buffer + got), false, false, 0});
        return got;
    }
    std::size_t write(const std::uint8_t* data, std::size_t n) override {
        if (on_) log_.push_back({ExchangeStep::Kind::Write, std::vector<std::uint8_t>(data, data + n), false, false, 0});
        return ForwardingPort::write(data, n);
    }

private:
    Exchange& log_;
    const bool& on_;
};

class RecordingClock : public platform::Clock {
public:
    RecordingClock(platform::Clock& clock, Exchange& log, const bool& on) : clock_(clock), log_(log), on_(on) {}
    std::uint64_t now() override { return clock_.now(); }
    void sleep(std::uint32_t ms) override {
        if (on_) log_.push_back({ExchangeStep::Kind::Sleep, {}, false, false, ms});
        clock_.sleep(ms);
    }

private:
    platform::Clock& clock_;
    Exchange& log_;
    const bool& on_;
};

// A System that records what its ports and its clock do while recording() is on.
class RecordingSystem : public platform::System {
public:
    explicit RecordingSystem(platform::System& system) : system_(system), clock_(system.clock(), log_, on_) {}
    platform::Clock& clock() override { return clock_; }
    platform::MessagePump& pump() override { return system_.pump(); }
    std::unique_ptr<platform::SerialPort> createSerialPort() override {
        auto port = std::make_unique<RecordingPort>(system_.createSerialPort(), log_, on_);
        lastPort_ = port.get();
        return port;
    }
    std::unique_ptr<platform::PeriodicTimer> createTimer() override { return system_.createTimer(); }
    std::unique_ptr<platform::SettingsStore> openSettings(const std::string& fileName) override {
        return system_.openSettings(fileName);
    }
    // The driver's exchange log as the system's switch says (RIVONA_EXCHANGE_LOG),
    // unless a comparison holds it off.
    std::unique_ptr<common::LogFile> openExchangeLog(const std::string& driver) override {
        return logAllowed ? system_.openExchangeLog(driver) : nullptr;
    }
    bool logAllowed = true;

    void record(bool on) { on_ = on; }
    Exchange take() {
        Exchange out;
        out.swap(log_);
        return out;
    }
    // The port the driver got, without recording (for the replay).
    platform::SerialPort& rawPort() { return lastPort_->inner(); }
    platform::Clock& rawClock() { return system_.clock(); }

private:
    platform::System& system_;
    Exchange log_;
    bool on_ = false;
    RecordingClock clock_;
    RecordingPort* lastPort_ = nullptr;
};

struct ReplayResult {
    double elapsedMs = 0;
    std::size_t shortReads = 0;  // reads whose bytes did not all come within the limit
};

// Runs the exchange again on an open port: writes, waits for the bytes
// (busy, as the driver waits) and reads them, purges, pauses.
inline ReplayResult replay(const Exchange& exchange, platform::SerialPort& port, platform::Clock& clock,
                           std::uint32_t readLimitMs = 1000) {
    ReplayResult r;
    std::vector<std::uint8_t> buffer;
    const auto t0 = std::chrono::steady_clock::now();
    for (const ExchangeStep& step : exchange) {
        switch (step.kind) {
        case ExchangeStep::Kind::Write:
            port.write(step.bytes.data(), step.bytes.size());
            break;
        case ExchangeStep::Kind::Read: {
            if (step.bytes.empty()) break;
            const std::uint64_t start = clock.now();
            while (port.inputQueued() < step.bytes.size() && clock.now() - start <= readLimitMs) {
            }
            buffer.resize(step.bytes.size());
            if (port.read(buffer.data(), buffer.size()) != buffer.size()) ++r.shortReads;
            break;
        }
        case ExchangeStep::Kind::Purge:
            port.purge(step.rx, step.tx);
            break;
        case ExchangeStep::Kind::Sleep:
            clock.sleep(step.ms);
            break;
        }
    }
    r.elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

}  // namespace bench
