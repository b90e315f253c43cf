// A register whose cable is pulled and plugged in again: the call that finds
// the device gone and every call while it is away answer 41 with PortAccess
// 0 and no message box; once it is back, the next call (or the next tick of
// the poll) opens the same port again and works without Enabled 0 -> 1. A
// register that stays silent is a link failure (-1) and keeps the port.
#include "ObjectRig.h"
#include "tests/native/support/ExchangeLogLines.h"

namespace kobj {
namespace {

using namespace kassin;
using Seen = sim::SimulatedLine::GoneSeenBy;

// The port's two readings of a pulled cable (SimulatedLine::GoneSeenBy).
const Seen kReadings[] = {Seen::EveryCall, Seen::WritesAndQueries};

std::string readingName(Seen seen) { return seen == Seen::EveryCall ? "every call" : "writes and queries"; }

// Methods of each kind of exchange: a header alone, a memory read, an
// execute block, a read of the clock.
const struct {
    const char* name;
    long method;
} kMethods[] = {
    {"CheckLink", kCheckLink}, {"GetStatus", kGetStatus}, {"MovePaper", kMovePaper}, {"GetTime", kGetTime},
};

std::string unavailableText() { return text::utf8ToCp1251("Выбранный порт недоступен"); }

TEST(ObjectReplug, CallsAnswer41WhileTheCableIsOutAndWorkOnceItIsBack) {
    for (const Seen seen : kReadings)
        for (const auto& m : kMethods) {
            SCOPED_TRACE(std::string(m.name) + ", " + readingName(seen));
            ObjectRig rig;
            ASSERT_EQ(rig.integer(kPortAccess), 1);
            const int working = rig.run(m.method);   // what the method answers on this register
            rig.line.unplug(seen);
            const std::uint64_t start = rig.now();
            EXPECT_EQ(rig.run(m.method), kPortUnavailable) << "the call that finds the device gone";
            EXPECT_LT(rig.now() - start, 200u) << "no attempts waited out on a port that is gone";
            EXPECT_EQ(rig.text(kErrorDescription), unavailableText());
            EXPECT_EQ(rig.integer(kPortAccess), 0);
            EXPECT_EQ(rig.run(m.method), kPortUnavailable) << "a call while it is away";
            EXPECT_EQ(rig.integer(kPortAccess), 0);
            EXPECT_TRUE(rig.alerts.shown.empty()) << "no message box";
            EXPECT_EQ(rig.line.opens(), 1u);

            rig.line.plugIn();
            EXPECT_EQ(rig.run(m.method), working);
            EXPECT_EQ(rig.integer(kPortAccess), 1);
            EXPECT_EQ(rig.integer(kEnabled), 1);
            EXPECT_EQ(rig.line.opens(), 2u);
            EXPECT_EQ(rig.module.reg.link.PortNumber(), ObjectRig::kCom);
            EXPECT_TRUE(rig.object->pollRunning());
        }
}

// Between calls the poll finds the loss (PortAccess 0), tries the port each
// tick, opens it once the register is back, and a barcode scanned then
// arrives with no method call.
TEST(ObjectReplug, ThePollFindsTheLossAndOpensThePortAgain) {
    for (const Seen seen : kReadings) {
        SCOPED_TRACE(readingName(seen));
        ObjectRig rig;
        rig.line.unplug(seen);
        rig.pump(450);
        EXPECT_EQ(rig.integer(kPortAccess), 0);
        EXPECT_FALSE(rig.line.hostOpen());
        EXPECT_TRUE(rig.object->pollRunning()) << "the poll goes on looking for the port";
        rig.pump(1000);
        EXPECT_EQ(rig.integer(kPortAccess), 0);
        rig.line.plugIn();
        rig.pump(450);
        EXPECT_EQ(rig.integer(kPortAccess), 1);
        EXPECT_TRUE(rig.line.hostOpen());
        EXPECT_EQ(rig.line.opens(), 2u);
        rig.model.sendBarcode("460123456789");
        rig.pump(450);
        EXPECT_EQ(rig.events.posted, (std::vector<Event>{{"zelvar15", "BarCod", "4601234567893"}}));
        EXPECT_EQ(rig.run(kCheckLink), 0);
        EXPECT_EQ(rig.line.opens(), 2u) << "the call found the port open";
    }
}

// After a refused call the poll still looks for a lost port; Port written
// meanwhile is where both look.
TEST(ObjectReplug, ARefusedCallLeavesThePollRunningAndANewPortCounts) {
    sim::Zelvar15Model other;   // outlives the rig, whose port it ends up on
    ObjectRig rig;
    rig.line.unplug();
    EXPECT_EQ(rig.run(kCheckLink), kPortUnavailable);
    EXPECT_EQ(rig.run(kCheckLink), kPortUnavailable);
    EXPECT_TRUE(rig.object->pollRunning());
    sim::SimulatedLine& com5 = rig.sys.ports().attach(5, other);
    rig.module.settings.Port = 5;   // as the settings page leaves it (PortAccess is 0 already)
    rig.pump(450);
    EXPECT_TRUE(com5.hostOpen());
    EXPECT_EQ(rig.integer(kPortAccess), 1);
    EXPECT_EQ(rig.run(kCheckLink), 0);
    EXPECT_EQ(com5.opens(), 1u);
}

// A silent register or a stalled transmitter is a link failure: -1, the
// port stays open and nothing is opened again.
TEST(ObjectReplug, ATimeOutIsNoDeviceGone) {
    {
        ObjectRig rig;
        rig.line.detach();
        EXPECT_EQ(rig.run(kCheckLink), kNoLink);
        EXPECT_EQ(rig.integer(kPortAccess), 1);
        rig.pump(1000);
        EXPECT_EQ(rig.integer(kPortAccess), 1);
        EXPECT_EQ(rig.line.opens(), 1u);
        EXPECT_TRUE(rig.line.hostOpen());
    }
    {
        ObjectRig rig;
        rig.line.setTxStalled(true);
        EXPECT_EQ(rig.run(kCheckLink), kNoLink);
        EXPECT_EQ(rig.integer(kPortAccess), 1);
        rig.line.setTxStalled(false);
        EXPECT_EQ(rig.run(kCheckLink), 0);
        EXPECT_EQ(rig.line.opens(), 1u);
    }
}

// Switching off ends the loss: nothing is looked for until Enabled is 1 again.
TEST(ObjectReplug, SwitchingOffEndsTheLoss) {
    ObjectRig rig;
    rig.line.unplug();
    EXPECT_EQ(rig.run(kCheckLink), kPortUnavailable);
    ASSERT_EQ(rig.set(kEnabled, I(0)), Answer::Ok);
    rig.line.plugIn();
    rig.pump(1000);
    EXPECT_FALSE(rig.line.hostOpen());
    EXPECT_FALSE(rig.module.reg.link.PortLost());
    EXPECT_EQ(rig.run(kCheckLink), kDeviceNotEnabled);
    ASSERT_EQ(rig.set(kEnabled, I(1)), Answer::Ok);
    EXPECT_EQ(rig.run(kCheckLink), 0);
}

// The log: the header that found the loss and stopped, the loss, the calls
// refused meanwhile, one line for the poll's failed attempts, the reopen.
TEST(ObjectReplug, TheLogTellsTheLossOnceAndTheReopen) {
    using Lines = std::vector<std::string>;
    ObjectRig rig;
    sim::MemoryLog& memory = rig.sys.exchangeLog("kassin");
    ASSERT_EQ(rig.set(kEnabled, I(1)), Answer::Ok);   // the log starts at this open
    memory.current.clear();
    rig.line.unplug(Seen::WritesAndQueries);
    rig.run(kCheckLink);
    rig.pump(1000);   // five ticks
    rig.line.plugIn();
    rig.pump(200);
    EXPECT_EQ(logtest::logLines(memory.current),
              (Lines{
                  "= ПроверкаПодключения/CheckLink()",
                  "> 00 00 00 00 00 00 00 FF | link check, attempt 1/3, only 0 of 8 bytes written",
                  "! COM2: the device is gone, port closed (opened again at the next call)",
                  "! link check: given up after 1 attempt",
                  "= ПроверкаПодключения/CheckLink -> error 41: Выбранный порт недоступен",
                  "! COM2 cannot be opened",
                  "! COM2 opened at 57600 baud",
              }));
}

}  // namespace
}  // namespace kobj
