// A display whose cable is pulled while connected, and plugged in again: the
// calls made meanwhile answer code 1 with Enabled 0, the first call after it
// is back opens the same COM port and works without a new Connect; a write
// the port does not take answers code 1 too, and a silent or stalled
// display is no reason to reopen the port.
#include <gtest/gtest.h>

#include "ObjectRig.h"
#include "tests/native/support/ExchangeLogLines.h"

namespace dislet::testing {
namespace {

struct MethodCase {
    const char* name;
    long method;
    std::vector<Param> args;
    std::vector<Bytes> frames;   // what the call writes on a working line
};

// A write-only method and an exchanged one of each kind.
const MethodCase kMethods[] = {
    {"PutString", Obj::kPutString, {T("Hello")}, {bytesOf("Hello")}},
    {"AddString", Obj::kAddString, {T("Hi")}, {bytesOf("Hi")}},
    {"AddChar", Obj::kAddChar, {T("41")}, {{0x41}}},
    {"PrinterOn", Obj::kPrinterOn, {}, {{0x1B, 0x47}}},
    {"Clear", Obj::kClear, {I(5), I(3)}, {{0x04, 0x01, 0x43, 0x35, 0x33, 0x17}}},
    {"SetCursor", Obj::kSetCursor, {I(10)}, {{0x04, 0x01, 0x50, 0x3A, 0x17}}},
    {"SetCodeTable", Obj::kSetCodeTable, {I(2)}, {{0x04, 0x01, 0x49, 0x31, 0x4E, 0x17}}},
    {"ShowDemo", Obj::kShowDemo, {I(3), I(5)}, {{0x04, 0x01, 0x44, 0x33, 0x35, 0x17}}},
};

using Seen = sim::SimulatedLine::GoneSeenBy;
// The port's two readings of a pulled cable (SimulatedLine::GoneSeenBy).
const Seen kReadings[] = {Seen::EveryCall, Seen::WritesAndQueries};

std::string readingName(Seen seen) { return seen == Seen::EveryCall ? "every call" : "writes and queries"; }

void expectConnectionError(ObjectRig& rig) {
    EXPECT_EQ(rig.integer(Obj::kCodeError), 1);
    EXPECT_EQ(rig.text(Obj::kErrorDescription), connectionErrorText());
}

TEST(ObjectReplug, CallsFailWhileUnpluggedAndWorkOnceTheCableIsBack) {
    for (const Seen seen : kReadings)
    for (const MethodCase& m : kMethods) {
        SCOPED_TRACE(std::string(m.name) + ", " + readingName(seen));
        ObjectRig rig;
        rig.connect();
        rig.line.unplug(seen);
        EXPECT_EQ(rig.call(m.method, FakeArgs(m.args)), Answer::Ok);   // finds the device gone
        expectConnectionError(rig);
        EXPECT_EQ(rig.integer(Obj::kEnabled), 0);
        EXPECT_EQ(rig.openPort(), 0);
        EXPECT_EQ(rig.call(m.method, FakeArgs(m.args)), Answer::Ok);   // the port cannot be opened again
        expectConnectionError(rig);
        EXPECT_EQ(rig.integer(Obj::kEnabled), 0);
        EXPECT_TRUE(rig.display.received().empty()) << "nothing reached the display";
        EXPECT_EQ(rig.line.opens(), 1u);

        rig.line.plugIn();
        rig.forgetTraffic();
        EXPECT_EQ(rig.call(m.method, FakeArgs(m.args)), Answer::Ok);
        EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
        EXPECT_EQ(rig.text(Obj::kErrorDescription), "");
        EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
        EXPECT_EQ(rig.openPort(), ObjectRig::kCom);
        EXPECT_EQ(rig.line.opens(), 2u);
        EXPECT_EQ(rig.writes(), m.frames) << "only the call's own bytes: no second Connect";
        EXPECT_EQ(rig.system.pump().runningTimers(), 1u) << "the input poll runs again";
    }
}

TEST(ObjectReplug, TheDisplayShowsTextAgainAfterTheCableIsBack) {
    for (const Seen seen : kReadings) {
    SCOPED_TRACE(readingName(seen));
    ObjectRig rig;
    rig.connect();
    rig.line.unplug(seen);
    ASSERT_EQ(rig.call(Obj::kPutString, {T("lost")}), Answer::Ok);
    rig.line.plugIn();
    ASSERT_EQ(rig.call(Obj::kPutString, {T(cp1251("Снова"))}), Answer::Ok);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
    rig.pump(50);
    EXPECT_EQ(rig.display.screenUtf8().substr(0, 10), "Снова");
    // The read-back works again too.
    rig.forgetTraffic();
    ASSERT_EQ(rig.call(Obj::kGetString), Answer::Ok);
    EXPECT_EQ(rig.text(Obj::kString).substr(0, 5), cp1251("Снова"));
    }
}

TEST(ObjectReplug, GetStringWhileUnpluggedEmptiesStringAtOnce) {
    for (const Seen seen : kReadings) {
    SCOPED_TRACE(readingName(seen));
    ObjectRig rig;
    rig.connect();
    rig.setProperty(Obj::kString, T("old"));
    rig.line.unplug(seen);
    const std::uint64_t took = rig.elapsedMs([&] { ASSERT_EQ(rig.call(Obj::kGetString), Answer::Ok); });
    EXPECT_LT(took, 100u) << "no 40 reads waited out";
    EXPECT_EQ(rig.text(Obj::kString), "");
    expectConnectionError(rig);
    EXPECT_EQ(rig.integer(Obj::kEnabled), 0);
    // While the port stays gone the read-back says so too (a port the
    // script closed answers no code).
    ASSERT_EQ(rig.call(Obj::kGetString), Answer::Ok);
    expectConnectionError(rig);
    EXPECT_EQ(rig.text(Obj::kString), "");
    ASSERT_EQ(rig.call(Obj::kDisconnect), Answer::Ok);
    ASSERT_EQ(rig.call(Obj::kGetString), Answer::Ok);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
    }
}

// The input poll finds the loss between calls: Enabled tells it without a call.
TEST(ObjectReplug, ThePollFindsTheLossBetweenCalls) {
    ObjectRig rig;
    rig.connect();
    rig.line.unplug();
    rig.pump(200);
    EXPECT_EQ(rig.integer(Obj::kEnabled), 0);
    EXPECT_EQ(rig.openPort(), 0);
    EXPECT_EQ(rig.system.pump().runningTimers(), 0u) << "no poll of a port that is gone";
    rig.line.plugIn();
    rig.pump(200);
    EXPECT_EQ(rig.openPort(), 0) << "only a call opens it again";
    ASSERT_EQ(rig.call(Obj::kPrinterOn), Answer::Ok);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
    EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
}

// Disconnect ends the loss: the next call finds a closed port and opens
// nothing; Connect opens the port its number now names, with its two
// exchanges. A number set while the port was gone counts only there: the
// call that reopens takes the port that went away.
TEST(ObjectReplug, DisconnectAndConnectEndTheLossAndANewNumberWaitsForConnect) {
    {
        ObjectRig rig;
        rig.connect();
        rig.line.unplug();
        ASSERT_EQ(rig.call(Obj::kPrinterOn), Answer::Ok);
        ASSERT_EQ(rig.call(Obj::kDisconnect), Answer::Ok);
        rig.line.plugIn();
        ASSERT_EQ(rig.call(Obj::kPrinterOn), Answer::Ok);
        expectConnectionError(rig);
        EXPECT_EQ(rig.integer(Obj::kEnabled), 0);
        EXPECT_EQ(rig.openPort(), 0);
    }
    {
        ObjectRig rig;
        rig.connect();
        rig.line.unplug();
        ASSERT_EQ(rig.call(Obj::kPrinterOn), Answer::Ok);
        ASSERT_EQ(rig.call(Obj::kSetNumPort, {I(5)}), Answer::Ok);
        rig.line.plugIn();
        ASSERT_EQ(rig.call(Obj::kPrinterOn), Answer::Ok);
        EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
        EXPECT_EQ(rig.openPort(), ObjectRig::kCom);
        ASSERT_EQ(rig.call(Obj::kDisconnect), Answer::Ok);
        rig.forgetTraffic();
        ASSERT_EQ(rig.call(Obj::kConnect), Answer::Ok);
        EXPECT_EQ(rig.openPort(), 5);
        EXPECT_EQ(rig.allWrites().size(), 2u) << "the code table and the clear";
    }
    {
        ObjectRig rig;
        rig.connect();
        rig.line.unplug();
        ASSERT_EQ(rig.call(Obj::kPrinterOn), Answer::Ok);
        rig.line.plugIn();
        rig.forgetTraffic();
        ASSERT_EQ(rig.call(Obj::kConnect), Answer::Ok);   // a Connect while lost connects afresh
        EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
        EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
        EXPECT_EQ(rig.writes().size(), 2u);
    }
}

// A write the port does not take (a stalled transmitter: the write time-out
// passes with nothing written) answers code 1 instead of 0; a display that
// stays silent is a missing reply. Neither closes or reopens the port.
TEST(ObjectReplug, AWriteThePortDidNotTakeAnswersCodeOneWithoutAReopen) {
    for (const MethodCase& m : kMethods) {
        SCOPED_TRACE(m.name);
        ObjectRig rig;
        rig.connect();
        rig.line.setTxStalled(true);
        EXPECT_EQ(rig.call(m.method, FakeArgs(m.args)), Answer::Ok);
        expectConnectionError(rig);
        EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
        EXPECT_EQ(rig.openPort(), ObjectRig::kCom);
        EXPECT_TRUE(rig.display.received().empty());
        rig.line.setTxStalled(false);
        EXPECT_EQ(rig.call(m.method, FakeArgs(m.args)), Answer::Ok);
        EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
        EXPECT_EQ(rig.line.opens(), 1u) << "the same handle all along";
    }
    ObjectRig rig;
    rig.connect();
    rig.display.replies().always(sim::DisplayReplyPolicy::kAnyCommand, sim::DisplayReply::silence());
    ASSERT_EQ(rig.call(Obj::kSetCursor, {I(4)}), Answer::Ok);
    expectConnectionError(rig);
    EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
    EXPECT_EQ(rig.line.opens(), 1u);
    EXPECT_EQ(rig.openPort(), ObjectRig::kCom);
}

// The log tells the loss, each attempt to open the port again and the write
// that did not go through. With the log on, the purge before a write asks
// how much input it drops, and that queue count finds the loss on either
// reading.
TEST(ObjectReplug, TheLogTellsTheLossAndTheReopen) {
    using Lines = std::vector<std::string>;
    const Lines foundByThePurge = {
        "= ВывестиСтроку/PutString(\"ab\")",
        "! port COM3: the device is gone, port closed (opened again at the next call)",
        "! port closed: text \"ab\" at position 1 not sent -> error 1: Ошибка соединения",
        "= ВывестиСтроку/PutString -> error 1: Ошибка соединения",
    };
    const Lines rest = {
        "= ВывестиСтроку/PutString(\"cd\")",
        "! port COM3 is gone and cannot be opened again",
        "! port closed: text \"cd\" at position 1 not sent -> error 1: Ошибка соединения",
        "= ВывестиСтроку/PutString -> error 1: Ошибка соединения",
        "= ВывестиСтроку/PutString(\"ef\")",
        "! port COM3 opened again, 9600 8N1",
        "> 65 66 | text \"ef\" at position 1",
        "= ВывестиСтроку/PutString -> error 0",
        "= ВключитьПринтер/PrinterOn()",
        "> 1B 47 | printer on",
        "! printer on: the port did not take the bytes -> error 1: Ошибка соединения",
        "= ВключитьПринтер/PrinterOn -> error 1: Ошибка соединения",
    };
    for (const Seen seen : kReadings) {
        SCOPED_TRACE(readingName(seen));
        ObjectRig rig;
        sim::MemoryLog& memory = rig.system.exchangeLog("dislet");
        rig.connect();
        memory.current.clear();
        rig.line.unplug(seen);
        rig.call(Obj::kPutString, {T("ab")});
        rig.call(Obj::kPutString, {T("cd")});
        rig.line.plugIn();
        rig.call(Obj::kPutString, {T("ef")});
        rig.line.setTxStalled(true);
        rig.call(Obj::kPrinterOn);
        Lines expected = foundByThePurge;
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(logtest::logLines(memory.current), expected);
    }
}

}  // namespace
}  // namespace dislet::testing
