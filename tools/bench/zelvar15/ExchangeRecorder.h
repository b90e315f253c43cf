// The exchange a driver had with the register, as it happened on its port:
// what it wrote, what it read and the pauses it slept, in order; and a
// minimal client that replays it against the same register (writes what the
// driver wrote, waits for the bytes the register sent, keeps the pauses, no
// driver logic), to tell the driver's own cost from the pty's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialPort.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixSerialPort.h"
#include "tools/bench/ForwardingPort.h"

namespace bench {

struct ExchangeStep {
    enum class Kind { Write, Read, Pause };
    Kind kind;
    std::vector<std::uint8_t> bytes;   // written, or read (consecutive reads joined)
    std::uint32_t pauseMs = 0;
};

class ExchangeRecorder {
public:
    void clear() { steps_.clear(); }
    const std::vector<ExchangeStep>& steps() const { return steps_; }
    void wrote(const std::uint8_t* data, std::size_t n) {
        steps_.push_back({ExchangeStep::Kind::Write, std::vector<std::uint8_t>(data, data + n), 0});
    }
    void read(const std::uint8_t* data, std::size_t n) {
        if (n == 0) return;
        if (steps_.empty() || steps_.back().kind != ExchangeStep::Kind::Read)
            steps_.push_back({ExchangeStep::Kind::Read, {}, 0});
        steps_.back().bytes.insert(steps_.back().bytes.end(), data, data + n);
    }
    void paused(std::uint32_t ms) { steps_.push_back({ExchangeStep::Kind::Pause, {}, ms}); }

    // The line as the driver last set it.
    platform::LineSettings settings;

private:
    std::vector<ExchangeStep> steps_;
};

// A port that passes everything on and records the writes and reads.
class RecordingPort : public ForwardingPort {
public:
    RecordingPort(std::unique_ptr<platform::SerialPort> port, ExchangeRecorder& recorder)
        : ForwardingPort(std::move(port)), recorder_(recorder) {}

    bool open(int portNumber, const platform::LineSettings& settings) override {
        const bool opened = ForwardingPort::open(portNumber, settings);
        if (opened) recorder_.settings = lineSettings();
        return opened;
    }
    bool setLineSettings(const platform::LineSettings& settings) override {
        const bool set = ForwardingPort::setLineSettings(settings);
        if (set) recorder_.settings = lineSettings();
        return set;
    }
    std::size_t read(std::uint8_t* buffer, std::size_t n) override {
        const std::size_t got = ForwardingPort::read(buffer, n);
        recorder_.read(buffer, got);
        return got;
    }
    std::size_t write(const std::uint8_t* data, std::size_t n) override {
        const std::size_t put = ForwardingPort::write(data, n);
        recorder_.wrote(data, put);
        return put;
    }

private:
    ExchangeRecorder& recorder_;
};

// The monotonic clock, its sleeps recorded.
class RecordingClock : public platform::PosixClock {
public:
    explicit RecordingClock(ExchangeRecorder& recorder) : recorder_(recorder) {}
    void sleep(std::uint32_t ms) override {
        recorder_.paused(ms);
        PosixClock::sleep(ms);
    }

private:
    ExchangeRecorder& recorder_;
};

struct ReplayResult {
    bool ok = false;          // the register sent every byte it had sent the driver
    double elapsedS = 0;
    std::string error;
};

// Replays the steps on a port of its own with the driver's line settings and
// wire timing.
inline ReplayResult Replay(const std::vector<ExchangeStep>& steps, const std::string& pty,
                           const platform::LineSettings& settings, platform::WireTiming timing) {
    ReplayResult result;
    platform::PosixSerialPort port([pty](int) { return pty; }, timing);
    if (!port.open(1, settings)) return result.error = "cannot open " + pty, result;
    port.purge(true, true);
    std::vector<std::uint8_t> buffer(512);
    const std::uint64_t start = platform::monotonicUs();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ExchangeStep& step = steps[i];
        switch (step.kind) {
        case ExchangeStep::Kind::Write:
            port.write(step.bytes.data(), step.bytes.size());
            break;
        case ExchangeStep::Kind::Pause:
            platform::sleepUntilUs(platform::monotonicUs() + std::uint64_t(step.pauseMs) * 1000);
            break;
        case ExchangeStep::Kind::Read: {
            if (buffer.size() < step.bytes.size()) buffer.resize(step.bytes.size());
            std::size_t got = 0;
            const std::uint64_t giveUp = platform::monotonicUs() + 5000000;
            while (got < step.bytes.size() && platform::monotonicUs() < giveUp)
                got += port.read(buffer.data() + got, step.bytes.size() - got);
            if (got != step.bytes.size() || !std::equal(step.bytes.begin(), step.bytes.end(), buffer.begin()))
                return result.error = "step " + std::to_string(i) + ": the register answered otherwise", result;
            break;
        }
        }
    }
    result.elapsedS = static_cast<double>(platform::monotonicUs() - start) / 1e6;
    result.ok = true;
    return result;
}

}  // namespace bench
