// The link's waits for input sleep in the port instead of polling its queue
// count: a register that falls silent costs a few port calls per attempt,
// while the limits, the attempts and the results stay those of the link.
#include <gtest/gtest.h>

#include <memory>

#include "rivona/zelvar12/Zelvar12Device.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Zelvar12Keys.h"
#include "sim/core/VirtualSystem.h"
#include "sim/zelvar12/Zelvar12Model.h"

namespace {

using Fault = sim::Zelvar12Model::Fault;

struct Calls {
    std::uint64_t queued = 0;   // inputQueued()
    std::uint64_t waits = 0;    // waitForInput()
    std::uint64_t all() const { return queued + waits; }
};

// The virtual port, counting the calls that ask for input.
class CountingPort : public platform::SerialPort {
public:
    CountingPort(std::unique_ptr<platform::SerialPort> inner, Calls& calls) : inner_(std::move(inner)), calls_(calls) {}
    bool open(int n, const platform::LineSettings& s) override { return inner_->open(n, s); }
    bool isOpen() const override { return inner_->isOpen(); }
    void close() override { inner_->close(); }
    int portNumber() const override { return inner_->portNumber(); }
    bool deviceGone() const override { return inner_->deviceGone(); }
    bool setLineSettings(const platform::LineSettings& s) override { return inner_->setLineSettings(s); }
    platform::LineSettings lineSettings() const override { return inner_->lineSettings(); }
    bool purge(bool rx, bool tx) override { return inner_->purge(rx, tx); }
    std::size_t inputQueued() override {
        ++calls_.queued;
        return inner_->inputQueued();
    }
    std::size_t outputQueued() override { return inner_->outputQueued(); }
    std::size_t read(std::uint8_t* b, std::size_t n) override { return inner_->read(b, n); }
    std::size_t write(const std::uint8_t* d, std::size_t n) override { return inner_->write(d, n); }
    std::size_t waitForInput(std::size_t count, std::uint32_t ms) override {
        ++calls_.waits;
        return inner_->waitForInput(count, ms);
    }
    bool setDtr(bool on) override { return inner_->setDtr(on); }
    bool setRts(bool on) override { return inner_->setRts(on); }

private:
    std::unique_ptr<platform::SerialPort> inner_;
    Calls& calls_;
};

class CountingSystem : public platform::System {
public:
    platform::Clock& clock() override { return sys.clock(); }
    platform::MessagePump& pump() override { return sys.pump(); }
    std::unique_ptr<platform::SerialPort> createSerialPort() override {
        return std::make_unique<CountingPort>(sys.createSerialPort(), calls);
    }
    std::unique_ptr<platform::PeriodicTimer> createTimer() override { return sys.createTimer(); }
    std::unique_ptr<platform::SettingsStore> openSettings(const std::string& name) override {
        return sys.openSettings(name);
    }
    sim::VirtualSystem sys;
    Calls calls;
};

struct QuietRig {
    QuietRig() : line(system.sys.ports().attach(1, model)), dev(system) {
        line.setWriteWaitsForWire(true);
        dev.SetPortNumber(1);
    }
    std::uint64_t now() { return system.sys.clock().now(); }
    CountingSystem system;
    sim::Zelvar12Model model;
    sim::SimulatedLine& line;
    rivona::Zelvar12Device dev;
};

}  // namespace

// 25 attempts, each a frame and 50 ms for its acknowledgement: a count of
// the queue against the clock would poll it every quantum (100 µs here, some
// 500 times an attempt); the wait asks the port a few times an attempt.
TEST(Zelvar12QuietWaits, ASilentRegisterCostsAFewPortCallsPerAttempt) {
    QuietRig rig;
    ASSERT_TRUE(rig.dev.Open());
    rig.model.setFault(Fault::Silent);
    rig.model.clearLogs();
    const Calls before = rig.system.calls;
    const std::uint64_t t0 = rig.now();
    std::uint8_t b = 0;
    EXPECT_EQ(rig.dev.ReadBlock(0xF012, 1, &b), rivona::kErrInterface);
    EXPECT_EQ(rig.model.frames().size(), 25u);
    const std::uint64_t waited = rig.now() - t0;
    EXPECT_GE(waited, 25u * 63u);   // each: the frame on the wire and more than 50 ms
    EXPECT_LT(waited, 25u * 100u + 2000u);
    const std::uint64_t calls = rig.system.calls.all() - before.all();
    EXPECT_LE(calls, 25u * 8u) << "queue polls " << rig.system.calls.queued - before.queued << ", waits "
                               << rig.system.calls.waits - before.waits;
    EXPECT_GE(rig.system.calls.waits - before.waits, 25u);
}

// The register goes silent in the middle of the key emulation: the key wait
// still ends with success after its 240 s, the requests in it all failing,
// without a spin on the queue.
TEST(Zelvar12QuietWaits, TheKeyWaitOfASilentRegisterSleepsThrough240Seconds) {
    QuietRig rig;
    ASSERT_TRUE(rig.dev.Open());
    rig.model.setKeysStuck(true);
    rig.system.sys.clock().scheduleIn(1000, [&] { rig.model.setFault(Fault::Silent); });
    const Calls before = rig.system.calls;
    const std::uint64_t t0 = rig.now();
    rig.model.clearLogs();
    EXPECT_EQ(rig.dev.EmulateKeys(rivona::kKeysEnter), rivona::kErrOk);  // the keys may have run
    const std::uint64_t waited = rig.now() - t0;
    EXPECT_GE(waited, 240000u);
    EXPECT_LT(waited, 240000u + 25u * 100u + 2000u);   // at most one more failed read of RunByte
    const std::uint64_t frames = rig.model.frames().size();
    EXPECT_GT(frames, 2000u);
    EXPECT_LE(rig.system.calls.all() - before.all(), frames * 8u);
}
