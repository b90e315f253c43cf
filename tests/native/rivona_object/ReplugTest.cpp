// A register whose cable is pulled and plugged in again after TakePort: the
// calls made meanwhile answer 0 with code 2 and the port closed; once it is
// back, the next request opens the same port again (no second
// identification, no TakePort) and works, also inside a print's wait where
// the poll ticks do it. A silent register is a time-out: the port stays.
#include "ObjectRig.h"
#include "tests/native/support/ExchangeLogLines.h"

using namespace rvobj;

namespace {

using Seen = sim::SimulatedLine::GoneSeenBy;
const Seen kReadings[] = {Seen::EveryCall, Seen::WritesAndQueries};
std::string readingName(Seen seen) { return seen == Seen::EveryCall ? "every call" : "writes and queries"; }

const struct {
    const char* name;
    long method;
    std::vector<Param> args;
} kMethods[] = {
    {"LockKKM", Obj::kLockKKM, {}},
    {"UnlockKKM", Obj::kUnlockKKM, {}},
    {"FeedPaper", Obj::kFeedPaper, {I(1)}},
    {"GetKkmNumber", Obj::kGetKkmNumber, {}},
};

int call(Rig& rig, long method, const std::vector<Param>& args) {
    FakeArgs a;
    if (!args.empty()) a = FakeArgs{args[0]};
    return rig.result(method, a);
}

// Whether a frame on the line asked for the identity area (TakePort's first read).
bool identified(const sim::SimulatedLine& line) {
    for (const sim::Bytes& f : line.framesToDevice())
        if (f.size() == 13 && f[6] == 0x00) return true;
    return false;
}

}  // namespace

TEST(Replug, CallsFailWithCode2WhileTheCableIsOutAndWorkOnceItIsBack) {
    for (const Seen seen : kReadings)
        for (const auto& m : kMethods) {
            SCOPED_TRACE(std::string(m.name) + ", " + readingName(seen));
            Rig rig;
            rig.takePort();
            rig.line.unplug(seen);
            EXPECT_EQ(call(rig, m.method, m.args), 0) << "the call that finds the device gone";
            EXPECT_EQ(rig.errorCode(), 2);
            EXPECT_EQ(rig.errorText(), cp("Ошибка интерфейса с ККМ."));
            EXPECT_FALSE(rig.process.Device.IsOpen());
            EXPECT_TRUE(rig.process.Device.PortLost());
            const std::uint64_t start = rig.vsys.clock().now();
            EXPECT_EQ(call(rig, m.method, m.args), 0) << "a call while it is away";
            EXPECT_LT(rig.vsys.clock().now() - start, 100u) << "fails at once";
            EXPECT_EQ(rig.line.opens(), 1u);

            rig.line.plugIn();
            rig.line.clearLog();
            EXPECT_EQ(call(rig, m.method, m.args), 1) << utf8(rig.errorText());
            EXPECT_TRUE(rig.process.Device.IsOpen());
            EXPECT_FALSE(rig.process.Device.PortLost());
            EXPECT_EQ(rig.line.opens(), 2u);
            EXPECT_EQ(rig.process.Device.PortNumber(), Rig::kCom);
            EXPECT_EQ(rig.process.Device.Version(), 23) << "as identified by TakePort";
            EXPECT_FALSE(identified(rig.line)) << "no second identification";
        }
}

// The wait of a print goes on while the cable is out ("Нет связи с ККМ"),
// its poll ticks open the port again once it is back, and the cashier's
// request then prints the receipt.
TEST(Replug, APrintWaitingWhileTheCableIsOutPrintsOnceItIsBack) {
    for (const Seen seen : kReadings) {
        SCOPED_TRACE(readingName(seen));
        Rig rig;
        rig.tables("receipt");
        rig.takePort();
        std::uint64_t shownAt = 0;
        rig.dialog.onShow = [&] {
            shownAt = rig.vsys.clock().now();
            rig.vsys.pump().post([&] { rig.line.unplug(seen); }, 1000);
            rig.vsys.pump().post([&] { rig.line.plugIn(); }, 9000);
            rig.vsys.pump().post([&] { rig.model.pressCashierRequest(); }, 12000);
        };
        EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 1) << utf8(rig.errorText());
        EXPECT_EQ(rig.model.receipts().size(), 1u);
        EXPECT_EQ(rig.line.opens(), 2u);
        const auto& changes = rig.dialog.noLinkChanges;
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_TRUE(changes[0].second);
        EXPECT_GE(changes[0].first - shownAt, 1000u + Obj::kNoLinkAfterMs);
        EXPECT_FALSE(changes[1].second);
        EXPECT_GE(changes[1].first - shownAt, 9000u);
        EXPECT_LE(changes[1].first - shownAt, 9000u + 1500);
    }
}

// A print asked for while the port is lost opens it first and waits; while
// the port cannot be opened it answers 2 at once, without the dialog.
TEST(Replug, APrintOnALostPortOpensItOrFailsAtOnce) {
    Rig rig;
    rig.tables("receipt");
    rig.takePort();
    rig.line.unplug();
    EXPECT_EQ(rig.result(Obj::kLockKKM), 0);
    const std::uint64_t start = rig.vsys.clock().now();
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 0);
    EXPECT_EQ(rig.errorCode(), 2);
    EXPECT_LT(rig.vsys.clock().now() - start, 100u);
    EXPECT_EQ(rig.dialog.shows, 0);
    rig.line.plugIn();
    rig.cashierAfter(500);
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 1) << utf8(rig.errorText());
    EXPECT_EQ(rig.model.receipts().size(), 1u);
    EXPECT_EQ(rig.line.opens(), 2u);
}

// FreePort ends the loss: nothing opens the port until TakePort. A silent
// register is a time-out, never a device gone: the port stays open.
TEST(Replug, FreePortEndsTheLossAndSilenceKeepsThePort) {
    {
        Rig rig;
        rig.takePort();
        rig.line.unplug();
        EXPECT_EQ(rig.result(Obj::kLockKKM), 0);
        EXPECT_EQ(rig.proc(Obj::kFreePort), Answer::Ok);
        rig.line.plugIn();
        EXPECT_EQ(rig.result(Obj::kGetKkmNumber), 0);
        EXPECT_EQ(rig.errorCode(), 2);
        EXPECT_EQ(rig.line.opens(), 1u);
        EXPECT_FALSE(rig.process.Device.PortLost());
        EXPECT_EQ(rig.result(Obj::kTakePort), 1);
    }
    {
        Rig rig;
        rig.takePort();
        rig.model.setFault(sim::Zelvar12Model::Fault::Silent);
        EXPECT_EQ(rig.result(Obj::kLockKKM), 0);
        EXPECT_EQ(rig.errorCode(), 2);
        EXPECT_TRUE(rig.process.Device.IsOpen());
        EXPECT_FALSE(rig.process.Device.PortLost());
        rig.model.clearFault();
        EXPECT_EQ(rig.result(Obj::kLockKKM), 1);
        EXPECT_EQ(rig.line.opens(), 1u);
    }
}

// The log: the write that found the loss, the loss, one line for the
// reopen that failed (and none for each request after it), the reopen.
TEST(Replug, TheLogTellsTheLossOnceAndTheReopen) {
    using Lines = std::vector<std::string>;
    Rig rig;
    sim::MemoryLog& memory = rig.vsys.exchangeLog("rivona");
    rig.takePort();   // the log starts at this Open
    memory.current.clear();
    rig.line.unplug(Seen::WritesAndQueries);
    rig.result(Obj::kGetKkmNumber);
    rig.result(Obj::kGetKkmNumber);
    rig.line.plugIn();
    rig.result(Obj::kGetKkmNumber);
    EXPECT_EQ(logtest::logLines(memory.current),
              (Lines{
                  "= ПолучитьНомерККМ/GetKkmNumber()",
                  "> | read block 0xF082 RegisterNumber, 4 bytes, attempt 1 (only 0 of 13 bytes written)",
                  "! COM3: the device is gone, port closed (opened again at the next request)",
                  "! read block 0xF082 RegisterNumber, 4 bytes: given up after 25 attempts, error 2",
                  "= ПолучитьНомерККМ/GetKkmNumber -> 0, error 2: Ошибка интерфейса с ККМ.",
                  "= ПолучитьНомерККМ/GetKkmNumber()",
                  "! COM3 is gone and cannot be opened again",
                  "= ПолучитьНомерККМ/GetKkmNumber -> 0, error 2: Ошибка интерфейса с ККМ.",
                  "= ПолучитьНомерККМ/GetKkmNumber()",
                  "! COM3 opened again at 10416 baud, 8N1 (firmware 2.3 as before)",
                  "> F0 F0 F0 F0 F0 F0 04 82 F0 04 0F 0F 67 | read block 0xF082 RegisterNumber, 4 bytes, attempt 1",
                  "< 67 | acknowledgement right",
                  "< 12 34 56 78 14 | check right: register number 12345678",
                  "= ПолучитьНомерККМ/GetKkmNumber -> 1, error 0",
              }));
}
