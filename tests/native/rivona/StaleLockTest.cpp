// A keyboard that an earlier process left locked (a host killed between
// the poll tick's lock and its unlock): the register as that process left
// it is the simulator's memory state, RunByte holding the lock value, often
// with a cashier's request pending from a press made meanwhile.
#include <gtest/gtest.h>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/Zelvar12Errors.h"

using namespace rvtest;
using namespace rivona;

namespace {

// One request frame: F0 x 6, command, address, length, 0F 0F and the check
// byte, 0xFF minus the low byte of the sum of the six bytes before it.
Bytes frame(std::uint8_t command, std::uint16_t address, std::uint8_t length) {
    const auto low = static_cast<std::uint8_t>(address & 0xFF), high = static_cast<std::uint8_t>(address >> 8);
    const auto check = static_cast<std::uint8_t>(0xFF - ((command + low + high + length + 0x0F + 0x0F) & 0xFF));
    return {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, command, low, high, length, 0x0F, 0x0F, check};
}

// The driver's writes to the line: a read's frame, a write's frame and its
// data, the status service's frame.
using Writes = std::vector<Bytes>;
void read(Writes& w, std::uint16_t address, std::uint8_t n) { w.push_back(frame(0x04, address, n)); }
void write(Writes& w, std::uint16_t address, const Bytes& data) {
    w.push_back(frame(0x01, address, static_cast<std::uint8_t>(data.size())));
    w.push_back(data);
}
void writeInternal(Writes& w, std::uint8_t address, std::uint8_t value) {
    w.push_back(frame(0x03, static_cast<std::uint16_t>(0x0100 | address), 1));
    w.push_back({value});
}
void statusPoll(Writes& w, std::uint16_t returnFlag) {
    w.push_back(frame(0x02, 0x0105, 0));
    read(w, returnFlag, 1);
}

// The addresses of both firmwares that the check and the release touch.
struct Firmware {
    std::uint8_t versionByte;
    std::uint16_t runByte, returnFlag, keyBuffer, requestByte, controlByte;
    std::uint8_t lockValue, runValue;
};
const Firmware k22{0x22, 0xF718, 0xF670, 0xF67A, 0xF721, 0xF657, 0x01, 0x02};
const Firmware k23{0x23, 0xF37A, 0xF381, 0xF39F, 0xF39D, 0xF595, 0x0B, 0x16};

void unlockSequence(Writes& w, const Firmware& f) {
    write(w, f.controlByte, {0x01});
    if (f.versionByte == 0x22) writeInternal(w, 0x4D, 0);
    write(w, f.runByte, {0x00});
    write(w, f.controlByte, {0x00});
    if (f.versionByte == 0x22) writeInternal(w, 0x4D, 0);
}

void fillOne(ReceiptImage& c) {
    ASSERT_TRUE(c.AddPurchase(slot(cp("Сок"), 55.5, 2, 3)));
    c.ClearHeader();
    ASSERT_TRUE(c.AddHeaderLine({cp("Привет"), true}));
    c.ClearFooter();
    ASSERT_TRUE(c.AddFooterLine({cp("Пока"), true}));
    ASSERT_TRUE(c.SetCash(200));
}

int count(const Rig& rig, std::uint8_t command, std::uint16_t address) {
    int n = 0;
    for (const auto& f : rig.model.frames())
        if (f.command == command && f.address() == address) ++n;
    return n;
}

}  // namespace

TEST(StaleLock, ALockLeftWithAPendingRequestIsGivenBackInTheseFrames) {
    struct Case {
        const Firmware& firmware;
        bool requestPending;
    };
    for (const Case& c : {Case{k22, true}, Case{k22, false}, Case{k23, true}, Case{k23, false}}) {
        SCOPED_TRACE(testing::Message() << "firmware " << std::hex << int(c.firmware.versionByte) << ", request "
                                        << c.requestPending);
        Rig rig(firmware(c.firmware.versionByte));
        rig.open();
        rig.model.setKeyboardLocked(true);  // as the killed process left it
        if (c.requestPending) rig.model.pressCashierRequest();
        EXPECT_TRUE(rig.dev.ReleaseStaleLock());
        Writes expected;
        read(expected, c.firmware.runByte, 1);
        statusPoll(expected, c.firmware.returnFlag);
        if (c.requestPending) {
            write(expected, c.firmware.keyBuffer, Bytes(6, 0));
            write(expected, c.firmware.requestByte, {0x02});
        }
        unlockSequence(expected, c.firmware);
        EXPECT_EQ(rig.line.framesToDevice(), expected);
        EXPECT_FALSE(rig.model.keyboardLocked());
        EXPECT_EQ(rig.model.memory(c.firmware.runByte), 0);
        EXPECT_FALSE(rig.model.requestPending());
        EXPECT_FALSE(rig.dev.KeyboardLocked());
        EXPECT_FALSE(rig.dev.UnlockPending());
    }
}

TEST(StaleLock, WithoutALockLeftOnlyRunByteIsReadAndAPressStillCounts) {
    // RunByte 0 (nobody locked), or the run value (keys still running).
    for (const Firmware* f : {&k22, &k23}) {
        for (std::uint8_t run : {std::uint8_t{0}, f->runValue}) {
            SCOPED_TRACE(testing::Message() << "firmware " << std::hex << int(f->versionByte) << ", RunByte "
                                            << int(run));
            Rig rig(firmware(f->versionByte));
            rig.open();
            rig.model.setMemory(f->runByte, {run});
            rig.model.pressCashierRequest();
            EXPECT_TRUE(rig.dev.ReleaseStaleLock());
            Writes expected;
            read(expected, f->runByte, 1);
            EXPECT_EQ(rig.line.framesToDevice(), expected);
            EXPECT_TRUE(rig.model.requestPending()) << "an early press is left for the receipt";
            EXPECT_TRUE(rig.model.writes().empty());
        }
    }
}

TEST(StaleLock, ThisProcesssOwnLockIsNoneOfIt) {
    Rig rig;
    rig.open();
    ASSERT_TRUE(rig.dev.LockKeyboard());
    rig.model.pressCashierRequest();
    rig.line.clearLog();
    EXPECT_TRUE(rig.dev.ReleaseStaleLock());
    EXPECT_TRUE(rig.line.framesToDevice().empty());
    EXPECT_TRUE(rig.model.keyboardLocked());
    EXPECT_TRUE(rig.model.requestPending());
    EXPECT_TRUE(rig.dev.KeyboardLocked());
}

TEST(StaleLock, AFailedRequestLeavesItUnsettled) {
    {
        SCOPED_TRACE("RunByte cannot be read");
        Rig rig;
        rig.open();
        rig.model.setKeyboardLocked(true);
        rig.model.pressCashierRequest();
        rig.model.setFault(Fault::Silent, 25, 0x04);
        EXPECT_FALSE(rig.dev.ReleaseStaleLock());
        EXPECT_TRUE(rig.model.writes().empty());
        EXPECT_TRUE(rig.model.keyboardLocked());
        EXPECT_TRUE(rig.model.requestPending());
    }
    {
        SCOPED_TRACE("the unlock's first write fails");
        Rig rig;
        rig.open();
        rig.model.setKeyboardLocked(true);
        rig.model.setFault(Fault::Silent, 25, 0x01);
        EXPECT_FALSE(rig.dev.ReleaseStaleLock());
        EXPECT_TRUE(rig.model.keyboardLocked());
        rig.model.clearFault();
        EXPECT_TRUE(rig.dev.ReleaseStaleLock()) << "tried again, it goes through";
        EXPECT_FALSE(rig.model.keyboardLocked());
    }
    {
        SCOPED_TRACE("the port is closed");
        Rig rig;
        EXPECT_FALSE(rig.dev.ReleaseStaleLock());
        EXPECT_TRUE(rig.line.framesToDevice().empty());
    }
}

TEST(StaleLockWait, TheFirstPollGivesItBackAndTheReceiptWaitsForANewPress) {
    for (const Firmware* f : {&k22, &k23}) {
        SCOPED_TRACE(testing::Message() << "firmware " << std::hex << int(f->versionByte));
        Rig rig(firmware(f->versionByte));
        rig.open();
        fillOne(rig.dev.Receipt());
        rig.model.setKeyboardLocked(true);
        rig.model.pressCashierRequest();  // pressed while the host was gone
        rig.dev.StartWaiting();
        rig.sys.pump().post([&] { rig.model.pressCashierRequest(); }, 3000);  // the press for this receipt
        std::uint64_t printedAt = 0;
        rig.model.onReceipt = [&](const sim::PrintedReceipt&) { printedAt = rig.sys.clock().now(); };
        rig.pumpWhileWaiting();
        EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk);
        ASSERT_EQ(rig.model.receipts().size(), 1u);
        EXPECT_GE(printedAt, 3000u) << "printed for the new press, not for the one left pending";
        EXPECT_EQ(rig.model.requestsTaken(), 2u);  // the old one cleared, the new one taken
        EXPECT_FALSE(rig.model.keyboardLocked());
        // The first tick: the poll, RunByte, then the release; the new
        // request is taken by a later tick and locks for the transfer.
        const auto& frames = rig.model.frames();
        ASSERT_GE(frames.size(), 3u);
        EXPECT_EQ(frames[0].address(), 0x0105);
        EXPECT_EQ(frames[1].address(), f->returnFlag);
        EXPECT_EQ(frames[2].address(), f->runByte);
        EXPECT_EQ(frames[2].command, 0x04);
        Writes released;
        write(released, f->keyBuffer, Bytes(6, 0));
        write(released, f->requestByte, {0x02});
        unlockSequence(released, *f);
        write(released, f->keyBuffer, Bytes(6, 0));
        write(released, f->requestByte, {0x02});
        write(released, f->runByte, {f->lockValue});
        // The write frames and their data phases, without the reads between them.
        Writes writesSeen;
        for (const Bytes& w : rig.line.framesToDevice()) {
            const bool requestFrame = w.size() == 13 && w[0] == 0xF0 && w[10] == 0x0F;
            const bool writeFrame = requestFrame && (w[6] == 0x01 || (w[6] == 0x03 && w[8] == 0x01));
            if (!requestFrame || writeFrame) writesSeen.push_back(w);
        }
        ASSERT_GE(writesSeen.size(), released.size());
        EXPECT_EQ(Writes(writesSeen.begin(), writesSeen.begin() + static_cast<long>(released.size())), released);
    }
}

TEST(StaleLockWait, AnEarlyPressWithoutALockLeftPrintsAtTheFirstPoll) {
    Rig rig;
    rig.open();
    fillOne(rig.dev.Receipt());
    rig.model.pressCashierRequest();
    rig.dev.StartWaiting();
    rig.pumpWhileWaiting();
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk);
    EXPECT_EQ(rig.model.receipts().size(), 1u);
    EXPECT_EQ(count(rig, 0x02, 0x0105), 1) << "the first poll took it";
    const auto& w = rig.model.writes();
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[0].address, k23.keyBuffer);
    EXPECT_EQ(w[1].address, k23.requestByte);
    EXPECT_EQ(w[2].address, k23.runByte);
    EXPECT_EQ(w[2].bytes, Bytes{k23.lockValue});
    // Before them: the poll and the one RunByte read of the check.
    const auto& frames = rig.model.frames();
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[2].address(), k23.runByte);
    EXPECT_EQ(frames[3].address(), k23.keyBuffer);
}

TEST(StaleLockWait, OnlyTheFirstAnsweredPollOfAWaitLooksAtRunByte) {
    Rig rig;
    rig.open();
    fillOne(rig.dev.Receipt());
    rig.model.setFault(Fault::Silent, 3, 0x02);  // the first tick's three polls go unanswered
    rig.dev.StartWaiting();
    for (int i = 0; i < 4000; ++i) rig.sys.pump().processPending();
    ASSERT_TRUE(rig.dev.IsWaiting());
    EXPECT_GE(count(rig, 0x02, 0x0105), 8);
    EXPECT_EQ(count(rig, 0x04, k23.runByte), 1);
    // A new wait looks again.
    rig.dev.StopWaiting();
    rig.dev.StartWaiting();
    for (int i = 0; i < 1500; ++i) rig.sys.pump().processPending();
    EXPECT_EQ(count(rig, 0x04, k23.runByte), 2);
    rig.dev.StopWaiting();
    EXPECT_TRUE(rig.model.receipts().empty());
}

TEST(StaleLockWait, ACheckThatFailsTakesNoRequestUntilItIsSettled) {
    Rig rig;
    rig.open();
    fillOne(rig.dev.Receipt());
    rig.model.setKeyboardLocked(true);
    rig.model.pressCashierRequest();
    rig.model.setFault(Fault::Silent, 25, 0x04, 0, k23.runByte);  // the first tick's RunByte read
    rig.dev.StartWaiting();
    rig.sys.pump().waitForMessage(1000);
    rig.sys.pump().processPending();  // the first tick
    EXPECT_TRUE(rig.dev.IsWaiting());
    EXPECT_TRUE(rig.model.requestPending()) << "not taken while the check is open";
    EXPECT_TRUE(rig.model.keyboardLocked());
    EXPECT_TRUE(rig.model.writes().empty());
    for (int i = 0; i < 3000 && rig.model.keyboardLocked(); ++i) rig.sys.pump().processPending();
    EXPECT_FALSE(rig.model.keyboardLocked()) << "a later tick settled it";
    EXPECT_FALSE(rig.model.requestPending());
    EXPECT_TRUE(rig.dev.IsWaiting());
    rig.model.pressCashierRequest();
    rig.pumpWhileWaiting();
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk);
    EXPECT_EQ(rig.model.receipts().size(), 1u);
}
