// port settings, requests and the 25-attempt rule, Open, Close.
#include <gtest/gtest.h>

#include <chrono>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/Zelvar12Errors.h"

using namespace rvtest;
using namespace rivona;
using rivona::Zelvar12Device;

TEST(Zelvar12Link, CreateStartsClosedAndUnidentified) {
    Rig rig;
    EXPECT_EQ(rig.dev.PortNumber(), 1);
    EXPECT_EQ(rig.dev.Version(), 0);
    EXPECT_FALSE(rig.dev.IsOpen());
    EXPECT_FALSE(rig.dev.IntegerMode());
    EXPECT_FALSE(rig.dev.DiscountMode());
    EXPECT_FALSE(rig.dev.IsWaiting());
    EXPECT_EQ(rig.dev.Receipt().PurchaseCount(), 0);
}

// The settings are read back from the simulated line after Open, so this covers what the port
// really received and not merely what the device meant to ask for.
TEST(Zelvar12Link, OpenAppliesThePortSettings) {
    Rig rig;
    ASSERT_TRUE(rig.dev.Open());
    const platform::LineSettings s = rig.line.lineSettings();
    EXPECT_EQ(s.baud, 10416u);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.parity, platform::Parity::None);
    EXPECT_EQ(s.stopBits, platform::StopBits::One);
    EXPECT_EQ(s.xonLim, std::optional<std::uint16_t>(1));
    EXPECT_EQ(s.xoffLim, std::optional<std::uint16_t>(1));
    EXPECT_EQ(s.inQueue, 512u);
    EXPECT_EQ(s.outQueue, 512u);
    EXPECT_EQ(s.timeouts.readInterval, 1u);
    // The total limit for a read of n bytes is 3 * n + 20 ms, so a one-byte read gives up after 23
    // ms. The silent-register test builds its lower time bound on that figure.
    EXPECT_EQ(s.timeouts.readTotalMultiplier, 3u);
    EXPECT_EQ(s.timeouts.readTotalConstant, 20u);
    EXPECT_EQ(s.timeouts.writeTotalMultiplier, 3u);
    EXPECT_EQ(s.timeouts.writeTotalConstant, 20u);
    // The other line settings stay as the port reported them.
    const platform::LineSettings asked = Zelvar12Device::LinkSettings();
    EXPECT_FALSE(asked.dtr.has_value());
    EXPECT_FALSE(asked.rts.has_value());
    EXPECT_FALSE(asked.xonXoff.has_value());
    EXPECT_FALSE(asked.ctsFlow.has_value());
    EXPECT_EQ(s.xonXoff, std::optional<bool>(false));
    EXPECT_EQ(s.dtr, std::optional<bool>(true));
}

TEST(Zelvar12Link, OpenIdentifiesFirmware23AndReadsTheSettings) {
    Rig rig(firmware(0x23));
    ASSERT_EQ(rig.dev.Open(), kErrOk);
    EXPECT_TRUE(rig.dev.IsOpen());
    EXPECT_EQ(rig.dev.Version(), 23);
    EXPECT_EQ(rig.dev.Map().version, 23);
    EXPECT_FALSE(rig.dev.IntegerMode());
    EXPECT_FALSE(rig.dev.DiscountMode());
    // Identity, then 0xF2FA, then 0xF012: three exchanges.
    ASSERT_EQ(rig.model.frames().size(), 3u);
    EXPECT_EQ(rig.model.frames()[0].command, 0x00);
    EXPECT_EQ(rig.model.frames()[0].address(), 0xFFFD);
    EXPECT_EQ(rig.model.frames()[0].length, 2);
    EXPECT_EQ(rig.model.frames()[1].address(), 0xF2FA);
    EXPECT_EQ(rig.model.frames()[2].address(), 0xF012);
}

TEST(Zelvar12Link, OpenIdentifiesFirmware22) {
    Rig rig(firmware(0x22));
    ASSERT_TRUE(rig.dev.Open());
    EXPECT_EQ(rig.dev.Version(), 22);
    // Identification also selects the address map, so a later request on firmware 22 uses
    // addresses that differ from those of 23.
    EXPECT_EQ(rig.dev.Map().FooterArea, 0xF03C);
}

TEST(Zelvar12Link, OpenWithPortNumber3OpensCom3) {
    Rig rig(firmware(0x23), 3);
    sim::Zelvar12Model other;
    // A second register sits on port 1, the default. Had Open ignored SetPortNumber, the
    // identification frame would show up in its log.
    rig.sys.ports().attach(1, other);
    rig.dev.SetPortNumber(3);
    ASSERT_TRUE(rig.dev.Open());
    EXPECT_EQ(rig.dev.Port().portNumber(), 3);
    EXPECT_EQ(rig.line.opens(), 1u);
    EXPECT_TRUE(other.frames().empty());
}

TEST(Zelvar12Link, OpenFailsWith1WhenThePortIsMissingOrUnavailable) {
    Rig rig;
    rig.dev.SetPortNumber(4);  // no COM4
    EXPECT_EQ(rig.dev.Open(), kErrPortInit);
    EXPECT_FALSE(rig.dev.IsOpen());
    rig.dev.SetPortNumber(1);
    rig.line.setAvailable(false);  // in use by another program
    EXPECT_EQ(rig.dev.Open(), kErrPortInit);
    EXPECT_EQ(rig.model.frames().size(), 0u);
}

TEST(Zelvar12Link, OpenFailsWith2WhenTheRegisterIsSilent) {
    Rig rig;
    rig.model.setFault(Fault::Silent);
    const auto wallStart = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.dev.Open(), kErrInterface);
    EXPECT_FALSE(rig.dev.IsOpen());
    EXPECT_FALSE(rig.line.hostOpen());
    EXPECT_EQ(rig.model.frames().size(), 25u);  // 25 attempts of the identification read
    EXPECT_EQ(rig.dev.Version(), 0);
    // 25 x (frame on the wire, 50 ms for the acknowledgement, the read's 23 ms) in virtual time.
    EXPECT_GE(rig.sys.clock().now(), 25u * 73u);
    EXPECT_LT(rig.sys.clock().now(), 25u * 100u);
    EXPECT_EQ(rig.sys.clock().sleepCalls(), 0u);  // waits in the port only, no Clock::sleep
    EXPECT_LT(std::chrono::steady_clock::now() - wallStart, std::chrono::seconds(2));
}

TEST(Zelvar12Link, UnsupportedVersionsFailWith3AndClose) {
    for (std::uint8_t v : {0x21, 0x15, 0x20, 0x24, 0x1C, 0xFF}) {
        Rig rig(firmware(v));
        EXPECT_EQ(rig.dev.Open(), kErrVersion) << int(v) << int(v);
        EXPECT_FALSE(rig.dev.IsOpen()) << int(v);
        EXPECT_NE(rig.dev.Version(), 22) << int(v);
        EXPECT_NE(rig.dev.Version(), 23) << int(v);
        EXPECT_EQ(rig.model.frames().size(), 1u);  // nothing after the identification
    }
}

TEST(Zelvar12Link, ASettingsReadThatFailsGives2) {
    {
        Rig rig;
        rig.model.setFault(Fault::Silent, -1, 0x04);  // every ReadBlock
        EXPECT_EQ(rig.dev.Open(), kErrInterface);
        EXPECT_FALSE(rig.dev.IsOpen());
        EXPECT_EQ(rig.dev.Version(), 23);  // identified before the failure
    }
    {
        Rig rig;
        rig.model.setFault(Fault::BadCheck, -1, 0x04, 1);  // 0xF2FA passes, 0xF012 fails
        EXPECT_EQ(rig.dev.Open(), kErrInterface);
        EXPECT_FALSE(rig.dev.IsOpen());
        EXPECT_EQ(rig.model.frames().size(), 1u + 1u + 25u);
    }
}

TEST(Zelvar12Link, CommaModeByteGivesIntegerMode) {
    struct Case {
        std::uint8_t byte;
        bool integer;
    };
    // Only the value 1 turns integer mode off; the other bytes tried, 0 and 0xFF included, turn it
    // on.
    for (Case c : {Case{1, false}, Case{0, true}, Case{2, true}, Case{0xFF, true}}) {
        Rig rig;
        // Memory has to be set before Open, because the mode is taken from the byte read there.
        rig.model.setMemory(0xF2FA, Bytes{c.byte});
        ASSERT_TRUE(rig.dev.Open());
        EXPECT_EQ(rig.dev.IntegerMode(), c.integer) << int(c.byte);
    }
}

TEST(Zelvar12Link, DiscountModeByteGivesDiscountMode) {
    for (int b = 0x10; b <= 0x1F; ++b) {
        Rig rig;
        rig.model.setMemory(0xF012, Bytes{static_cast<std::uint8_t>(b)});
        ASSERT_TRUE(rig.dev.Open()) << b;
        EXPECT_TRUE(rig.dev.DiscountMode()) << b;
    }
    // Discount mode needs a high digit of exactly 1. 0xF1 shows that testing bit 0x10 is not
    // enough: the bit is set in it, yet the mode stays off.
    for (int b : {0x01, 0x00, 0x20, 0x21, 0xF1}) {
        Rig rig;
        rig.model.setMemory(0xF012, Bytes{static_cast<std::uint8_t>(b)});
        ASSERT_TRUE(rig.dev.Open()) << b;
        EXPECT_FALSE(rig.dev.DiscountMode()) << b;
    }
}

TEST(Zelvar12Link, DiscountModeWithIntegerModeFailsWith7) {
    sim::Zelvar12Options o;
    o.integerMode = true;
    o.discountMode = true;
    Rig rig(o);
    EXPECT_EQ(rig.dev.Open(), kErrDiscountMode);
    EXPECT_FALSE(rig.dev.IsOpen());
    // The modes keep the values read.
    EXPECT_TRUE(rig.dev.IntegerMode());
    EXPECT_TRUE(rig.dev.DiscountMode());
}

TEST(Zelvar12Link, StateKeepsItsValuesAfterCloseAndAFailedOpen) {
    sim::Zelvar12Options o;
    o.discountMode = true;
    Rig rig(o);
    ASSERT_TRUE(rig.dev.Open());
    rig.dev.Close();
    EXPECT_FALSE(rig.dev.IsOpen());
    EXPECT_EQ(rig.dev.Version(), 23);
    EXPECT_TRUE(rig.dev.DiscountMode());
    // Only ReadBlock is silenced, so the second Open still identifies the firmware and then fails
    // on the first settings byte. The modes below are therefore the ones left from the first Open.
    rig.model.setFault(Fault::Silent, -1, 0x04);
    EXPECT_FALSE(rig.dev.Open());
    EXPECT_EQ(rig.dev.Version(), 23);
    EXPECT_TRUE(rig.dev.DiscountMode());
    EXPECT_FALSE(rig.dev.IntegerMode());
    rig.dev.Close();  // closing a closed link does nothing
    EXPECT_FALSE(rig.dev.IsOpen());
}

TEST(Zelvar12Link, RequestsOnAClosedLinkFailWith2) {
    Rig rig;
    std::uint8_t b = 0;
    EXPECT_EQ(rig.dev.ReadBlock(0xF012, 1, &b), kErrInterface);
    EXPECT_EQ(rig.dev.WriteBlock(0xF012, std::uint8_t{1}), kErrInterface);
    EXPECT_FALSE(rig.dev.SendRequest(0x04, 0x12, 0xF0, 1));
    EXPECT_EQ(rig.dev.WaitForBytes(1, 50), 0);
    EXPECT_EQ(rig.model.frames().size(), 0u);
}

TEST(Zelvar12Link, RetriesUntilThe25thAttempt) {
    for (Fault f : {Fault::Silent, Fault::BadAck, Fault::BadCheck}) {
        Rig rig;
        rig.open();
        rig.model.setFault(f, 24);
        std::uint8_t b[4];
        EXPECT_EQ(rig.dev.ReadBlock(0xF082, 4, b), kErrOk) << int(f);
        EXPECT_EQ(rig.frames(), 25u);
        EXPECT_EQ(rig.dev.Stats().failedAttempts, 24u);
        EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x12, 0x34, 0x56, 0x78}));
    }
}

TEST(Zelvar12Link, GivesUpAfter25AttemptsWithCode2) {
    for (Fault f : {Fault::Silent, Fault::BadAck, Fault::BadCheck}) {
        Rig rig;
        rig.open();
        rig.model.setFault(f, 25);
        std::uint8_t b[4];
        EXPECT_EQ(rig.dev.ReadBlock(0xF082, 4, b), kErrInterface) << int(f);
        EXPECT_EQ(rig.frames(), 25u);
        // The next request works again.
        EXPECT_EQ(rig.dev.ReadBlock(0xF082, 4, b), kErrOk);
    }
}

TEST(Zelvar12Link, EveryAttemptIsAFullFrameAfterPurging) {
    Rig rig;
    rig.open();
    rig.model.setFault(Fault::Silent, 2);
    std::uint8_t b = 0;
    ASSERT_TRUE(rig.dev.ReadBlock(0xF012, 1, &b));
    const auto frames = rig.line.framesToDevice();
    ASSERT_EQ(frames.size(), 3u);
    // A retry resends the same bytes in full, never a remainder of the frame.
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[1], frames[2]);
    // Counts the purges that clear both directions, recognised by a note beginning with "rx+tx".
    // Two silent attempts and a good one must give three, one before each frame.
    int purges = 0;
    for (const auto& r : rig.line.log())
        if (r.kind == sim::WireRecord::Kind::Purge && r.note.rfind("rx+tx", 0) == 0) ++purges;
    EXPECT_EQ(purges, 3);
}

TEST(Zelvar12Link, LeftoverBytesNeverCount) {
    Rig rig;
    rig.open();
    rig.line.send(Bytes{0xDA, 0x01, 0x01});  // stale bytes that would look like an answer
    rig.sys.clock().advanceBy(10);
    // Makes sure the stale bytes have really arrived; with an empty queue the rest of the test
    // would prove nothing.
    ASSERT_GT(rig.line.rxQueued(), 0u);
    std::uint8_t b = 0;
    EXPECT_TRUE(rig.dev.ReadBlock(0xF012, 1, &b));
    EXPECT_EQ(b, 0x01);
    // The purge before the frame removes the leftovers, so the first attempt already succeeds.
    EXPECT_EQ(rig.frames(), 1u);
}

TEST(Zelvar12Link, WriteEchoIsTheLowByteOfTheSumEvenWhenItOverflows) {
    Rig rig;
    rig.open();
    EXPECT_TRUE(rig.dev.WriteBlock(0xF100, Bytes{0xFF, 0xFF, 0x03}));
    EXPECT_EQ(rig.model.memory(0xF100, 3), (Bytes{0xFF, 0xFF, 0x03}));
    // 0xFF + 0xFF + 0x03 is 0x201, and the echo carries just the low byte, 0x01. A comparison with
    // the full sum would reject a correct write.
    EXPECT_EQ(rig.line.bytesFromDevice().back(), 0x01);
}

TEST(Zelvar12Link, AWrongEchoIsRetriedAndGivesUpWith2) {
    Rig rig;
    rig.open();
    rig.model.setFault(Fault::BadEcho, 24);
    EXPECT_TRUE(rig.dev.WriteBlock(0xF100, Bytes{1, 2, 3}));
    EXPECT_EQ(rig.frames(), 25u);
    EXPECT_EQ(rig.model.memory(0xF100, 3), (Bytes{1, 2, 3}));
    rig.model.clearLogs();
    rig.model.setFault(Fault::BadEcho, 25);
    EXPECT_EQ(rig.dev.WriteBlock(0xF200, Bytes{4, 5}), kErrInterface);
    EXPECT_EQ(rig.frames(), 25u);
}

TEST(Zelvar12Link, WriteInternalAndReadInternal) {
    Rig rig(firmware(0x22));
    rig.open();
    EXPECT_TRUE(rig.dev.WriteInternal(0x49, std::uint8_t{1}));
    EXPECT_EQ(rig.model.internal(0x49), 1);
    ASSERT_EQ(rig.model.writes().size(), 1u);
    EXPECT_EQ(rig.model.writes()[0].space, Space::Internal);
    // The whole frame is compared. Byte 7 is the internal address 0x49 and byte 8 the direction,
    // 0x01 for a write; the read further down has 0x00 in that place.
    EXPECT_EQ(rig.line.framesToDevice()[0],
              (Bytes{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x03, 0x49, 0x01, 0x01, 0x0F, 0x0F, 0x93}));
    rig.model.setInternal(0x50, 0x31);
    std::uint8_t v = 0;
    EXPECT_TRUE(rig.dev.ReadInternal(0x50, v));
    EXPECT_EQ(v, 0x31);
    EXPECT_EQ(rig.line.framesToDevice().back()[8], 0x00);  // direction: read
}

TEST(Zelvar12Link, ReadInternalFailsItsAttemptWhenTheSecondByteIsMissing) {
    Rig rig;
    rig.open();
    rig.model.setFault(Fault::DropSecond, 25, 0x03);
    std::uint8_t v = 0;
    const std::uint64_t t0 = rig.sys.clock().now();
    EXPECT_EQ(rig.dev.ReadInternal(0x50, v), kErrInterface);
    EXPECT_EQ(rig.frames(), 25u);
    // Each attempt waited its 50 ms for the second byte.
    EXPECT_GE(rig.sys.clock().now() - t0, 25u * 50u);
    rig.model.setFault(Fault::DropSecond, 3, 0x03);
    EXPECT_TRUE(rig.dev.ReadInternal(0x50, v));
    EXPECT_EQ(v, 5);
}

TEST(Zelvar12Link, WaitForBytesEndsPastItsLimitWithoutClockSleeps) {
    Rig rig;
    rig.open();
    const std::uint64_t t0 = rig.sys.clock().now();
    EXPECT_EQ(rig.dev.WaitForBytes(1, 50), 0);
    const std::uint64_t waited = rig.sys.clock().now() - t0;
    // The wait ends once the limit has been passed, not when it is reached, hence more than 50 ms;
    // the upper bound allows 2 ms of overshoot.
    EXPECT_GT(waited, 50u);
    EXPECT_LE(waited, 52u);
    EXPECT_EQ(rig.sys.clock().sleepCalls(), 0u);
    rig.line.send(Bytes{1, 2, 3}, 5);
    EXPECT_EQ(rig.dev.WaitForBytes(2, 50), 2);  // returns as soon as 2 are queued
    // WaitForBytes only counts and takes nothing from the queue: the two bytes seen by the call
    // before are still there and make up the three reported here.
    EXPECT_EQ(rig.dev.WaitForBytes(5, 20), 3);  // the number seen last
}

TEST(Zelvar12Link, SendRequestChecksTheAcknowledgement) {
    Rig rig;
    rig.open();
    EXPECT_TRUE(rig.dev.RunService(0x0401));
    rig.model.setFault(Fault::BadAck, 1);
    EXPECT_FALSE(rig.dev.RunService(0x0401));
    rig.model.setFault(Fault::Silent, 1);
    EXPECT_FALSE(rig.dev.SendRequest(0x04, 0x12, 0xF0, 1));
}

TEST(Zelvar12Link, ReadPaymentMemoryAndIdentity) {
    Rig rig;
    rig.open();
    rig.model.setPayment(10, Bytes{0x80, 0x00, 0x00, 0x01, 0x00});
    std::uint8_t rec[5];
    EXPECT_TRUE(rig.dev.ReadPaymentMemory(10, 5, rec));
    EXPECT_EQ(Bytes(rec, rec + 5), (Bytes{0x80, 0x00, 0x00, 0x01, 0x00}));
    // Payment memory is read with its own command, so address 10 here has nothing to do with
    // working memory.
    EXPECT_EQ(rig.model.frames().back().command, 0x07);
    std::uint8_t id[2];
    EXPECT_TRUE(rig.dev.ReadIdentity(0xFFFD, 2, id));
    // The first identity byte is the version byte that Open decodes.
    EXPECT_EQ(id[0], 0x23);
}
