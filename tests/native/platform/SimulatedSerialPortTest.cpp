// The virtual-time serial wire: timing, time-outs, polling, purge, open
// failures, the wire log and what the device model sees.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "sim/core/SimulatedSerialPort.h"
#include "sim/core/VirtualSystem.h"
#include "sim/echo/EchoModel.h"

using platform::CommTimeouts;
using platform::LineSettings;
using sim::Bytes;

namespace {

// A model built from a lambda; records when and what it received.
class LambdaModel : public sim::DeviceModel {
public:
    using Handler = std::function<void(const Bytes&, sim::DeviceLink&)>;
    // Without a handler the model only records, so it stands for a device that takes bytes and
    // stays silent.
    explicit LambdaModel(Handler h = nullptr) : handler_(std::move(h)) {}
    // The chunk and its arrival time are stored before the handler runs, so a test can check what
    // came in even when the handler sends nothing. The time is link.now(), in whole milliseconds,
    // not microseconds.
    void onReceive(const std::uint8_t* d, std::size_t n, sim::DeviceLink& link) override {
        chunks.emplace_back(d, d + n);
        times.push_back(link.now());
        if (handler_) handler_(chunks.back(), link);
    }
    void onLineSettings(const LineSettings& s, sim::DeviceLink&) override { settings.push_back(s); }
    void onHostOpen(sim::DeviceLink&) override { ++opens; }
    void onHostClose(sim::DeviceLink&) override { ++closes; }

    std::vector<Bytes> chunks;
    std::vector<std::uint64_t> times;
    std::vector<LineSettings> settings;
    int opens = 0, closes = 0;

private:
    Handler handler_;
};

// With no time-outs given, the default CommTimeouts apply, and a read on such a port has no limit
// of its own. A baud of 0 is passed on unchanged; the open-failure test uses that to get settings
// refused.
LineSettings line(std::uint32_t baud, CommTimeouts t = {}) {
    LineSettings s;
    s.baud = baud;
    s.timeouts = t;
    return s;
}

// Sets only the read side. A read of n bytes may take mult * n + constant milliseconds in all: (1,
// 3, 20) gives a 5-byte read 3 * 5 + 20 = 35 ms. The interval limits the gap between bytes, and 0
// turns it off.
CommTimeouts readTimeouts(std::uint32_t interval, std::uint32_t mult, std::uint32_t constant) {
    CommTimeouts t;
    t.readInterval = interval;
    t.readTotalMultiplier = mult;
    t.readTotalConstant = constant;
    return t;
}

// Rounds once for a whole burst, not once per byte: ten bytes at 9600 baud are 10417 us, not 10 *
// 1042 = 10420. Call it once for each burst and add the results, as each burst is rounded by
// itself: two bursts of ten make 20834 us, whereas us(bt, 20) gives 20833.
std::uint64_t us(double byteUs, std::size_t n) { return static_cast<std::uint64_t>(std::llround(byteUs * n)); }

// Every test gets its own machine with the clock at 0, so the tests can compare absolute times.
// The clock member refers into sys and must stay declared after it, because members are
// initialised in order of declaration.
struct Fixture : ::testing::Test {
    sim::VirtualSystem sys;
    platform::VirtualClock& clock = sys.clock();
};

}  // namespace

using SimulatedSerialPort = Fixture;

TEST_F(SimulatedSerialPort, WireTimingAt9600) {
    sim::EchoModel echo;
    sim::SimulatedLine& com1 = sys.ports().attach(1, echo);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(1, line(9600)));
    const double bt = 10000.0 / 9600 * 1000;  // 1041.67 us
    EXPECT_DOUBLE_EQ(port->lineSettings().byteTimeUs(), bt);

    const Bytes data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(port->writeBytes(data), 10u);
    EXPECT_EQ(clock.nowUs(), 0u);  // write returns at once
    EXPECT_EQ(port->outputQueued(), 10u);

    // Nothing can be back before the 10 bytes went out and the first echo byte came in.
    const std::uint64_t firstBack = us(bt, 10) + us(bt, 1);
    std::size_t q;
    // The empty loop body is enough because each poll that finds nothing moves virtual time on.
    // Without that the loop would never end.
    while ((q = port->inputQueued()) == 0) {
    }
    EXPECT_EQ(q, 1u);
    // 10417 + 1042 = 11459 us, which is no multiple of the 100 us poll quantum: the clock stops
    // exactly at the arrival instead of stepping past it.
    EXPECT_EQ(clock.nowUs(), firstBack);
    EXPECT_EQ(port->outputQueued(), 0u);
    EXPECT_EQ(echo.received(), data);

    while (port->inputQueued() < 10) {
    }
    EXPECT_EQ(clock.nowUs(), us(bt, 10) + us(bt, 10));  // 20.833 ms round trip
    EXPECT_EQ(port->readBytes(10), data);
    // The ten echoed bytes form one record, not ten, because the model sent them as one burst.
    ASSERT_EQ(com1.log().size(), 3u);  // open, ->dev, <-dev
    EXPECT_EQ(com1.log()[1].kind, sim::WireRecord::Kind::ToDevice);
    EXPECT_EQ(com1.log()[1].endUs, us(bt, 10));
    EXPECT_EQ(com1.log()[2].kind, sim::WireRecord::Kind::FromDevice);
    // The echo starts at the moment the last byte of the request has arrived, with no gap between
    // the two records.
    EXPECT_EQ(com1.log()[2].startUs, us(bt, 10));
}

TEST_F(SimulatedSerialPort, WireTimingAt10416AFrameAndItsAcknowledgement) {
    // rivona's exchange: a 13-byte frame, the register echoes its check byte.
    LambdaModel reg([](const Bytes& b, sim::DeviceLink& link) {
        // Answers only when all 13 bytes come in as one chunk. If the wire split the frame there
        // would be no reply, and the polling loop below would run into its 50 ms limit with seen
        // still 0.
        if (b.size() == 13) link.sendByte(b[12]);
    });
    sys.ports().attach(2, reg);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(2, line(10416, readTimeouts(1, 3, 20))));
    const Bytes frame{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x04, 0x12, 0xF0, 0x01, 0x0F, 0x0F, 0xDA};
    const double bt = 10000.0 / 10416 * 1000;  // 960.06 us
    ASSERT_EQ(port->writeBytes(frame), 13u);
    // WaitForBytes(1, 50): a busy loop on the queue count, never sleeping.
    const std::uint64_t start = clock.now();
    std::size_t seen = 0;
    while ((seen = port->inputQueued()) < 1 && clock.now() - start <= 50) {
    }
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(reg.times, (std::vector<std::uint64_t>{12}));  // about 12.5 ms on the wire
    // 13 bytes take 12481 us and the answer another 960 us, so the byte is in at 13441 us. The
    // model's own time above reads 12 because now() drops the fraction of a millisecond.
    EXPECT_EQ(clock.nowUs(), us(bt, 13) + us(bt, 1));
    EXPECT_EQ(port->readBytes(1), Bytes{0xDA});
    EXPECT_EQ(clock.sleepCalls(), 0u);
}

TEST_F(SimulatedSerialPort, BaudSwitchChangesTheWireTime) {
    sim::EchoModel echo;
    sys.ports().attach(1, echo);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(1, line(9600, readTimeouts(0, 0, 1000))));
    // The new settings replace the old ones as a whole, so the time-outs have to be given again
    // along with the baud rate.
    ASSERT_TRUE(port->setLineSettings(line(57600, readTimeouts(0, 0, 1000))));
    EXPECT_EQ(echo.lastSettings().baud, 57600u);
    port->writeBytes(Bytes(6, 0x55));
    EXPECT_EQ(port->readBytes(6).size(), 6u);
    // Six bytes at 57600 baud take 1042 us each way, 2084 us in all. At the old 9600 baud it would
    // be 6250 us each way.
    EXPECT_EQ(clock.nowUs(), 2 * us(10000.0 / 57600 * 1000, 6));
}

TEST_F(SimulatedSerialPort, ReadTotalTimeOutOnASilentDevice) {
    sim::EchoModel silent(sim::EchoModel::Options{true, 0});
    sys.ports().attach(1, silent);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(1, line(10416, readTimeouts(1, 3, 20))));
    std::uint8_t buf[5];
    EXPECT_EQ(port->read(buf, 5), 0u);
    // 3 * 5 + 20 = 35. The 1 ms interval does not end the read early, because it only starts to
    // count once a first byte is in.
    EXPECT_EQ(clock.now(), 35u);  // 3 ms per byte plus 20 ms

    ASSERT_TRUE(port->setLineSettings(line(9600, readTimeouts(0, 0, 200))));  // dislet: 200 ms per byte
    EXPECT_EQ(port->read(buf, 1), 0u);
    // The clock runs on from the first read: 35 + 200. With a multiplier of 0 the number of bytes
    // asked for plays no part.
    EXPECT_EQ(clock.now(), 235u);
}

TEST_F(SimulatedSerialPort, ReadReturnsShortAtTheIntervalTimeOut) {
    LambdaModel dev([](const Bytes&, sim::DeviceLink& link) { link.send(Bytes{'a', 'b', 'c'}, 10); });
    sys.ports().attach(1, dev);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(1, line(9600, readTimeouts(5, 0, 1000))));
    port->writeBytes(Bytes{'?'});
    std::uint8_t buf[10];
    EXPECT_EQ(port->read(buf, 10), 3u);
    const double bt = 10000.0 / 9600 * 1000;
    // ? crosses (1 byte), 10 ms pause, 3 bytes, then 5 ms without a byte.
    EXPECT_EQ(clock.nowUs(), us(bt, 1) + 10000 + us(bt, 3) + 5000);
}

TEST_F(SimulatedSerialPort, ReadTotalTimeOutCutsASlowReply) {
    LambdaModel dev([](const Bytes&, sim::DeviceLink& link) {
        // Each delay counts from the moment the request arrived, not from the byte before, hence
        // the factor i + 1.
        for (std::uint32_t i = 0; i < 5; ++i) link.sendByte(std::uint8_t('0' + i), 30 * (i + 1));  // one every 30 ms
    });
    sys.ports().attach(1, dev);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(1, line(9600, readTimeouts(0, 10, 50))));
    port->writeBytes(Bytes{'?'});
    std::uint8_t buf[5];
    // The total is 10 * 5 + 50 = 100 ms from the start of the read. The fourth byte would be
    // complete only at about 122 ms, so three are returned. The interval is 0 and cannot end the
    // read in the pauses.
    EXPECT_EQ(port->read(buf, 5), 3u);  // 100 ms: bytes at ~31, ~62, ~93 ms
    EXPECT_EQ(clock.now(), 100u);
    EXPECT_EQ(buf[2], '2');
}

TEST_F(SimulatedSerialPort, MaxDwordIntervalReadsReturnAtOnceOrOnTheFirstByte) {
    LambdaModel dev([](const Bytes&, sim::DeviceLink& link) { link.send(Bytes{'x', 'y'}, 40); });
    sys.ports().attach(1, dev);
    auto port = sys.createSerialPort();
    // A maximum interval with both totals 0 means: hand over what is queued now and do not wait.
    ASSERT_TRUE(port->open(1, line(9600, readTimeouts(CommTimeouts::kMaxDword, 0, 0))));
    std::uint8_t buf[8];
    EXPECT_EQ(port->read(buf, 8), 0u);
    EXPECT_EQ(clock.nowUs(), 100u);  // an empty immediate read costs one poll quantum
    port->writeBytes(Bytes{'?'});
    // With interval and multiplier both at the maximum, a read returns as soon as anything is
    // there and otherwise waits up to the constant, here 500 ms. The request byte written just
    // before is still on its way and is not lost by the change of settings.
    ASSERT_TRUE(port->setLineSettings(
        line(9600, readTimeouts(CommTimeouts::kMaxDword, CommTimeouts::kMaxDword, 500))));
    EXPECT_EQ(port->read(buf, 8), 1u);  // returns with the first byte
    EXPECT_EQ(buf[0], 'x');
    const double bt = 10000.0 / 9600 * 1000;
    // 100 + 1042 + 40000 + 1042 = 42184 us: the first poll, the request, the pause of the device
    // and one reply byte.
    EXPECT_EQ(clock.nowUs(), 100 + us(bt, 1) + 40000 + us(bt, 1));
    EXPECT_EQ(port->read(buf, 8), 1u);
    EXPECT_EQ(port->read(buf, 8), 0u);  // nothing more: waits the 500 ms
    EXPECT_EQ(clock.nowUs(), 100 + us(bt, 1) + 40000 + us(bt, 2) + 500000);
}

TEST_F(SimulatedSerialPort, ReadWithoutTimeOutsWaitsForAllBytes) {
    LambdaModel dev([](const Bytes&, sim::DeviceLink& link) { link.send(Bytes{1, 2, 3, 4}, 1000); });
    sys.ports().attach(1, dev);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(1, line(9600)));
    port->writeBytes(Bytes{0});
    EXPECT_EQ(port->readBytes(4).size(), 4u);
    // The reply begins a full second after the request arrived, so the read was not cut short by
    // any default limit.
    EXPECT_GT(clock.now(), 1000u);
    // Nothing will ever come: the virtual port gives up after 60 s instead of hanging.
    EXPECT_EQ(port->readBytes(1).size(), 0u);
}

TEST_F(SimulatedSerialPort, BusyPollAgainstTheClockTerminates) {
    sys.ports().add(3);  // a cable to nowhere
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(3, line(10416)));
    const std::uint64_t start = clock.now();
    std::size_t polls = 0;
    while (port->inputQueued() < 1 && clock.now() - start <= 250) ++polls;
    // now() counts whole milliseconds, so the first value that breaks the <= 250 condition is 251.
    EXPECT_EQ(clock.now(), 251u);
    // The poll that ends the loop is not counted in polls, which is one reason for the tolerance
    // of 2.
    EXPECT_NEAR(double(polls), 2510.0, 2.0);  // one poll quantum (100 us) each
    EXPECT_EQ(clock.sleepCalls(), 0u);
    // outputQueued polls terminate as well.
    while (port->outputQueued() == 0 && clock.now() - start <= 300) {
    }
    EXPECT_EQ(clock.now(), 301u);
    // So do polls by immediate reads (MAXDWORD interval, no totals).
    LineSettings immediate = line(10416, readTimeouts(CommTimeouts::kMaxDword, 0, 0));
    ASSERT_TRUE(port->setLineSettings(immediate));
    std::uint8_t b;
    while (port->read(&b, 1) == 0 && clock.now() - start <= 400) {
    }
    EXPECT_EQ(clock.now(), 401u);
}

TEST_F(SimulatedSerialPort, WaitForInputJumpsToTheArrivalOrTheLimit) {
    sim::EchoModel echo;
    sys.ports().attach(1, echo);
    sys.ports().add(3);  // a cable to nowhere
    auto port = sys.createSerialPort();
    EXPECT_EQ(port->waitForInput(1, 100), 0u) << "closed";
    EXPECT_EQ(clock.nowUs(), 0u);

    // Nothing comes: the whole limit passes, at once and without sleeping.
    ASSERT_TRUE(port->open(3, line(9600, readTimeouts(0, 0, 200))));
    // The limit given here counts, not the port's read time-out of 200 ms: the wait lasts the full
    // 250.
    EXPECT_EQ(port->waitForInput(1, 250), 0u);
    EXPECT_EQ(clock.nowUs(), 250000u);
    EXPECT_EQ(clock.sleepCalls(), 0u);
    port->close();

    // The echo of ten bytes: it returns when the sixth is in, and leaves them queued.
    ASSERT_TRUE(port->open(1, line(9600, readTimeouts(0, 0, 200))));
    const double bt = 10000.0 / 9600 * 1000;
    const std::uint64_t start = clock.nowUs();
    const Bytes data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    port->writeBytes(data);
    EXPECT_EQ(port->waitForInput(6, 1000), 6u);
    // 10417 us for the request plus 6250 us for six echo bytes. The wait ends on the sixth byte
    // although four more are on their way.
    EXPECT_EQ(clock.nowUs() - start, us(bt, 10) + us(bt, 6));
    EXPECT_EQ(port->waitForInput(3, 1000), 6u) << "enough already: at once";
    EXPECT_EQ(clock.nowUs() - start, us(bt, 10) + us(bt, 6));
    EXPECT_EQ(port->waitForInput(10, 1000), 10u);
    EXPECT_EQ(clock.nowUs() - start, us(bt, 10) + us(bt, 10));
    EXPECT_EQ(port->waitForInput(11, 30), 10u) << "one more than comes: the limit";
    EXPECT_EQ(clock.nowUs() - start, us(bt, 10) + us(bt, 10) + 30000);
    // All ten bytes are still there after four waits that found some: waiting counts the bytes but
    // takes none.
    EXPECT_EQ(port->readBytes(10), data);

    // A limit of 0 is one poll: a loop on it against the clock still ends.
    const std::uint64_t loopStart = clock.now();
    while (port->waitForInput(1, 0) == 0 && clock.now() - loopStart <= 5) {
    }
    EXPECT_EQ(clock.now(), loopStart + 6);

    // The port's own read time-outs are as they were.
    std::uint8_t b;
    const std::uint64_t readStart = clock.now();
    // Had one of the waits above left its own limit in the port's time-outs, this read would not
    // take exactly 200 ms.
    EXPECT_EQ(port->read(&b, 1), 0u);
    EXPECT_EQ(clock.now() - readStart, 200u);
}

TEST_F(SimulatedSerialPort, PurgeDropsQueuedInputButNotBytesStillOnTheWire) {
    LambdaModel dev([](const Bytes&, sim::DeviceLink& link) { link.send(Bytes(10, 0x41)); });
    sim::SimulatedLine& com = sys.ports().attach(1, dev);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(1, line(9600, readTimeouts(0, 0, 100))));
    port->writeBytes(Bytes{0});
    // The loop stops at the moment the third byte arrives. The fourth is due about 1 ms later, so
    // the purge finds exactly three bytes in the queue.
    while (port->inputQueued() < 3) {
    }
    ASSERT_TRUE(port->purge(true, false));
    EXPECT_EQ(port->inputQueued(), 0u);
    // Ten are asked for and seven come, so the read ends by its 100 ms total. That leaves ample
    // time for seven bytes of about 1 ms each.
    EXPECT_EQ(port->readBytes(10).size(), 7u);  // the rest arrives after the purge
    EXPECT_NE(com.dump().find("dropped rx=3 tx=0"), std::string::npos) << com.dump();
}

TEST_F(SimulatedSerialPort, PurgeDropsOutputNotYetSent) {
    LambdaModel dev;
    sim::SimulatedLine& com = sys.ports().attach(1, dev);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(1, line(9600)));
    port->writeBytes(Bytes(100, 0x55));
    // The purge comes at the same virtual instant as the write, so not even the first byte gets
    // out. The 200 ms sleep is longer than the 104 ms that 100 bytes would need.
    port->purge(false, true);
    EXPECT_EQ(port->outputQueued(), 0u);
    clock.sleep(200);
    EXPECT_TRUE(dev.chunks.empty());

    port->writeBytes(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    clock.sleep(5);  // bytes 0..4 have started (byte 4 at 4.17 ms), byte 5 starts at 5.21 ms
    port->purge(true, true);
    clock.sleep(100);
    // A byte that has started is finished and one that has not is dropped. The five that remain
    // still reach the model together, as one chunk.
    ASSERT_EQ(dev.chunks.size(), 1u);
    EXPECT_EQ(dev.chunks[0], (Bytes{1, 2, 3, 4, 5}));
    EXPECT_NE(com.dump().find("purge"), std::string::npos);
}

TEST_F(SimulatedSerialPort, OpenFailsOnAbsentUnavailableOrBusyPorts) {
    sim::EchoModel echo;
    sim::SimulatedLine& com2 = sys.ports().attach(2, echo);
    auto a = sys.createSerialPort();
    auto b = sys.createSerialPort();
    EXPECT_FALSE(a->open(7, line(9600)));  // no such port
    EXPECT_FALSE(a->isOpen());
    com2.setAvailable(false);
    EXPECT_FALSE(a->open(2, line(9600)));  // absent device / in use by another program
    com2.setAvailable(true);
    LineSettings bad = line(0);
    EXPECT_FALSE(a->open(2, bad));          // settings refused
    // The same object opens the same port after three failures, so a refused attempt leaves
    // neither of them occupied.
    ASSERT_TRUE(a->open(2, line(9600)));
    EXPECT_EQ(a->portNumber(), 2);
    EXPECT_FALSE(b->open(2, line(9600)));   // exclusive
    a->close();
    EXPECT_FALSE(a->isOpen());
    EXPECT_EQ(a->portNumber(), 0);
    EXPECT_TRUE(b->open(2, line(9600)));

    // A closed port transfers nothing and a read fails at once.
    std::uint8_t buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(a->write(buf, 4), 0u);
    EXPECT_EQ(a->read(buf, 4), 0u);
    EXPECT_EQ(a->inputQueued(), 0u);
    EXPECT_FALSE(a->purge(true, true));
    EXPECT_FALSE(a->setLineSettings(line(9600)));
    // None of the failed opens or calls on a closed port used any virtual time, not even a poll
    // quantum.
    EXPECT_EQ(clock.nowUs(), 0u);
    sys.ports().remove(2);  // the port disappears under an open handle
    EXPECT_FALSE(b->isOpen());
}

// An unplugged cable is found by the next call on the open port that
// notices (every call, or on Wine's reading only writes and queue counts: a
// purge succeeds and a read answers nothing at once): the port closes itself
// as gone, the model keeps its state, opens fail until the cable is back,
// and then the same port opens as before.
TEST_F(SimulatedSerialPort, AnUnpluggedCableIsFoundGoneByTheNextCall) {
    using Seen = sim::SimulatedLine::GoneSeenBy;
    using Call = std::function<void(platform::SerialPort&)>;
    // One row for each port call, with whether that call notices the missing cable on the narrower
    // reading. The purge row leaves its result unchecked, since on that reading a purge succeeds.
    const struct {
        const char* name;
        Call call;
        bool seenOnWine;
    } calls[] = {
        {"write", [](platform::SerialPort& p) { EXPECT_EQ(p.writeBytes(Bytes{1, 2}), 0u); }, true},
        {"read", [](platform::SerialPort& p) { EXPECT_EQ(p.readBytes(2).size(), 0u); }, false},
        {"waitForInput", [](platform::SerialPort& p) { EXPECT_EQ(p.waitForInput(1, 500), 0u); }, true},
        {"inputQueued", [](platform::SerialPort& p) { EXPECT_EQ(p.inputQueued(), 0u); }, true},
        {"outputQueued", [](platform::SerialPort& p) { EXPECT_EQ(p.outputQueued(), 0u); }, true},
        {"purge", [](platform::SerialPort& p) { p.purge(true, true); }, false},
        {"setLineSettings", [](platform::SerialPort& p) { EXPECT_FALSE(p.setLineSettings(line(9600))); }, true},
    };
    for (const Seen seenBy : {Seen::EveryCall, Seen::WritesAndQueries}) {
        for (const auto& c : calls) {
            const bool seen = seenBy == Seen::EveryCall || c.seenOnWine;
            SCOPED_TRACE(std::string(c.name) + (seenBy == Seen::EveryCall ? ", every call" : ", writes and queries"));
            // A new machine for each pair of call and reading. The clock, the log and the counts
            // of opens and closes checked below would otherwise carry over from the pair before.
            sim::VirtualSystem machine;
            LambdaModel dev;
            sim::SimulatedLine& com = machine.ports().attach(3, dev);
            auto port = machine.createSerialPort();
            ASSERT_TRUE(port->open(3, line(9600, readTimeouts(0, 0, 200))));
            com.unplug(seenBy);
            EXPECT_TRUE(port->isOpen()) << "nothing notices before a call";
            EXPECT_FALSE(port->deviceGone());
            const std::uint64_t before = machine.clock().nowUs();
            c.call(*port);
            // The port has a 200 ms read time-out and waitForInput asks for 500 ms, so a call that
            // waited for the absent device would show here.
            EXPECT_EQ(machine.clock().nowUs(), before) << "no time-out waited";
            EXPECT_EQ(port->isOpen(), !seen);
            EXPECT_EQ(port->deviceGone(), seen);
            if (!seen) {
                // Brings the calls that noticed nothing to the same state as the others, so that
                // the checks below hold for every row.
                port->writeBytes(Bytes{1});   // a write always notices
                EXPECT_TRUE(port->deviceGone());
            }
            EXPECT_EQ(port->portNumber(), 0);
            EXPECT_FALSE(com.hostOpen());
            EXPECT_EQ(dev.closes, 1);
            EXPECT_EQ(com.log().back().note, "device gone");
            EXPECT_FALSE(port->open(3, line(9600))) << "unplugged";
            EXPECT_FALSE(port->deviceGone()) << "open() forgets it";
            com.plugIn();
            ASSERT_TRUE(port->open(3, line(9600)));
            // Two, not three: the open refused while the cable was out is not counted, and the
            // model was not told of it either.
            EXPECT_EQ(com.opens(), 2u);
            EXPECT_EQ(dev.opens, 2);
            EXPECT_TRUE(dev.chunks.empty());
        }
    }
}

// A read or wait in progress ends when the cable is pulled; what either end
// sends while it is out is lost; a silent device is only ever a time-out.
TEST_F(SimulatedSerialPort, AWaitEndsWhenTheCableIsPulledAndSilenceIsATimeOut) {
    LambdaModel dev;
    sim::SimulatedLine& com = sys.ports().attach(2, dev);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(2, line(9600, readTimeouts(0, 0, 5000))));
    std::uint8_t b = 0;
    EXPECT_EQ(port->read(&b, 1), 0u);
    EXPECT_EQ(clock.now(), 5000u);
    EXPECT_EQ(port->waitForInput(1, 300), 0u);
    EXPECT_TRUE(port->isOpen()) << "a time-out is no device gone";
    EXPECT_FALSE(port->deviceGone());

    port->writeBytes(Bytes{1, 2, 3, 4, 5, 6, 7, 8});   // on the wire for 8.3 ms
    // The action is due 2 ms from now in virtual time. Time only moves while the port waits, so it
    // runs in the middle of the read below.
    com.schedule(2, [&] {
        com.unplug();
        com.send(Bytes{9, 9});
    });
    const std::uint64_t start = clock.now();
    EXPECT_EQ(port->read(&b, 1), 0u);
    EXPECT_EQ(clock.now(), start + 2) << "the read ended at the pull";
    EXPECT_TRUE(port->deviceGone());
    clock.sleep(20);
    EXPECT_TRUE(dev.chunks.empty()) << "the device got nothing";
    // All eight written bytes count as lost, although the first had crossed by 2 ms: the model
    // gets a burst only when it is complete. The other two are those the device sent after the
    // pull.
    EXPECT_EQ(com.lostBytes(), 8u + 2u);
    EXPECT_NE(com.dump().find("(unplugged)"), std::string::npos) << com.dump();
}

TEST_F(SimulatedSerialPort, WireLogRecordsBothDirectionsWithTimes) {
    LambdaModel dev([](const Bytes& b, sim::DeviceLink& link) {
        if (b[0] == 0x04) link.sendByte(0x06, 2);  // ACK after 2 ms
    });
    sim::SimulatedLine& com = sys.ports().attach(4, dev);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(4, line(9600, readTimeouts(0, 0, 200))));
    const Bytes clear{0x04, 0x01, 0x43, 0x31, 0x58, 0x17};
    // The queues are empty, but the purge still leaves a record, which is log[1] below.
    port->purge(true, true);
    port->writeBytes(clear);
    EXPECT_EQ(port->readBytes(1), Bytes{0x06});
    port->writeBytes(Bytes{0x1B, 0x47});
    // Gives the last two bytes the 2.08 ms they need to reach the model. No reply follows, since
    // the handler answers only a chunk that begins with 0x04.
    clock.sleep(10);
    EXPECT_EQ(com.framesToDevice(), (std::vector<Bytes>{clear, Bytes{0x1B, 0x47}}));
    EXPECT_EQ(com.bytesToDevice(), (Bytes{0x04, 0x01, 0x43, 0x31, 0x58, 0x17, 0x1B, 0x47}));
    EXPECT_EQ(com.bytesFromDevice(), Bytes{0x06});
    const double bt = 10000.0 / 9600 * 1000;
    const auto& log = com.log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].kind, sim::WireRecord::Kind::Open);
    EXPECT_EQ(log[1].kind, sim::WireRecord::Kind::Purge);
    EXPECT_EQ(log[2].kind, sim::WireRecord::Kind::ToDevice);
    EXPECT_EQ(log[3].kind, sim::WireRecord::Kind::FromDevice);
    // 6250 + 2000 = 8250 us, and the record ends at 9292 us after one byte time.
    EXPECT_EQ(log[3].startUs, us(bt, 6) + 2000);
    EXPECT_EQ(log[3].endUs, us(bt, 6) + 2000 + us(bt, 1));
    EXPECT_EQ(log[4].startUs, log[3].endUs);  // the next write starts when the read returned
    const std::string dump = com.dump();
    EXPECT_NE(dump.find("->dev [6] 04 01 43 31 58 17"), std::string::npos) << dump;
    EXPECT_NE(dump.find("<-dev [1] 06"), std::string::npos) << dump;
    com.clearLog();
    EXPECT_TRUE(com.log().empty());
}

TEST_F(SimulatedSerialPort, TheModelSeesLineSettingsOpenCloseAndModemLines) {
    LambdaModel dev;
    sim::SimulatedLine& com = sys.ports().attach(1, dev);
    auto port = sys.createSerialPort();
    LineSettings s = line(10416);
    s.xonLim = 1;
    s.xoffLim = 1;
    s.inQueue = 512;
    s.outQueue = 512;
    ASSERT_TRUE(port->open(1, s));
    EXPECT_EQ(dev.opens, 1);
    ASSERT_EQ(dev.settings.size(), 1u);
    EXPECT_EQ(dev.settings[0].baud, 10416u);
    EXPECT_EQ(dev.settings[0].xonLim, std::optional<std::uint16_t>(1));
    // The request left xonXoff and dtr unset, yet the model sees them with values: it gets the
    // request merged with what the port already had. The port's own lineSettings() returns the
    // request without those additions.
    EXPECT_EQ(dev.settings[0].xonXoff, std::optional<bool>(false));  // kept as the port reported it
    EXPECT_EQ(dev.settings[0].dtr, std::optional<bool>(true));
    EXPECT_EQ(port->lineSettings(), s);  // as asked
    s.baud = 11520;
    ASSERT_TRUE(port->setLineSettings(s));
    EXPECT_EQ(com.lineSettings().baud, 11520u);
    EXPECT_TRUE(port->setDtr(false));
    EXPECT_FALSE(com.dtr());
    EXPECT_TRUE(com.rts());
    // A change of DTR reaches the model as one more onLineSettings call, not through a separate
    // callback.
    EXPECT_EQ(dev.settings.back().dtr, std::optional<bool>(false));
    port->close();
    EXPECT_EQ(dev.closes, 1);
    EXPECT_FALSE(com.hostOpen());
    EXPECT_EQ(com.opens(), 1u);
}

TEST_F(SimulatedSerialPort, BytesAreLostWhilstClosedOrWhenTheInputQueueIsFull) {
    LambdaModel dev;
    sim::SimulatedLine& com = sys.ports().attach(1, dev);
    com.send(Bytes{1, 2, 3});  // nobody listens
    clock.sleep(10);
    EXPECT_EQ(com.lostBytes(), 3u);
    auto port = sys.createSerialPort();
    LineSettings s = line(9600);
    s.inQueue = 4;
    ASSERT_TRUE(port->open(1, s));
    com.send(Bytes(6, 9));
    clock.sleep(10);
    EXPECT_EQ(port->inputQueued(), 4u);
    // The count runs on over the life of the line: three bytes sent before the open, and two of
    // the six that found the queue of four full.
    EXPECT_EQ(com.lostBytes(), 5u);
    EXPECT_NE(com.dump().find("input queue full"), std::string::npos);
}

TEST_F(SimulatedSerialPort, AStalledTransmitterTakesTheWriteTimeOut) {
    LambdaModel dev;
    sim::SimulatedLine& com = sys.ports().attach(1, dev);
    auto port = sys.createSerialPort();
    CommTimeouts t;
    t.writeTotalMultiplier = 10;
    t.writeTotalConstant = 10;
    ASSERT_TRUE(port->open(1, line(9600, t)));
    com.setTxStalled(true);
    EXPECT_EQ(port->writeBytes(Bytes(8, 0)), 0u);
    // 10 * 8 + 10 = 90 ms, the write total for eight bytes.
    EXPECT_EQ(clock.now(), 90u);
    com.setTxStalled(false);
    // From here a write returns only when its bytes have left. By default it returns at once, as
    // the first timing test shows.
    com.setWriteWaitsForWire(true);
    EXPECT_EQ(port->writeBytes(Bytes(8, 0)), 8u);
    // Only the eight new bytes take wire time, 8333 us. Those of the write that timed out are not
    // sent later, or this would be twice as long.
    EXPECT_EQ(clock.nowUs(), 90000 + us(10000.0 / 9600 * 1000, 8));
}

TEST_F(SimulatedSerialPort, ScheduledActionsSendUnsolicitedBytes) {
    // A cashier scans a barcode 1.5 s after the port opened.
    struct Scanner : sim::DeviceModel {
        void onReceive(const std::uint8_t*, std::size_t, sim::DeviceLink&) override {}
        void onHostOpen(sim::DeviceLink& link) override {
            link.schedule(1500, [&link] { link.send(Bytes{0x00, 0x00, 0x01, 0x99}); });
            // Due before the barcode, so if the cancel failed, 0xEE would be the first byte read
            // and the comparison below would not hold.
            const auto never = link.schedule(1000, [&link] { link.sendByte(0xEE); });
            link.cancel(never);
        }
    } scanner;
    sys.ports().attach(1, scanner);
    auto port = sys.createSerialPort();
    ASSERT_TRUE(port->open(1, line(9600, readTimeouts(0, 0, 2000))));
    EXPECT_EQ(port->readBytes(4), (Bytes{0x00, 0x00, 0x01, 0x99}));
    // 1500 ms plus 4.17 ms for four bytes, cut to whole milliseconds. The read ends on the fourth
    // byte, not at its 2000 ms limit.
    EXPECT_EQ(clock.now(), 1504u);
}

TEST(VirtualSystem, TimersPortsAndSettingsShareOneClock) {
    sim::VirtualSystem sys(5000);
    sim::EchoModel echo(sim::EchoModel::Options{false, 300});
    sys.ports().attach(1, echo);
    platform::System& s = sys;
    auto port = s.createSerialPort();
    auto timer = s.createTimer();
    ASSERT_TRUE(port->open(1, line(9600)));
    int ticks = 0;
    std::size_t seenAtTick = 0;
    // The callback stops its own timer once it sees input, and that is what ends the loop below.
    timer->start(200, [&] {
        ++ticks;
        seenAtTick = port->inputQueued();  // dislet's 50 ms style polling
        if (seenAtTick) timer->stop();
    });
    port->writeBytes(Bytes{'h', 'i'});
    while (timer->isRunning()) {
        s.pump().processPending();
        // The second check matters: processPending may just have run the tick that stopped the
        // timer, and a further wait could then move the clock past the 5400 expected below.
        if (timer->isRunning()) s.pump().waitForMessage(1000);
    }
    EXPECT_EQ(ticks, 2);  // 200 ms: nothing yet; 400 ms: the echo (at ~304 ms) is there
    EXPECT_EQ(seenAtTick, 2u);
    EXPECT_EQ(s.clock().now(), 5400u);

    auto ini = s.openSettings("Rivona22.ini");
    ini->writeInt("General", "IsEnabled", 1);
    // File, section and key names are matched without regard to case, and every way of opening the
    // file reaches the same stored values.
    EXPECT_EQ(sys.settings("RIVONA22.INI").readInt("general", "isenabled", 0), 1);
    EXPECT_EQ(s.openSettings("rivona22.ini")->readInt("General", "IsEnabled", 0), 1);
}

// The tests that a log changes nothing on the wire rest on this comparison.
TEST(WireLogComparison, FindsTheFirstRecordThatDiffersInKindBytesOrTime) {
    using K = sim::WireRecord::Kind;
    const std::vector<sim::WireRecord> base = {{K::Open, 0, 0, {}, "9600"},
                                               {K::ToDevice, 100, 1100, {0x1F, 0x00}, ""},
                                               {K::FromDevice, 2000, 3000, {0x06}, ""}};
    EXPECT_EQ(sim::firstDifference(base, base), "");
    auto noteOnly = base;
    noteOnly[0].note = "19200";  // notes and end times are not compared
    noteOnly[1].endUs = 1200;
    EXPECT_EQ(sim::firstDifference(noteOnly, base), "");

    struct Case {
        const char* what;
        std::function<void(std::vector<sim::WireRecord>&)> change;
        const char* expected;
    };
    // The changed list is named first in the message and the base after "against". Kinds are
    // printed as numbers, so a new order of the values in WireRecord::Kind would break these
    // texts.
    const Case cases[] = {
        {"a byte", [](auto& v) { v[1].bytes[1] = 0x01; }, "record 1: kind 0 at 100 us [1F 01] against kind 0 at 100 us [1F 00]"},
        {"a start time", [](auto& v) { v[2].startUs = 2001; }, "record 2: kind 1 at 2001 us [06] against kind 1 at 2000 us [06]"},
        {"a kind", [](auto& v) { v[2].kind = K::Lost; }, "record 2: kind 2 at 2000 us [06] against kind 1 at 2000 us [06]"},
        {"one more record", [](auto& v) { v.push_back(v.back()); }, "4 records against 3"},
        {"one record less", [](auto& v) { v.pop_back(); }, "2 records against 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes a fresh copy, so the changes do not add up from one case to the next.
        auto changed = base;
        c.change(changed);
        EXPECT_EQ(sim::firstDifference(changed, base), c.expected);
    }
}
