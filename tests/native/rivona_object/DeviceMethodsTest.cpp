// TakePort, FreePort, LockKKM, UnlockKKM, FeedPaper and GetKkmNumber.
#include "ObjectRig.h"

#include <iterator>

using namespace rvobj;
using Bytes = std::vector<std::uint8_t>;

// One rig goes through the outcomes in turn, and the settings are changed between calls, so each
// TakePort has to read PortNumber afresh. Code 1 means the port could not be taken, code 2 that it
// opened but the register did not answer.
TEST(DeviceMethods, TakePortOpensThePortOfTheSettingsFile) {
    Rig rig;
    EXPECT_EQ(rig.result(Obj::kTakePort), 1);
    EXPECT_TRUE(rig.line.hostOpen());
    EXPECT_EQ(rig.process.Device.PortNumber(), 3);
    EXPECT_EQ(rig.proc(Obj::kFreePort), Answer::Ok);
    EXPECT_FALSE(rig.line.hostOpen());
    // A port without a register, and one that cannot be opened.
    rig.ini().write(rig.section(), "PortNumber", "COM2");
    EXPECT_EQ(rig.result(Obj::kTakePort), 0);
    EXPECT_EQ(rig.errorCode(), 1);
    EXPECT_EQ(rig.errorText(), cp("Ошибка инициализации порта."));
    rig.ini().write(rig.section(), "PortNumber", "COM3");
    // The setting is valid again here, so the failure comes from the line alone.
    rig.line.setAvailable(false);
    EXPECT_EQ(rig.result(Obj::kTakePort), 0);
    EXPECT_EQ(rig.errorCode(), 1);
    rig.line.setAvailable(true);
    rig.model.setFault(sim::Zelvar12Model::Fault::Silent);
    EXPECT_EQ(rig.result(Obj::kTakePort), 0);
    EXPECT_EQ(rig.errorCode(), 2);
    EXPECT_EQ(rig.errorText(), cp("Ошибка интерфейса с ККМ."));
    rig.model.clearFault();
    EXPECT_EQ(rig.result(Obj::kTakePort), 1);
    EXPECT_EQ(rig.errorCode(), 2) << "a success keeps the last failure";
}

TEST(DeviceMethods, FeedPaperConvertsItsParameter) {
    // Accepted counts run from 1 to 50: 0 and 51 are refused just outside the limits, and 50
    // passes. Text and a value that cannot be converted end in the same code 4 as a count out of
    // range, and a refused call feeds nothing.
    struct Case { Param lines; int result; int code; int feeds; };
    const Case cases[] = {{I(3), 1, 0, 3}, {T("x"), 0, 4, 0}, {Unconvertible(), 0, 4, 0},
                          {I(0), 0, 4, 0}, {I(51), 0, 4, 0}, {I(50), 1, 0, 50}};
    for (const Case& c : cases) {
        Rig rig;
        rig.takePort();
        // Compared as a difference, so feeds counted before the call do not matter.
        const int feedsBefore = rig.model.feeds();
        EXPECT_EQ(rig.result(Obj::kFeedPaper, {c.lines}), c.result);
        EXPECT_EQ(rig.errorCode(), c.code);
        if (c.code) {
            EXPECT_EQ(rig.errorText(), cp("Недопустимое число строк прогона."));
        }
        EXPECT_EQ(rig.model.feeds() - feedsBefore, c.feeds);
    }
}

TEST(DeviceMethods, LockUnlockAndTheRegisterNumber) {
    sim::Zelvar12Options o;
    o.registerNumber = 87654321;
    Rig rig(o);
    // Without an open port the call fails with 2, the code of a silent register, and KkmNumber
    // keeps its initial 0.
    EXPECT_EQ(rig.result(Obj::kGetKkmNumber), 0) << "port closed";
    EXPECT_EQ(rig.errorCode(), 2);
    EXPECT_EQ(rig.property(Obj::kKkmNumber).integer, 0);
    rig.takePort();
    EXPECT_EQ(rig.result(Obj::kLockKKM), 1);
    EXPECT_TRUE(rig.model.keyboardLocked());
    EXPECT_EQ(rig.result(Obj::kUnlockKKM), 1);
    EXPECT_FALSE(rig.model.keyboardLocked());
    EXPECT_EQ(rig.result(Obj::kGetKkmNumber), 1);
    EXPECT_EQ(rig.property(Obj::kKkmNumber).integer, 87654321);
    rig.model.setFault(sim::Zelvar12Model::Fault::Silent);
    // A value unlike the register's own number, 87654321, shows that a failed read leaves the
    // property as it was instead of clearing it or filling it in.
    rig.set(Obj::kKkmNumber, I(5));
    EXPECT_EQ(rig.result(Obj::kGetKkmNumber), 0);
    EXPECT_EQ(rig.property(Obj::kKkmNumber).integer, 5);
    EXPECT_EQ(rig.result(Obj::kLockKKM), 0);
    EXPECT_EQ(rig.errorCode(), 2);
}

// A host killed mid-receipt leaves the register's keyboard locked (RunByte
// 0x0B on 2.3), often with a press the cashier made meanwhile still pending.
TEST(DeviceMethods, TakePortGivesBackAKeyboardAnEarlierProcessLeftLocked) {
    // The lock and the stale press are set before the port is taken, so TakePort has to find both
    // by reading the register.
    Rig rig;
    rig.tables("receipt");
    rig.model.setKeyboardLocked(true);
    rig.model.pressCashierRequest();
    EXPECT_EQ(rig.result(Obj::kTakePort), 1);
    EXPECT_FALSE(rig.model.keyboardLocked());
    EXPECT_FALSE(rig.model.requestPending());
    // Open's three reads, RunByte, the status poll with ReturnFlag, the
    // request cleared (KeyBuffer, RequestByte) and the unlock of 2.3.
    struct F { std::uint8_t command; std::uint16_t address; std::uint8_t length; };
    // The order matters: the lock is seen in RunByte first, then the pending press is cleared, and
    // the keyboard is given back last. Were it unlocked with the old press still pending, the next
    // receipt could print without the cashier asking for it.
    const F expected[] = {{0x00, 0xFFFD, 2}, {0x04, 0xF2FA, 1}, {0x04, 0xF012, 1}, {0x04, 0xF37A, 1},
                          {0x02, 0x0105, 0}, {0x04, 0xF381, 1}, {0x01, 0xF39F, 6}, {0x01, 0xF39D, 1},
                          {0x01, 0xF595, 1}, {0x01, 0xF37A, 1}, {0x01, 0xF595, 1}};
    const auto& frames = rig.model.frames();
    ASSERT_EQ(frames.size(), std::size(expected));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].command, expected[i].command) << "frame " << i;
        EXPECT_EQ(frames[i].address(), expected[i].address) << "frame " << i;
        EXPECT_EQ(frames[i].length, expected[i].length) << "frame " << i;
    }
    const auto& w = rig.model.writes();
    ASSERT_EQ(w.size(), 5u);
    // The writes in frame order: six zero bytes empty the key buffer, 2 goes to RequestByte, and
    // RunByte is set to 0 between a 1 and a 0 written to 0xF595.
    EXPECT_EQ(w[0].bytes, Bytes(6, 0));
    EXPECT_EQ(w[1].bytes, Bytes{2});
    EXPECT_EQ(w[2].bytes, Bytes{1});
    EXPECT_EQ(w[3].bytes, Bytes{0});
    EXPECT_EQ(w[4].bytes, Bytes{0});
    // The receipt waits for a press of its own.
    rig.cashierAfter(2500);
    const std::uint64_t start = rig.vsys.clock().now();
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 1) << utf8(rig.errorText());
    // The only press left is the one due after 2500 ms, so a shorter wait would mean that the old
    // press had been served.
    EXPECT_GE(rig.vsys.clock().now() - start, 2500u);
    EXPECT_EQ(rig.model.receipts().size(), 1u);
    EXPECT_FALSE(rig.model.keyboardLocked());
}

// The counterpart of the test above: with the keyboard not locked, a pending press belongs to the
// coming receipt and must survive TakePort, also when the port was taken and freed before.
TEST(DeviceMethods, AnEarlyPressWithoutALockLeftStillPrintsAtOnce) {
    for (const bool freedFirst : {false, true}) {
        SCOPED_TRACE(freedFirst ? "TakePort, then FreePort and TakePort again" : "TakePort");
        Rig rig;
        rig.tables("receipt");
        if (freedFirst) {
            rig.takePort();
            EXPECT_EQ(rig.proc(Obj::kFreePort), Answer::Ok);
        }
        rig.model.pressCashierRequest();
        EXPECT_EQ(rig.result(Obj::kTakePort), 1);
        EXPECT_TRUE(rig.model.requestPending()) << "TakePort leaves an early press alone";
        // Nothing is written at all, since there is no lock to give back and clearing the request
        // would lose the press.
        EXPECT_TRUE(rig.model.writes().empty());
        const std::uint64_t start = rig.vsys.clock().now();
        EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 1) << utf8(rig.errorText());
        EXPECT_EQ(rig.model.receipts().size(), 1u);
        EXPECT_LT(rig.vsys.clock().now() - start, 20000u);
        // Counts the status polls over the whole life of the rig, TakePort included. One in all
        // means that TakePort did not poll, unlike with a lock left behind, and that PrnCheck
        // found the press on its first look.
        int polls = 0;
        for (const auto& f : rig.model.frames())
            if (f.command == 0x02 && f.address() == 0x0105) ++polls;
        EXPECT_EQ(polls, 1) << "the first poll took the press";
    }
}
