// key emulation, keyboard lock, paper, register number, drawer
// cash, clock, payment-memory count, idle state and the status poll.
#include <gtest/gtest.h>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Zelvar12Keys.h"

using namespace rvtest;
using namespace rivona;

namespace {

// Exercises the register operations, from key emulation to the status poll, and checks the exact
// traffic each one causes. Expected writes are listed as W entries, and expectWrites compares them
// in order with the model's write log, which rig.open() leaves empty. Firmware 22 and 23 use
// different addresses and values, so many tests pick the version first. Failures are injected with
// setFault, usually 25 at a time to use up all attempts of one request, and waits run on the
// virtual clock. The operations report through LastError, except the status poll, which leaves it
// alone.
struct W {
    Space space;
    std::uint16_t address;
    Bytes bytes;
};

// The sizes are compared first, so an extra or missing write fails and the loop cannot index past
// the end. ASSERT_EQ only leaves this helper: the calling test goes on with its next statement.
void expectWrites(const Rig& rig, const std::vector<W>& expected) {
    const auto& got = rig.model.writes();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].space, expected[i].space) << "write " << i;
        EXPECT_EQ(got[i].address, expected[i].address) << "write " << i;
        EXPECT_EQ(got[i].bytes, expected[i].bytes) << "write " << i;
    }
}

constexpr Space kW = Space::Working;
constexpr Space kI = Space::Internal;

}  // namespace

TEST(Zelvar12Keys, EmulateKeysOn23WritesPrefixCountCodesAndRunValue) {
    Rig rig(firmware(0x23));
    rig.open();
    EXPECT_EQ(rig.dev.EmulateKeys(".,00"), kErrOk);
    expectWrites(rig, {{kW, 0xF379, {0x00}}, {kW, 0xF597, {0x02}}, {kW, 0xF39F, {0x0B}}, {kW, 0xF3A0, {0x0A}},
                       {kW, 0xF37A, {0x16}}});
    ASSERT_EQ(rig.model.keySequences().size(), 1u);
    EXPECT_EQ(rig.model.keySequences()[0], (Bytes{0x0B, 0x0A}));
    EXPECT_EQ(rig.model.memory(0xF37A), 0);  // the register cleared RunByte
}

TEST(Zelvar12Keys, EmulateKeysOn22) {
    Rig rig(firmware(0x22));
    rig.open();
    EXPECT_TRUE(rig.dev.EmulateKeys(rivona::kKeysSubtotal));
    // Same sequence as on 23, but with other addresses and 0x02 as the run value. One key gives
    // one code and a count of 1.
    expectWrites(rig, {{kW, 0xF71C, {0x00}}, {kW, 0xF71B, {0x01}}, {kW, 0xF67A, {0x17}}, {kW, 0xF718, {0x02}}});
    EXPECT_EQ(rig.model.keySequences().back(), (Bytes{0x17}));
}

TEST(Zelvar12Keys, EmulateKeysPollsRunByteWithTenMillisecondSleeps) {
    Rig rig;
    rig.open();
    rig.model.setKeyMs(200);  // the register needs 200 ms for the key
    ASSERT_TRUE(rig.dev.EmulateKeys(rivona::kKeysEnter));
    // Reads of RunByte after the 5 writes, with a sleep of 10 ms between them.
    std::size_t reads = 0;
    for (const auto& f : rig.model.frames())
        if (f.command == 0x04 && f.address() == 0xF37A) ++reads;
    // Several reads are needed because RunByte stays set until the register has finished with the
    // key.
    EXPECT_GE(reads, 5u);
    EXPECT_GE(rig.sys.clock().sleepCalls(), reads - 1);
    // The time slept divided by 10 equals the number of sleeps, so they last 10 ms each: 50 ms
    // slept would have to come from five calls.
    EXPECT_EQ(rig.sys.clock().sleepCalls(), rig.sys.clock().sleptMs() / 10);
}

TEST(Zelvar12Keys, EmulateKeysFailsWith2WhenAWriteFails) {
    Rig rig;
    rig.open();
    rig.model.setFault(Fault::Silent, 25, 0x01, 2);  // the first key code
    EXPECT_EQ(rig.dev.EmulateKeys(cp("ФЦ,ВВ")), kErrInterface);
    EXPECT_TRUE(rig.model.keySequences().empty());
}

TEST(Zelvar12Keys, EmulateKeysReportsSuccessAfterThe240SecondLimit) {
    Rig rig;
    rig.open();
    rig.model.setKeysStuck(true);
    const std::uint64_t t0 = rig.sys.clock().now();
    EXPECT_EQ(rig.dev.EmulateKeys(rivona::kKeysEnter), kErrOk);
    const std::uint64_t waited = rig.sys.clock().now() - t0;
    EXPECT_GE(waited, 240000u);
    EXPECT_LT(waited, 241000u);
}

TEST(Zelvar12Keys, EmulateKeysSucceedsWhenTheRegisterFallsSilentAfterTheRun) {
    Rig rig;
    rig.open();
    rig.model.setKeysStuck(true);
    rig.model.setFault(Fault::Silent, -1, 0x04);  // every read of RunByte fails
    EXPECT_EQ(rig.dev.EmulateKeys(rivona::kKeysEnter), kErrOk);  // the keys may have run
}

TEST(Zelvar12Keys, ALockedKeyboardIsLockedAgainAfterTheKeys) {
    Rig rig;
    rig.open();
    ASSERT_TRUE(rig.dev.LockKeyboard());
    EXPECT_TRUE(rig.dev.KeyboardLocked());
    EXPECT_TRUE(rig.model.keyboardLocked());
    // Drops the write made by LockKeyboard, so that the last write checked below can only come
    // from EmulateKeys.
    rig.model.clearLogs();
    ASSERT_TRUE(rig.dev.EmulateKeys(rivona::kKeysSubtotal));
    ASSERT_FALSE(rig.model.writes().empty());
    EXPECT_EQ(rig.model.writes().back().address, 0xF37A);
    // 0x0B is the lock value of firmware 23. Running keys overwrites RunByte, which also holds the
    // lock, so the lock has to be written again afterwards.
    EXPECT_EQ(rig.model.writes().back().bytes, (Bytes{0x0B}));
    EXPECT_TRUE(rig.model.keyboardLocked());
}

TEST(Zelvar12Keyboard, LockWritesTheLockValue) {
    struct Case {
        std::uint8_t versionByte;
        std::uint16_t runByte;
        std::uint8_t lockValue;
    };
    // Locking is a single write to RunByte, but both its address and the lock value depend on the
    // firmware.
    for (const Case& c : {Case{0x22, 0xF718, 0x01}, Case{0x23, 0xF37A, 0x0B}}) {
        Rig rig(firmware(c.versionByte));
        rig.open();
        EXPECT_TRUE(rig.dev.LockKeyboard()) << std::hex << int(c.versionByte);
        expectWrites(rig, {{kW, c.runByte, {c.lockValue}}});
    }
}

TEST(Zelvar12Keyboard, UnlockOn22MakesFiveWritesInOrder) {
    Rig rig(firmware(0x22));
    rig.open();
    ASSERT_TRUE(rig.dev.LockKeyboard());
    rig.model.clearLogs();
    EXPECT_TRUE(rig.dev.UnlockKeyboard());
    EXPECT_FALSE(rig.dev.KeyboardLocked());
    // RunByte is cleared while ControlByte at 0xF657 is 1, and ControlByte goes back to 0 after
    // that. Internal cell 0x4D is zeroed twice, once on either side of the RunByte write; the
    // sequence for 23 has no internal writes.
    expectWrites(rig, {{kW, 0xF657, {1}}, {kI, 0x4D, {0}}, {kW, 0xF718, {0}}, {kW, 0xF657, {0}}, {kI, 0x4D, {0}}});
    EXPECT_FALSE(rig.model.keyboardLocked());
}

TEST(Zelvar12Keyboard, UnlockOn23MakesThreeWrites) {
    Rig rig(firmware(0x23));
    rig.open();
    EXPECT_TRUE(rig.dev.UnlockKeyboard());
    expectWrites(rig, {{kW, 0xF595, {1}}, {kW, 0xF37A, {0}}, {kW, 0xF595, {0}}});
}

TEST(Zelvar12Keyboard, UnlockOnUnidentifiedFirmwareSendsNothing) {
    Rig rig;
    EXPECT_EQ(rig.dev.UnlockKeyboard(), kErrOk);
    EXPECT_TRUE(rig.line.framesToDevice().empty());
}

TEST(Zelvar12Keyboard, FailuresGive2AndKeepTheFlag) {
    Rig rig(firmware(0x22));
    rig.open();
    ASSERT_TRUE(rig.dev.LockKeyboard());
    rig.model.setFault(Fault::Silent, 25, 0x03);  // the internal write
    EXPECT_EQ(rig.dev.UnlockKeyboard(), kErrInterface);
    EXPECT_TRUE(rig.dev.KeyboardLocked());
    ASSERT_EQ(rig.model.writes().size(), 2u);  // only ControlByte 1 came through after the lock
    rig.dev.UnlockKeyboard();
    rig.model.setFault(Fault::Silent, 25);
    EXPECT_EQ(rig.dev.LockKeyboard(), kErrInterface);
    EXPECT_FALSE(rig.dev.KeyboardLocked());
}

TEST(Zelvar12Paper, StatusBit40MeansNoPaper) {
    struct Case {
        std::uint8_t status;
        bool ok;
    };
    for (Case c : {Case{0x40, false}, Case{0xC0, false}, Case{0xBF, true}, Case{0x00, true}}) {
        Rig rig;
        rig.open();
        rig.model.setMemory(0xF679, Bytes{c.status});
        rig.model.setPaper(!(c.status & 0x40));
        const std::uint64_t t0 = rig.sys.clock().now();
        EXPECT_EQ(rig.dev.CheckPaper(), c.ok ? kErrOk : kErrNoPaper) << int(c.status);
        EXPECT_GE(rig.sys.clock().now() - t0, 80u);  // the 80 ms pause
        ASSERT_EQ(rig.model.frames().size(), 2u);
        EXPECT_EQ(rig.model.frames()[0].command, 0x02);  // status refresh 0x0401
        EXPECT_EQ(rig.model.frames()[0].address(), 0x0401);
        EXPECT_EQ(rig.model.frames()[1].address(), 0xF679);
    }
}

TEST(Zelvar12Paper, CheckPaperGives2WhenTheRegisterDoesNotAnswer) {
    Rig rig;
    rig.open();
    rig.model.setFault(Fault::Silent, 25, 0x02);
    EXPECT_EQ(rig.dev.CheckPaper(), kErrInterface);
    rig.model.setFault(Fault::BadCheck, 25, 0x04);
    EXPECT_EQ(rig.dev.CheckPaper(), kErrInterface);
}

TEST(Zelvar12Paper, FeedPaperRefusesCountsOutside1To50WithoutARequest) {
    Rig rig;
    rig.open();
    for (int n : {0, 51, -1}) {
        EXPECT_EQ(rig.dev.FeedPaper(n), kErrFeedLines) << n;
    }
    EXPECT_TRUE(rig.model.frames().empty());
}

TEST(Zelvar12Paper, FeedPaper50ChecksThePaperBeforeEachLine) {
    Rig rig;
    rig.open();
    EXPECT_EQ(rig.dev.FeedPaper(50), kErrOk);
    EXPECT_EQ(rig.model.feeds(), 50);
    int refresh = 0, status = 0, feed = 0;
    for (const auto& f : rig.model.frames()) {
        if (f.command == 0x02 && f.address() == 0x0401) ++refresh;
        if (f.command == 0x04 && f.address() == 0xF679) ++status;
        if (f.command == 0x02 && f.address() == 0x0301) {
            ++feed;
            EXPECT_EQ(refresh, feed);  // a check before every line
        }
    }
    EXPECT_EQ(refresh, 50);
    EXPECT_EQ(status, 50);
    EXPECT_EQ(feed, 50);
}

TEST(Zelvar12Paper, FeedPaperStopsOnNoPaperAndOnASilentFeed) {
    Rig rig;
    rig.open();
    rig.model.setPaper(false);
    EXPECT_EQ(rig.dev.FeedPaper(3), kErrNoPaper);
    EXPECT_EQ(rig.model.feeds(), 0);
    rig.model.setPaper(true);
    rig.model.setFault(Fault::Silent, 25, 0x02, 1);  // the refresh passes, the feed does not
    EXPECT_EQ(rig.dev.FeedPaper(3), kErrInterface);
}

TEST(Zelvar12Reads, RegisterNumber) {
    Rig rig;
    rig.open();
    int n = 0;
    EXPECT_TRUE(rig.dev.ReadRegisterNumber(n));
    EXPECT_EQ(n, 12345678);
    rig.model.setMemory(0xF082, Bytes{0x00, 0x00, 0x12, 0x34});
    EXPECT_TRUE(rig.dev.ReadRegisterNumber(n));
    EXPECT_EQ(n, 1234);
    rig.model.setFault(Fault::Silent, 25);
    n = 7;
    EXPECT_EQ(rig.dev.ReadRegisterNumber(n), kErrInterface);
}

TEST(Zelvar12Reads, DrawerCash) {
    Rig rig;
    rig.open();
    // Six bytes hold twelve decimal digits in hundredths: 000000012345 is 12345, divided by 100
    // gives 123.45.
    rig.model.setMemory(0xF641, Bytes{0x00, 0x00, 0x00, 0x01, 0x23, 0x45});
    double cash = 0;
    EXPECT_TRUE(rig.dev.ReadDrawerCash(cash));
    EXPECT_DOUBLE_EQ(cash, 123.45);
}

TEST(Zelvar12Clock, ReadClockGivesDayMonthYearMinutesHours) {
    Rig rig;
    rig.open();
    rig.model.setWallClock(nullptr);
    // Five bytes in the order day, month, year, minutes, hours, each as two decimal digits. The
    // year is counted from 2000, so 0x24 gives 2024; there is no byte for seconds, which come back
    // as 0.
    rig.model.setMemory(0xF792, Bytes{0x31, 0x12, 0x24, 0x05, 0x23});
    rivona::DateTime t;
    EXPECT_TRUE(rig.dev.ReadClock(t));
    EXPECT_EQ(t.day, 31);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.second, 0);
}

TEST(Zelvar12Clock, WriteClockOn22WritesMinutesThenHours) {
    Rig rig(firmware(0x22));
    rig.open();
    EXPECT_TRUE(rig.dev.WriteClock(rivona::DateTime{2024, 5, 14, 9, 5, 30}));
    // 0xF795 is 0xF792 + 3, where ReadClock finds the minutes, followed by the hours. The date and
    // the 30 seconds passed in are not written.
    expectWrites(rig, {{kW, 0xF795, {0x05, 0x09}}});
    const sim::CivilTime t = rig.model.registerTime();
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 5);
}

TEST(Zelvar12Clock, WriteClockOn23WritesTheMinutesOnly) {
    Rig rig(firmware(0x23));
    rig.open();
    const std::uint64_t t0 = rig.sys.clock().now();
    EXPECT_TRUE(rig.dev.WriteClock(rivona::DateTime{2024, 5, 14, 14, 7, 0}));
    // The minutes go to 0xF39F, the cell that also takes the first key code on this firmware.
    // ControlByte at 0xF595 is then set to 0x56 and finally returned to 0.
    expectWrites(rig, {{kW, 0xF39F, {0x07}}, {kW, 0xF595, {0x56}}, {kW, 0xF595, {0x00}}});
    EXPECT_GE(rig.sys.clock().sleptMs(), 20u);
    EXPECT_GT(rig.sys.clock().now() - t0, 20u);
    const sim::CivilTime t = rig.model.registerTime();
    EXPECT_EQ(t.minute, 7);
    EXPECT_EQ(t.hour, 10);  // the hours are left alone
}

TEST(Zelvar12Clock, WriteClockOnUnidentifiedFirmwareDoesNothing) {
    Rig rig;
    // Without identification there is no known address to write to; the call still returns true.
    EXPECT_TRUE(rig.dev.WriteClock(rivona::DateTime{}));
    EXPECT_TRUE(rig.line.framesToDevice().empty());
}

// ---- CountPaymentRecords ----

class PaymentCount : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(PaymentCount, CountIsUsedRecordsPlusOne) {
    const auto [base, used] = GetParam();
    sim::Zelvar12Options o;
    o.paymentBase = base;
    o.paymentRecords = used;
    Rig rig(o);
    rig.open();
    ASSERT_EQ(rig.model.paymentRecordCount(), used);
    int count = -1;
    ASSERT_EQ(rig.dev.CountPaymentRecords(count), kErrOk);
    // The search finds the first free record of at most 30 x 40 + 20 records.
    EXPECT_EQ(count, std::min(used, 1220) + 1);
}

// Two bases times 20 fill levels make 40 cases. The levels cluster around multiples of 40, where
// the search passes from one block to the next, and around the upper limit of 1220.
INSTANTIATE_TEST_SUITE_P(FillLevelsAndBases, PaymentCount,
                         ::testing::Combine(::testing::Values(0, 2048),
                                            ::testing::Values(0, 1, 2, 39, 40, 41, 79, 80, 81, 199, 500, 1179, 1180,
                                                              1181, 1199, 1200, 1219, 1220, 1221, 1400)));

TEST(Zelvar12Payment, BaseIsReadFromByte0AndRecordsAreFoundByTheirFirstByte) {
    sim::Zelvar12Options o;
    o.paymentBase = 2048;
    o.paymentRecords = 3;
    Rig rig(o);
    rig.open();
    int count = 0;
    ASSERT_TRUE(rig.dev.CountPaymentRecords(count));
    EXPECT_EQ(count, 4);
    // The first read is byte 0; every payment read is command 0x07.
    ASSERT_FALSE(rig.model.frames().empty());
    EXPECT_EQ(rig.model.frames()[0].command, 0x07);
    EXPECT_EQ(rig.model.frames()[0].address(), 0);
    EXPECT_EQ(rig.model.frames()[0].length, 1);
    // 200 bytes are 40 records of 5 bytes, so the search first jumps a whole block ahead of the
    // base instead of starting at record 0.
    EXPECT_EQ(rig.model.frames()[1].address(), 2048 + 200);
}

TEST(Zelvar12Payment, ARecordStartingWithFFIsStillUsed) {
    Rig rig;
    rig.open();
    rig.model.fillPaymentRecords(10);
    // The offset 5 * 3 works because the records start at base 0 here. A record counts as free
    // only if all five bytes are FF, so the 0x01 at the end keeps this one in use.
    rig.model.setPayment(5 * 3, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x01});  // record 3: not all FF
    int count = 0;
    ASSERT_TRUE(rig.dev.CountPaymentRecords(count));
    EXPECT_EQ(count, 11);
}

TEST(Zelvar12Payment, AFailedReadGives2) {
    Rig rig;
    rig.open();
    rig.model.setFault(Fault::Silent, 25, 0x07, 3);
    int count = 0;
    EXPECT_EQ(rig.dev.CountPaymentRecords(count), kErrInterface);
}

// ---- CheckIdleState ----

TEST(Zelvar12Idle, AcceptedStateBytes) {
    struct Case {
        std::uint8_t a, b;
        bool ok;
    };
    for (Case c : {Case{5, 1, true}, Case{6, 1, true}, Case{0x30, 0, true}, Case{0x30, 7, true}, Case{0x31, 1, true},
                   Case{5, 0, false}, Case{6, 2, false}, Case{0x31, 0, false}, Case{7, 1, false}, Case{0, 1, false}}) {
        Rig rig;
        rig.open();
        rig.model.setInternal(0x50, c.a);
        rig.model.setInternal(0x47, c.b);
        EXPECT_EQ(rig.dev.CheckIdleState(), c.ok ? kErrOk : kErrNotIdle) << int(c.a) << "/" << int(c.b);
    }
}

TEST(Zelvar12Idle, AFailedReadGives2) {
    Rig rig;
    rig.open();
    rig.model.setFault(Fault::Silent, 25, 0x03);
    EXPECT_EQ(rig.dev.CheckIdleState(), kErrInterface);
}

// ---- PollStatus ----

// State 2 is the cashier's request: its digits lose their leading zeros
// (twelve zeros give "0", which starts the transfer); state 1 keeps all twelve.
TEST(Zelvar12Poll, StateAndDigits) {
    struct Case {
        std::uint8_t state;
        const char* shown;
        bool request;
        const char* digits;
    };
    for (const Case& c : {Case{2, "000000000000", true, "0"}, Case{1, "000000000000", false, "000000000000"},
                          Case{1, "000000001500", false, "000000001500"}, Case{2, "000000001500", true, "1500"},
                          Case{2, "100000000000", true, "100000000000"}}) {
        Rig rig;
        rig.open();
        rig.model.setStatusOverride(c.state, c.shown);
        // Starts with the opposite of the expected value, so the test passes only if PollStatus
        // really sets it.
        bool request = !c.request;
        std::string digits;
        EXPECT_TRUE(rig.dev.PollStatus(request, digits)) << c.shown;
        EXPECT_EQ(request, c.request) << int(c.state) << " " << c.shown;
        EXPECT_EQ(digits, c.digits) << int(c.state) << " " << c.shown;
        // The poll, then the ReturnFlag read.
        ASSERT_EQ(rig.model.frames().size(), 2u);
        EXPECT_EQ(rig.model.frames()[1].address(), 0xF381);
    }
}

TEST(Zelvar12Poll, AStateByteOtherThan1Or2EndsThePollAtOnce) {
    Rig rig;
    rig.open();
    rig.model.setStatusOverride(3, "000000000000");
    bool request = false;
    std::string digits = "x";
    EXPECT_FALSE(rig.dev.PollStatus(request, digits));
    EXPECT_EQ(rig.model.frames().size(), 1u);  // no second attempt
    // A refused poll leaves the caller's string as it was.
    EXPECT_EQ(digits, "x");
}

TEST(Zelvar12Poll, ThreeAttemptsAtMost) {
    Rig rig;
    rig.open();
    rig.model.setFault(Fault::BadCheck, 3, 0x02);
    bool request = false;
    std::string digits;
    EXPECT_FALSE(rig.dev.PollStatus(request, digits));
    EXPECT_EQ(rig.model.frames().size(), 3u);
    rig.model.clearLogs();
    rig.model.setFault(Fault::DropSecond, 2, 0x02);
    EXPECT_TRUE(rig.dev.PollStatus(request, digits));
    EXPECT_EQ(rig.model.frames().size(), 4u);  // two failed polls, one good, the ReturnFlag read
    rig.model.clearLogs();
    rig.model.setFault(Fault::Silent, 3, 0x04);  // the ReturnFlag read
    EXPECT_FALSE(rig.dev.PollStatus(request, digits));
    EXPECT_EQ(rig.model.frames().size(), 4u);
}

// The write journal holds, byte by byte, what the working-memory writes made
// while it was on put on the wire (a later write to a byte replacing the
// earlier): the key sequence's layout as LoadKeys writes it, and nothing of
// internal memory or of writes made while it was off.
TEST(Zelvar12Journal, RecordsTheWorkingMemoryWritesMadeWhileOn) {
    Rig rig(firmware(0x23));
    rig.open();
    EXPECT_FALSE(rig.dev.JournalOn());
    ASSERT_TRUE(rig.dev.WriteBlock(0xF3B1, 0x81));
    EXPECT_TRUE(rig.dev.Journal().empty());
    rig.model.clearLogs();

    rig.dev.SetJournalOn(true);
    ASSERT_TRUE(rig.dev.LoadKeys(".,00"));
    const Zelvar12Device::WriteJournal keys{{0xF379, 0x00}, {0xF597, 0x02}, {0xF39F, 0x0B}, {0xF3A0, 0x0A}};
    EXPECT_EQ(rig.dev.Journal(), keys);
    ASSERT_TRUE(rig.dev.WriteBlock(0xF39F, Bytes{0x16, 0x17, 0x18}));
    ASSERT_TRUE(rig.dev.WriteInternal(kInternalPurchaseCount, 3));
    Zelvar12Device::WriteJournal wire;
    for (const auto& w : rig.model.writes())
        if (w.space == kW)
            for (std::size_t i = 0; i < w.bytes.size(); ++i) wire[static_cast<std::uint16_t>(w.address + i)] = w.bytes[i];
    EXPECT_EQ(rig.dev.Journal(), wire);
    EXPECT_EQ(rig.dev.Journal().at(0xF39F), 0x16);
    EXPECT_EQ(rig.dev.Journal().at(0xF3A1), 0x18);

    rig.dev.SetJournalOn(false);
    ASSERT_TRUE(rig.dev.WriteBlock(0xF3B1, 0x82));
    EXPECT_EQ(rig.dev.Journal(), wire);
    rig.dev.ClearJournal();
    EXPECT_TRUE(rig.dev.Journal().empty());
}
