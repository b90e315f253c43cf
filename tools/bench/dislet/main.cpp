// zv-dislet-bench: the customer display's exchanges through dislet's device
// layer (DisplayProtocol) against the in-process display model, in virtual
// time at the display's 9600 baud: a line of 40 characters, a clear and a
// cursor move. For each: the writes, the bytes each way, the elapsed
// (virtual) time, its ratio to the wire time of the bytes alone, and its
// ratio to a minimal client that replays the same exchange on the same line
// in the same run (the driver's writes, each returning once its bytes have
// crossed; a wait for the bytes the display sent; the driver's sleeps;
// nothing else), which is the driver's own waiting.
//
//   zv-dislet-bench [--reply-delay MS] [--repeat N]
//   (--reply-delay: the display model's answer delay, default 0;
//    --repeat: each walk runs N times in a row as one exchange, default 1)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "dislet/protocol/DisplayLine.h"
#include "dislet/protocol/DisplayProtocol.h"
#include "dislet/protocol/DisplayText.h"
#include "sim/core/VirtualSystem.h"
#include "sim/display/DisplayModel.h"
#include "tools/bench/ForwardingPort.h"

namespace {

constexpr int kCom = 3;

struct Step {
    enum class Kind { Write, Read, Sleep };
    Kind kind;
    std::vector<std::uint8_t> bytes;   // written, or read (consecutive reads joined)
    std::uint32_t sleepMs = 0;
};

// What the driver did on its port and clock, in order.
class Recorder {
public:
    void clear() { steps_.clear(); }
    const std::vector<Step>& steps() const { return steps_; }
    void wrote(const std::uint8_t* data, std::size_t n) {
        steps_.push_back({Step::Kind::Write, std::vector<std::uint8_t>(data, data + n), 0});
    }
    void read(const std::uint8_t* data, std::size_t n) {
        if (n == 0) return;
        if (steps_.empty() || steps_.back().kind != Step::Kind::Read) steps_.push_back({Step::Kind::Read, {}, 0});
        steps_.back().bytes.insert(steps_.back().bytes.end(), data, data + n);
    }
    void slept(std::uint32_t ms) { steps_.push_back({Step::Kind::Sleep, {}, ms}); }

private:
    std::vector<Step> steps_;
};

// A port that passes everything on and records the writes and what was read.
class RecordingPort : public bench::ForwardingPort {
public:
    RecordingPort(std::unique_ptr<platform::SerialPort> port, Recorder& recorder)
        : ForwardingPort(std::move(port)), recorder_(recorder) {}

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
    Recorder& recorder_;
};

// The virtual clock, its sleeps recorded.
class RecordingClock : public platform::Clock {
public:
    RecordingClock(platform::VirtualClock& clock, Recorder& recorder) : clock_(clock), recorder_(recorder) {}
    std::uint64_t now() override { return clock_.now(); }
    void sleep(std::uint32_t ms) override {
        recorder_.slept(ms);
        clock_.sleep(ms);
    }

private:
    platform::VirtualClock& clock_;
    Recorder& recorder_;
};

// The virtual machine with the display on COM3, the driver's port and clock recorded.
class BenchSystem : public platform::System {
public:
    BenchSystem() : line(machine.ports().attach(kCom, display)) {}
    platform::Clock& clock() override { return clock_; }
    platform::MessagePump& pump() override { return machine.pump(); }
    std::unique_ptr<platform::SerialPort> createSerialPort() override {
        return std::make_unique<RecordingPort>(machine.createSerialPort(), recorder);
    }
    std::unique_ptr<platform::PeriodicTimer> createTimer() override { return machine.createTimer(); }
    std::unique_ptr<platform::SettingsStore> openSettings(const std::string& fileName) override {
        return machine.openSettings(fileName);
    }
    std::uint64_t nowUs() { return machine.clock().nowUs(); }

    sim::VirtualSystem machine;
    sim::DisplayModel display;
    sim::SimulatedLine& line;
    Recorder recorder;
    bool writeWaits = false;   // how the driver's port writes (the replay's write always waits)

private:
    RecordingClock clock_{machine.clock(), recorder};
};

struct Run {
    std::string name;
    std::size_t writes = 0, bytesOut = 0, bytesIn = 0;
    double elapsedMs = 0, wireMs = 0, replayMs = 0;
    std::string replayError;
};

// Replays the steps on a port of its own on the same line: each write returns
// once its bytes have crossed, each read waits for the bytes the display sent.
double replay(BenchSystem& system, const std::vector<Step>& steps, std::string& error) {
    std::unique_ptr<platform::SerialPort> port = system.machine.createSerialPort();
    if (!port->open(kCom, dislet::displayLineSettings())) return error = "cannot open COM3", 0;
    system.line.setWriteWaitsForWire(true);
    const std::uint64_t start = system.nowUs();
    std::vector<std::uint8_t> buffer;
    for (std::size_t i = 0; i < steps.size() && error.empty(); ++i) {
        const Step& step = steps[i];
        switch (step.kind) {
        case Step::Kind::Write: port->write(step.bytes.data(), step.bytes.size()); break;
        case Step::Kind::Sleep: system.machine.clock().sleep(step.sleepMs); break;
        case Step::Kind::Read:
            buffer.assign(step.bytes.size(), 0);
            if (port->read(buffer.data(), buffer.size()) != buffer.size() || buffer != step.bytes)
                error = "step " + std::to_string(i) + ": the display answered otherwise";
            break;
        }
    }
    const double elapsedMs = static_cast<double>(system.nowUs() - start) / 1000.0;
    system.line.setWriteWaitsForWire(system.writeWaits);
    port->close();
    return elapsedMs;
}

// One exchange through the protocol, measured, then replayed; the protocol's
// port is closed meanwhile, so that the replay has the line to itself.
Run measure(const std::string& name, BenchSystem& system, dislet::DisplayProtocol& protocol, int repeat,
            const std::function<void()>& exchange) {
    Run run;
    run.name = name;
    system.machine.clock().advanceBy(100);   // the line quiet
    system.recorder.clear();
    const std::uint64_t start = system.nowUs();
    for (int i = 0; i < repeat; ++i) exchange();
    run.elapsedMs = static_cast<double>(system.nowUs() - start) / 1000.0;
    const std::vector<Step> steps = system.recorder.steps();
    for (const Step& s : steps) {
        if (s.kind == Step::Kind::Write) {
            ++run.writes;
            run.bytesOut += s.bytes.size();
        } else if (s.kind == Step::Kind::Read) {
            run.bytesIn += s.bytes.size();
        }
    }
    run.wireMs = static_cast<double>(run.bytesOut + run.bytesIn) * dislet::displayLineSettings().byteTimeUs() / 1000.0;
    protocol.close();
    system.machine.clock().advanceBy(100);
    run.replayMs = replay(system, steps, run.replayError);
    protocol.open();
    return run;
}

void printRun(const Run& run) {
    std::printf("  %-26s %6zu %9zu %8zu %10.3f %8.3f %6.3f %9.3f %6.3f\n", run.name.c_str(), run.writes, run.bytesOut,
                run.bytesIn, run.elapsedMs, run.wireMs, run.wireMs > 0 ? run.elapsedMs / run.wireMs : 0.0,
                run.replayMs, run.replayMs > 0 ? run.elapsedMs / run.replayMs : 0.0);
}

// The three walks, and the text alone; false when a replay differed or the
// display did not show what was sent.
bool walks(BenchSystem& system, dislet::DisplayProtocol& protocol, const dislet::DisplayStatus& status, int repeat) {
    const std::string shown = text::utf8ToCp1251("Итого к оплате:      1 234.50 руб. Спасибо").substr(0, 40);
    std::printf("  %-26s %6s %9s %8s %10s %8s %6s %9s %6s\n", "", "writes", "bytes out", "bytes in", "elapsed ms",
                "wire ms", "/wire", "replay ms", "/rep.");
    std::vector<Run> runs;
    runs.push_back(measure("a line of 40 characters", system, protocol, repeat, [&] {
        protocol.setCursor(1);
        protocol.writeText(shown);
    }));
    const std::string textShown = system.display.screenBytes();
    runs.push_back(measure("text alone (40 characters)", system, protocol, repeat, [&] { protocol.writeText(shown); }));
    runs.push_back(measure("clear", system, protocol, repeat, [&] { protocol.clearAll(); }));
    const int errorAfterClear = status.lastError;
    const std::string cleared = system.display.screenBytes();
    runs.push_back(measure("cursor move", system, protocol, repeat, [&] { protocol.setCursor(21); }));
    const int errorAfterCursor = status.lastError;
    const int cursor = system.display.cursor();
    for (const Run& r : runs) printRun(r);
    bool ok = true;
    for (const Run& r : runs)
        if (!r.replayError.empty()) {
            std::printf("  replay of %s failed: %s\n", r.name.c_str(), r.replayError.c_str());
            ok = false;
        }
    const bool textRight = textShown == dislet::ToDisplayText(shown);
    std::printf("  the display showed the line: %s; the clear left %s; the cursor at %d; codes %d and %d\n",
                textRight ? "yes" : "NO", cleared == std::string(40, ' ') ? "blanks" : "SOMETHING",
                cursor, errorAfterClear, errorAfterCursor);
    ok = ok && textRight && cleared == std::string(40, ' ') && cursor == 21 && errorAfterClear == 0 &&
         errorAfterCursor == 0;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int replyDelayMs = 0;
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--reply-delay") && i + 1 < argc && std::atoi(argv[i + 1]) >= 0) {
            replyDelayMs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            repeat = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--reply-delay MS] [--repeat N]\n"
                         "  MS: the display model's answer delay (default 0); N: each walk N times in a row (default 1)\n",
                         argv[0]);
            return 2;
        }
    }
    BenchSystem system;
    system.display.replies().setBaseDelayMs(static_cast<std::uint32_t>(replyDelayMs));
    dislet::DisplayStatus status;
    dislet::DisplayProtocol protocol(system, status);
    protocol.pointAt(kCom);
    if (!protocol.open()) {
        std::fprintf(stderr, "cannot open the display's COM%d\n", kCom);
        return 1;
    }

    std::printf("zv-dislet-bench: dislet's display layer against the in-process display model, virtual time,\n"
                "9600 baud (10 bits a byte), the model answering after %d ms; %d time(s) each\n",
                replyDelayMs, repeat);
    bool ok = true;
    for (bool writeWaits : {false, true}) {
        std::printf("\nthe driver's port: %s\n", writeWaits ? "a write returns once its bytes have crossed (serial.sys)"
                                                           : "a write returns at once (Wine on a pty)");
        system.writeWaits = writeWaits;
        system.line.setWriteWaitsForWire(writeWaits);
        ok = walks(system, protocol, status, repeat) && ok;
    }
    protocol.close();
    return ok ? 0 : 1;
}
