// The faulty cable: each kind does what it says to the byte it says, in
// either direction, on its own and inside the virtual-time line; a seed
// always picks the same fault and gives the same run.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sim/core/HexText.h"
#include "sim/core/LineFaults.h"
#include "sim/core/VirtualSystem.h"

using platform::CommTimeouts;
using platform::LineSettings;
using sim::Bytes;
using sim::FaultDirection;
using sim::FaultKind;
using sim::LineFault;
using sim::LineFaults;

namespace {

// Tests a one-shot line fault at two levels. LineFaults is first driven directly: pass() takes a
// byte with its direction and a time in microseconds and appends what comes out, and release()
// hands over bytes that were held. The same faults are then set on a simulated serial line, where
// ScriptModel records what reaches the device and the port shows what comes back. Time there is
// virtual, and the tests move it on with advanceMs. Faults are either spelled out by fault(), so
// that expected bytes can be written down, or drawn from a seed by randomFault().
constexpr FaultDirection kTo = FaultDirection::ToDevice;
constexpr FaultDirection kFrom = FaultDirection::FromDevice;

// Positions count from 0 within the chosen direction. The mask and the inserted byte are set for
// every kind and matter only to Flip and Insert: a flip turns 0x13 into 0x13 ^ 0x41 = 0x52. Delay
// and Cut need a duration, so their tests pass one.
LineFault fault(FaultKind kind, FaultDirection dir, std::uint64_t atByte, std::uint32_t durationMs = 0) {
    LineFault f;
    f.kind = kind;
    f.direction = dir;
    f.atByte = atByte;
    f.flipMask = 0x41;
    f.inserted = 0x99;
    f.durationMs = durationMs;
    return f;
}

// Bytes 0x10, 0x11, ... of `dir`, one every ms from t = 0; what came out and when.
struct Passed {
    Bytes bytes;
    // Runs parallel to bytes: the time of the pass() call that let each byte out, which for a held
    // byte is later than its own.
    std::vector<std::uint64_t> atMs;
};

// Byte i is passed at (fromMs + i) * 1000 microseconds. `fromMs` shifts only the time; the values
// start at 0x10 on each call.
Passed feed(LineFaults& faults, FaultDirection dir, int count, std::uint64_t fromMs = 0) {
    Passed p;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t t = (fromMs + i) * 1000;
        Bytes out;
        faults.pass(dir, static_cast<std::uint8_t>(0x10 + i), t, out);
        for (std::uint8_t b : out) {
            p.bytes.push_back(b);
            p.atMs.push_back(t / 1000);
        }
    }
    return p;
}

TEST(LineFaults, EachKindChangesExactlyTheChosenByteOfItsDirection) {
    struct Case {
        FaultKind kind;
        Bytes expected;   // of the 6 bytes 10 .. 15, the fault on byte 3
    } cases[] = {
        {FaultKind::Drop, {0x10, 0x11, 0x12, 0x14, 0x15}},
        {FaultKind::Flip, {0x10, 0x11, 0x12, 0x13 ^ 0x41, 0x14, 0x15}},
        {FaultKind::Insert, {0x10, 0x11, 0x12, 0x99, 0x13, 0x14, 0x15}},
        {FaultKind::Duplicate, {0x10, 0x11, 0x12, 0x13, 0x13, 0x14, 0x15}},
    };
    for (FaultDirection dir : {kTo, kFrom}) {
        const FaultDirection other = dir == kTo ? kFrom : kTo;
        for (const Case& c : cases) {
            LineFaults faults(fault(c.kind, dir, 3));
            // The other direction goes first through the same object. Six bytes there would reach
            // position 3 and fire the fault if both directions shared one counter.
            const Passed untouched = feed(faults, other, 6);
            EXPECT_EQ(untouched.bytes, (Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15}))
                << faultKindName(c.kind) << ": the other direction is left alone";
            EXPECT_FALSE(faults.fired());
            const Passed hit = feed(faults, dir, 6);
            EXPECT_EQ(hit.bytes, c.expected) << faultKindName(c.kind) << " " << faultDirectionName(dir);
            EXPECT_TRUE(faults.fired());
            ASSERT_EQ(faults.events().size(), 1u);
            EXPECT_NE(faults.events()[0].find("byte 3 " + std::string(faultDirectionName(dir))), std::string::npos)
                << faults.events()[0];
            // Once only: the same positions again pass untouched.
            EXPECT_EQ(feed(faults, dir, 6).bytes, (Bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15}));
        }
    }
}

TEST(LineFaults, DelayHoldsTheByteAndWhatFollowsThenDeliversThemTogether) {
    for (FaultDirection dir : {kTo, kFrom}) {
        // Byte 2 passes at 2 ms, so the hold ends at 2 + 300 = 302 ms, which heldUntilUs gives as
        // 302000.
        LineFaults faults(fault(FaultKind::Delay, dir, 2, 300));
        const Passed before = feed(faults, dir, 5);   // bytes 2, 3, 4 at 2, 3, 4 ms: held
        EXPECT_EQ(before.bytes, (Bytes{0x10, 0x11}));
        ASSERT_TRUE(faults.heldUntilUs(dir));
        EXPECT_EQ(*faults.heldUntilUs(dir), 302000u) << "300 ms after the chosen byte";
        EXPECT_FALSE(faults.heldUntilUs(dir == kTo ? kFrom : kTo));
        // The other direction flows meanwhile.
        EXPECT_EQ(feed(faults, dir == kTo ? kFrom : kTo, 2, 100).bytes, (Bytes{0x10, 0x11}));
        EXPECT_TRUE(faults.release(dir, 301999).empty()) << "not before its time";
        // A byte that comes within the hold is held too.
        Bytes out;
        faults.pass(dir, 0x77, 301000, out);
        EXPECT_TRUE(out.empty());
        // The late 0x77 comes out last, so order is kept, and its arrival at 301 ms did not
        // lengthen the hold.
        EXPECT_EQ(faults.release(dir, 302000), (Bytes{0x12, 0x13, 0x14, 0x77}));
        EXPECT_FALSE(faults.heldUntilUs(dir));
        faults.pass(dir, 0x78, 303000, out);
        EXPECT_EQ(out, Bytes{0x78}) << "after the release the line is normal";
    }
}

TEST(LineFaults, DelayedBytesGoOutFirstWhenTheNextByteComesAfterTheHold) {
    LineFaults faults(fault(FaultKind::Delay, kFrom, 0, 500));
    Bytes out;
    faults.pass(kFrom, 0xA1, 0, out);
    EXPECT_TRUE(out.empty());
    // The hold ended at 500 ms and this byte comes at 600 ms. pass() must itself put out the held
    // byte ahead of the new one, or the two would change places.
    faults.pass(kFrom, 0xA2, 600000, out);   // nobody asked for the release in between
    EXPECT_EQ(out, (Bytes{0xA1, 0xA2}));
}

TEST(LineFaults, CutLosesEverythingInBothDirectionsForItsDuration) {
    for (FaultDirection dir : {kTo, kFrom}) {
        const FaultDirection other = dir == kTo ? kFrom : kTo;
        // The cut runs from 10 ms up to, but not including, 1010 ms. A byte at 1009999
        // microseconds is lost and one at 1010000 gets through. `out` is never cleared, so it
        // collects the survivors of both directions.
        LineFaults faults(fault(FaultKind::Cut, dir, 1, 1000));
        Bytes out;
        faults.pass(dir, 0x01, 0, out);
        faults.pass(dir, 0x02, 10000, out);          // the cut starts here, at 10 ms
        faults.pass(other, 0x03, 500000, out);
        faults.pass(dir, 0x04, 1009999, out);        // last moment of the cut
        EXPECT_EQ(out, Bytes{0x01});
        EXPECT_TRUE(faults.cutAt(10000));
        EXPECT_FALSE(faults.cutAt(1010000));
        faults.pass(other, 0x05, 1010000, out);      // 1000 ms later: alive again
        faults.pass(dir, 0x06, 1010001, out);
        EXPECT_EQ(out, (Bytes{0x01, 0x05, 0x06}));
        // The lost bytes are 0x02, 0x03 and 0x04: the byte that starts the cut is lost as well.
        EXPECT_EQ(faults.bytesLost(), 3u);
    }
}

TEST(LineFaults, ASeedAlwaysPicksTheSameFaultWithinItsBounds) {
    sim::FaultChoice mixed;
    // Each direction has its own window, and the position must fall below the window of the
    // direction that was drawn.
    mixed.windowToDevice = 500;
    mixed.windowFromDevice = 80;
    std::map<FaultKind, int> kinds;
    std::set<FaultDirection> dirs;
    std::set<std::uint64_t> moments;
    for (std::uint64_t seed = 1; seed <= 600; ++seed) {
        const LineFault a = sim::randomFault(seed, mixed);
        const LineFault b = sim::randomFault(seed, mixed);
        EXPECT_EQ(a.describe(), b.describe()) << seed;
        ++kinds[a.kind];
        dirs.insert(a.direction);
        moments.insert(a.atByte);
        EXPECT_LT(a.atByte, a.direction == kTo ? 500u : 80u) << seed;
        // A zero mask would make a flip that changes nothing.
        EXPECT_NE(a.flipMask, 0) << seed;
        if (a.kind == FaultKind::Delay) {
            EXPECT_GE(a.durationMs, 300u);
            EXPECT_LE(a.durationMs, 2000u);
        }
        if (a.kind == FaultKind::Cut) {
            EXPECT_GE(a.durationMs, 1000u);
            EXPECT_LE(a.durationMs, 5000u);
        }
        // The kind given keeps the moment the seed picks.
        sim::FaultChoice fixed = mixed;
        fixed.kind = FaultKind::Flip;
        fixed.direction = a.direction;
        // Fixing the kind must not disturb the draw of the position, so one seed can be compared
        // across kinds. The direction is fixed to the one already drawn because the window, and so
        // the position, depends on it.
        const LineFault f = sim::randomFault(seed, fixed);
        EXPECT_EQ(f.kind, FaultKind::Flip);
        EXPECT_EQ(f.atByte, a.atByte) << seed;
    }
    EXPECT_EQ(kinds.size(), 6u) << "mixed picks every kind";
    // 600 seeds over six kinds average 100 each, so more than 50 leaves room for uneven draws.
    for (const auto& k : kinds) EXPECT_GT(k.second, 50) << faultKindName(k.first);
    EXPECT_EQ(dirs.size(), 2u);
    EXPECT_GT(moments.size(), 60u);
    EXPECT_NE(sim::randomFault(1, mixed).describe(), sim::randomFault(2, mixed).describe());
}

TEST(LineFaults, NamesParseBack) {
    for (FaultKind k : sim::kAllFaultKinds) {
        FaultKind parsed = FaultKind::Drop;
        ASSERT_TRUE(sim::parseFaultKind(faultKindName(k), parsed));
        EXPECT_EQ(parsed, k);
    }
    FaultKind k;
    // "mixed" and "both" name no single kind or direction. The parsers refuse them, and a caller
    // that accepts such words has to handle them itself.
    EXPECT_FALSE(sim::parseFaultKind("mixed", k));
    FaultDirection d;
    ASSERT_TRUE(sim::parseFaultDirection("from-device", d));
    EXPECT_EQ(d, kFrom);
    EXPECT_FALSE(sim::parseFaultDirection("both", d));
}

// ---- inside the virtual-time line ----

// Answers every chunk with the next bytes of `replies`; records chunks and times.
class ScriptModel : public sim::DeviceModel {
public:
    // Each delivery stays a chunk of its own with its time at the same index, so a test can tell
    // one late delivery from several small ones.
    void onReceive(const std::uint8_t* d, std::size_t n, sim::DeviceLink& link) override {
        chunks.emplace_back(d, d + n);
        times.push_back(link.now());
    }
    std::vector<Bytes> chunks;
    std::vector<std::uint64_t> times;
};

LineSettings settings() {
    LineSettings s;
    s.baud = 10000;   // 1 ms a byte
    // In the Win32 timeout scheme a maximum interval with zero totals makes a read return at once
    // with whatever is queued. readAll() relies on not waiting.
    s.timeouts.readInterval = CommTimeouts::kMaxDword;
    return s;
}

// The order of members matters, as they are initialised from top to bottom: the line attaches the
// model to port 1 before the port is created, and the constructor body can then open port 1.
struct LineRig {
    sim::VirtualSystem sys;
    ScriptModel model;
    sim::SimulatedLine& line = sys.ports().attach(1, model);
    std::unique_ptr<platform::SerialPort> port = sys.createSerialPort();
    LineRig() { EXPECT_TRUE(port->open(1, settings())); }

    // Joins the chunks, for tests that care about the bytes and not about how they were delivered.
    Bytes received() {
        Bytes all;
        for (const Bytes& c : model.chunks) all.insert(all.end(), c.begin(), c.end());
        return all;
    }
    // Takes what is queued, at most 64 bytes a call, and shrinks the buffer to the count read; an
    // empty queue gives an empty result.
    Bytes readAll() {
        Bytes out(64);
        out.resize(port->read(out.data(), out.size()));
        return out;
    }
    void advanceMs(std::uint32_t ms) { sys.clock().advanceBy(ms); }
};

TEST(LineFaultsOnTheLine, ToDeviceKindsReachTheModelChanged) {
    struct Case {
        FaultKind kind;
        Bytes expected;
    } cases[] = {
        {FaultKind::Drop, {0xA0, 0xA1, 0xA3}},
        {FaultKind::Flip, {0xA0, 0xA1, 0xA2 ^ 0x41, 0xA3}},
        {FaultKind::Insert, {0xA0, 0xA1, 0x99, 0xA2, 0xA3}},
        {FaultKind::Duplicate, {0xA0, 0xA1, 0xA2, 0xA2, 0xA3}},
    };
    for (const Case& c : cases) {
        LineRig rig;
        rig.line.setFault(fault(c.kind, kTo, 2));
        // The temporary vector lives until the end of this statement, so its pointer is good only
        // during the write call.
        rig.port->write(Bytes{0xA0, 0xA1, 0xA2, 0xA3}.data(), 4);
        // Four bytes, or five with an insertion, need at most 5 ms at 1 ms each, so 10 ms lets all
        // of them cross.
        rig.advanceMs(10);
        EXPECT_EQ(rig.received(), c.expected) << faultKindName(c.kind);
        EXPECT_EQ(rig.line.bytesToDevice(), (Bytes{0xA0, 0xA1, 0xA2, 0xA3})) << "the log keeps what the driver wrote";
        if (c.kind == FaultKind::Drop) {
            EXPECT_NE(rig.line.dump().find("lost [1] A2 (line fault to-device)"), std::string::npos) << rig.line.dump();
        }
    }
}

TEST(LineFaultsOnTheLine, FromDeviceKindsReachThePortChanged) {
    struct Case {
        FaultKind kind;
        Bytes expected;
    } cases[] = {
        {FaultKind::Drop, {0xB0, 0xB2}},
        {FaultKind::Flip, {0xB0, 0xB1 ^ 0x41, 0xB2}},
        {FaultKind::Insert, {0xB0, 0x99, 0xB1, 0xB2}},
        {FaultKind::Duplicate, {0xB0, 0xB1, 0xB1, 0xB2}},
    };
    for (const Case& c : cases) {
        LineRig rig;
        rig.line.setFault(fault(c.kind, kFrom, 1));
        rig.line.send(Bytes{0xB0, 0xB1, 0xB2});
        rig.advanceMs(10);
        EXPECT_EQ(rig.readAll(), c.expected) << faultKindName(c.kind);
    }
}

TEST(LineFaultsOnTheLine, ADelayFromTheDeviceArrivesLateAndInOnePiece) {
    LineRig rig;
    rig.line.setFault(fault(FaultKind::Delay, kFrom, 1, 400));
    rig.line.send(Bytes{0xC0, 0xC1, 0xC2});     // arrive at 1, 2, 3 ms
    rig.advanceMs(5);
    EXPECT_EQ(rig.readAll(), Bytes{0xC0});
    // C3 is due while C1 and C2 are still held, so it must queue behind them instead of arriving
    // at its own time.
    rig.line.send(Bytes{0xC3}, 100);             // at ~106 ms, inside the hold
    rig.advanceMs(396);                           // 401 ms: one short of the release at 402 ms
    EXPECT_EQ(rig.port->inputQueued(), 0u);
    rig.advanceMs(1);
    EXPECT_EQ(rig.sys.clock().now(), 402u);
    EXPECT_EQ(rig.port->inputQueued(), 3u) << "released together at 402 ms";
    EXPECT_EQ(rig.readAll(), (Bytes{0xC1, 0xC2, 0xC3}));
}

TEST(LineFaultsOnTheLine, ADelayToTheDeviceIsOneLateDelivery) {
    LineRig rig;
    rig.line.setFault(fault(FaultKind::Delay, kTo, 0, 1500));
    rig.port->write(Bytes{0xD0, 0xD1}.data(), 2);
    rig.advanceMs(1000);
    EXPECT_TRUE(rig.model.chunks.empty());
    // Written at 1000 ms, D2 crosses at about 1001 ms, inside the hold that ends at 1501 ms, and
    // so joins the same delivery.
    rig.port->write(Bytes{0xD2}.data(), 1);
    rig.advanceMs(1000);
    ASSERT_EQ(rig.model.chunks.size(), 1u);
    EXPECT_EQ(rig.model.chunks[0], (Bytes{0xD0, 0xD1, 0xD2}));
    EXPECT_EQ(rig.model.times[0], 1501u) << "1500 ms after the first byte crossed (at 1 ms)";
}

TEST(LineFaultsOnTheLine, ACutSilencesBothDirectionsThenTheLineWorksAgain) {
    LineRig rig;
    rig.line.setFault(fault(FaultKind::Cut, kTo, 0, 2000));
    rig.port->write(Bytes{0xE0}.data(), 1);   // crosses at 1 ms: the cut starts
    rig.advanceMs(10);
    // The cut was started by a byte to the device, yet this reply at about 11 ms must be lost too.
    rig.line.send(Bytes{0xE1});
    rig.advanceMs(100);
    rig.port->write(Bytes{0xE2}.data(), 1);
    rig.advanceMs(100);
    EXPECT_TRUE(rig.model.chunks.empty());
    EXPECT_EQ(rig.port->inputQueued(), 0u);
    // The clock goes from 210 to 2210 ms, past the end of the cut at 2001 ms.
    rig.advanceMs(2000);
    rig.port->write(Bytes{0xE3}.data(), 1);
    rig.line.send(Bytes{0xE4});
    rig.advanceMs(10);
    EXPECT_EQ(rig.received(), Bytes{0xE3});
    EXPECT_EQ(rig.readAll(), Bytes{0xE4});
    // E0, E1 and E2: one counter covers both directions.
    EXPECT_EQ(rig.line.faults()->bytesLost(), 3u);
}

TEST(LineFaultsOnTheLine, TheSameSeedGivesTheSameRun) {
    auto run = [](std::uint64_t seed) {
        LineRig rig;
        sim::FaultChoice choice;
        choice.windowToDevice = 40;
        choice.windowFromDevice = 40;
        rig.line.setFault(sim::randomFault(seed, choice));
        std::string seen;
        // Ten rounds of four bytes make 40 in each direction, the size of both windows, so
        // whatever position the seed picks lies within the traffic. The values differ from round
        // to round (00 to 03, then 10 to 13), which makes a late or missing byte visible.
        for (int round = 0; round < 10; ++round) {
            Bytes frame;
            for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(round * 16 + i));
            rig.port->write(frame.data(), frame.size());
            rig.line.send(frame, 5);
            rig.advanceMs(700);
            // The bar marks the end of a round, so a byte that arrives a round late changes the
            // text even if the order of bytes does not.
            seen += sim::hexText(rig.readAll()) + "|";
        }
        std::string events;
        for (const std::string& e : rig.line.faults()->events()) events += e + "\n";
        return rig.line.dump() + seen + events;
    };
    for (std::uint64_t seed : {3u, 17u, 99u}) EXPECT_EQ(run(seed), run(seed)) << seed;
    // Guards against a run that ignores its seed, which would pass the comparison above.
    EXPECT_NE(run(3), run(17));
}

}  // namespace
