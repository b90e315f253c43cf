// The request primitives: attempts, pauses, purges, the reply buffer and the
// message boxes (recorded) after persistent failures.
#include <gtest/gtest.h>

#include "KassinTestSupport.h"

using namespace kassin;
using namespace ktest;
using sim::Zelvar15Fault;

namespace {

using Primitives = RegisterFixture;

// Start times (ms since the first) of the computer's writes.
std::vector<std::uint64_t> writeTimes(const sim::SimulatedLine& line) {
    // The log holds both directions in microseconds; only the computer's writes are taken, in
    // whole milliseconds.
    std::vector<std::uint64_t> t;
    for (const sim::WireRecord& r : line.log())
        if (r.kind == sim::WireRecord::Kind::ToDevice) t.push_back(r.startUs / 1000);
    // Runs from the back so that t[0] is subtracted from the others before it becomes 0 itself.
    // Going forward, t[0] would be 0 at once and the rest would stay absolute times. An empty list
    // skips the loop, so t[0] is not touched.
    for (std::size_t i = t.size(); i-- > 0;) t[i] -= t[0];
    return t;
}

TEST_F(Primitives, SendHeaderSucceedsAtTheFirstEcho) {
    EXPECT_TRUE(link.SendHeader(0x01, 0x0014, 1));
    // Three address bytes, the command, the memory address high byte first, the count and the
    // check byte: 01 + 14 + 01 = 16, inverted E9.
    EXPECT_EQ(hexText(line.framesToDevice().at(0)), "00 00 00 01 00 14 01 E9");
}

TEST_F(Primitives, SendHeaderMakesTenAttemptsWithPumpedWaitsBeforeTheLastThree) {
    // Injected without a number of times, the fault stays until it is cleared or replaced.
    model.faults().inject(Zelvar15Fault::Silent);
    const std::uint64_t start = now();
    EXPECT_FALSE(link.SendHeader(0x01, 0x0014, 1));
    EXPECT_EQ(wire(), times(10, {"R1 0014 x1"}));
    // Each attempt waits out the one-byte read (100 ms + 3 ms); attempts 8, 9
    // and 10 first wait 400, 450 and 500 ms.
    const std::vector<std::uint64_t> expected{0, 103, 206, 309, 412, 515, 618, 1121, 1674, 2277};
    // Attempt 8 starts at 618 + 103 + 400 = 1121, attempt 9 at 1121 + 103 + 450 = 1674 and attempt
    // 10 at 1674 + 103 + 500 = 2277.
    EXPECT_EQ(writeTimes(line), expected);
    // Ten reads of 103 ms and 1350 ms of waiting. The last attempt is followed by no further wait.
    EXPECT_EQ(now() - start, 2380u);
    EXPECT_TRUE(alerts.shown.empty()) << "a failed header never shows a box";
}

TEST_F(Primitives, SendHeaderRetriesPastWrongAndMissingEchoes) {
    const struct {
        Zelvar15Fault fault;
        int times;
    } cases[] = {{Zelvar15Fault::Silent, 9}, {Zelvar15Fault::WrongEcho, 9}, {Zelvar15Fault::Silent, 7}};
    // Nine faults leave exactly the tenth attempt to succeed, and a wrong echo counts like a
    // missing one. Seven faults let attempt 8 through, the first one that comes after a pumped
    // wait.
    for (const auto& c : cases) {
        forget();
        model.faults().inject(c.fault, c.times);
        EXPECT_TRUE(link.SendHeader(0x00, 0, 0)) << sim::faultName(c.fault) << " x" << c.times;
        EXPECT_EQ(wire().size(), static_cast<std::size_t>(c.times + 1));
    }
}

TEST_F(Primitives, EveryAttemptPurgesFirstSoThatAStaleByteIsNotTakenForTheEcho) {
    model.sendBarcode("460123456789");
    sys.clock().advanceBy(10);
    ASSERT_EQ(link.BytesWaiting(), 10);
    EXPECT_TRUE(link.SendHeaderNoWait(0x00, 0, 0));
    EXPECT_EQ(wire().size(), 1u) << "the first attempt got its echo";
    EXPECT_EQ(link.BytesWaiting(), 0);
    EXPECT_EQ(link.KeptMessages(), 1u) << "a whole barcode message is kept, not purged";
    // Three bytes that form no whole message, to set them apart from the barcode kept above.
    line.send(Bytes{0x12, 0x34, 0x56});
    sys.clock().advanceBy(10);
    EXPECT_TRUE(link.SendHeaderNoWait(0x00, 0, 0));
    EXPECT_EQ(link.KeptMessages(), 1u) << "other stray bytes are purged";
    // The twelve digits come back with their EAN-13 check digit: 24 + 3 x 31 = 117, and 3 more
    // make 120. The message is still there after two purges.
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
}

TEST_F(Primitives, SendHeaderNoWaitMakesThreeAttemptsWithoutPauses) {
    model.faults().inject(Zelvar15Fault::Silent);
    EXPECT_FALSE(link.SendHeaderNoWait(0x00, 0, 0));
    EXPECT_EQ(writeTimes(line), (std::vector<std::uint64_t>{0, 103, 206}));
    // This count takes the place of the endless fault above, so the third and last attempt gets
    // its echo.
    model.faults().inject(Zelvar15Fault::Silent, 2);
    forget();
    EXPECT_TRUE(link.SendHeaderNoWait(0x00, 0, 0));
    EXPECT_EQ(wire().size(), 3u);
}

TEST_F(Primitives, ExecuteSendsThePrefixThenTheBlockAndWantsItsSum) {
    model.faults().forceResult(0x00);
    EXPECT_TRUE(link.Execute(0x0E, ExecuteData{}));
    const std::vector<Bytes> frames = line.framesToDevice();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(hexText(frames[0]), "00 00 00 FF 00 00 00 00");
    // The execute block ends in the plain sum of its first seven bytes, 0E, while a header ends in
    // the inverted sum. The helper requests() tells the two apart by that.
    EXPECT_EQ(hexText(frames[1]), "0E 00 00 00 00 00 00 0E");
}

TEST_F(Primitives, ExecuteGivesUpAfterFiveCycles) {
    const struct {
        Zelvar15Fault fault;
        int times;
        bool ok;
        Strings wire;
    } cases[] = {
        {Zelvar15Fault::WrongExecuteAck, sim::kFaultAlways, false, times(5, {"X 0E | 00 00 00 00 00 00"})},
        {Zelvar15Fault::WrongExecuteAck, 4, true, times(5, {"X 0E | 00 00 00 00 00 00"})},
        // A cycle whose prefix header fails (3 attempts) counts as a failed cycle.
        {Zelvar15Fault::Silent, 3, true, seq({times(3, {"PREFIX"}), {"X 0E | 00 00 00 00 00 00"}})},
        {Zelvar15Fault::Silent, 14, true, seq({times(14, {"PREFIX"}), {"X 0E | 00 00 00 00 00 00"}})},
        {Zelvar15Fault::Silent, 15, false, times(15, {"PREFIX"})},
    };
    // Each cycle sends the prefix header with up to three attempts, then the block. Fourteen
    // silent answers use up four cycles (12) and two attempts of the fifth; the next attempt is
    // echoed and the block goes out. Fifteen use up all five cycles, so no block is sent at all.
    for (const auto& c : cases) {
        sys.clock().advanceBy(20);   // the last case's result byte arrives and is dropped
        link.PurgePort();
        forget();
        // The first case injects an endless fault, which must not reach into the next one.
        model.faults().clear();
        model.faults().inject(c.fault, c.times);
        EXPECT_EQ(link.Execute(0x0E, ExecuteData{}), c.ok) << sim::faultName(c.fault) << " x" << c.times;
        EXPECT_EQ(wire(), c.wire) << sim::faultName(c.fault) << " x" << c.times;
    }
}

TEST_F(Primitives, ReadResultByteIsZeroWhenNothingComes) {
    // A time-out and a received 0 look the same here. ReadResult, used further down, returns
    // whether a byte came and hands the byte over separately.
    EXPECT_EQ(link.ReadResultByte(), 0);
    model.sendPrintRequest();   // any byte
    EXPECT_EQ(link.ReadResultByte(), 0xFF);
}

TEST_F(Primitives, ReadMemoryReceivesTheBlockIntoTheReplyBuffer) {
    mem().write(sim::Zelvar15Space::Tape, 0xBF80, {0x00, 0x12, 0xAB, 0x0F});
    ASSERT_TRUE(link.ReadMemory(0x05, 0xBF80, 4));
    EXPECT_EQ(hexText(link.ReplyBuffer().data(), 4), "00 12 AB 0F");
    // The count includes the check byte, which stays in the buffer behind the data: 12 + AB + 0F =
    // CC, inverted 33.
    EXPECT_EQ(link.ReceivedCount(), 5u);
    EXPECT_EQ(link.ReplyBuffer()[4], static_cast<std::uint8_t>(~(0x00 + 0x12 + 0xAB + 0x0F)));
}

TEST_F(Primitives, ReadMemoryWithCount0Receives256Bytes) {
    // Each cell holds its own offset, so a shifted or repeated byte in the reply would show.
    for (int i = 0; i < 256; ++i) mem().set(sim::Zelvar15Space::PluNames, static_cast<std::uint16_t>(0x100 + i), static_cast<std::uint8_t>(i));
    // The count field is one byte wide, so 0 stands for 256. With the check byte 257 bytes arrive,
    // and the buffer has to hold them all.
    ASSERT_TRUE(link.ReadMemory(0x07, 0x0100, 0));
    EXPECT_EQ(wire(), Strings{"R7 0100 x256"});
    EXPECT_EQ(link.ReceivedCount(), 257u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(link.ReplyBuffer()[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(link.ReadMemory(0x07, 0, 257)) << "more than the buffer holds";
    EXPECT_FALSE(link.ReadMemory(0x07, 0, -1));
}

TEST_F(Primitives, ReadMemoryRetriesBadBlocksFiveTimesThenShowsTheInterfaceBox) {
    // Four spoilt blocks leave the fifth and last cycle to succeed. A bad block repeats the whole
    // request, header included, which is why five headers are on the wire.
    model.faults().inject(Zelvar15Fault::BadBlockCheck, 4);
    EXPECT_TRUE(link.ReadMemory(0x01, 0x0014, 1));
    EXPECT_EQ(wire(), times(5, {"R1 0014 x1"}));
    EXPECT_TRUE(alerts.shown.empty());

    forget();
    model.faults().inject(Zelvar15Fault::BadBlockCheck);
    EXPECT_FALSE(link.ReadMemory(0x01, 0x0014, 1));
    EXPECT_EQ(wire(), times(5, {"R1 0014 x1"}));
    EXPECT_EQ(alerts.shown, std::vector<LinkAlert>{LinkAlert::InterfaceError});
    EXPECT_EQ(LinkAlertText(LinkAlert::InterfaceError), u8("Ошибка интерфейса!"));
    EXPECT_EQ(LinkAlertCaption(), u8("Ошибка"));
}

TEST_F(Primitives, ReadMemoryEndsAtOnceWithoutABoxWhenAHeaderFails) {
    model.faults().inject(Zelvar15Fault::Silent);
    EXPECT_FALSE(link.ReadMemory(0x01, 0x0014, 1));
    EXPECT_EQ(wire(), times(10, {"R1 0014 x1"})) << "one header's ten attempts, no second cycle";
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(Primitives, ReadMemoryStopsAtTheFailedHeaderOfALaterCycle) {
    // Cycle 1: header echoed, block spoilt; cycle 2: the header is never echoed.
    model.faults().inject(Zelvar15Fault::BadBlockCheck);
    std::size_t headers = 0;
    // The model's first "read" log line switches the register to silence, after the spoilt block
    // has been set up. The prefix test comes first in the condition, so other log lines do not
    // raise the count.
    model.setLogListener([&](const std::string& l) {
        if (l.rfind("read ", 0) == 0 && ++headers == 1) model.faults().inject(Zelvar15Fault::Silent);
    });
    EXPECT_FALSE(link.ReadMemory(0x01, 0x0014, 1));
    EXPECT_EQ(wire(), times(11, {"R1 0014 x1"})) << "1 header of cycle 1, 10 attempts in cycle 2";
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(Primitives, ReadByteReplyWantsAOneByteBlockWhateverTheCountField) {
    model.setFmVersion(0x21);
    // ReadMemory would take count 0 as 256 bytes; here it still means one data byte and its check
    // byte, two in all.
    ASSERT_TRUE(link.ReadByteReply(0x09, 0, 0));
    EXPECT_EQ(link.ReplyBuffer()[0], 0x21);
    EXPECT_EQ(link.ReceivedCount(), 2u);
    model.faults().inject(Zelvar15Fault::BadBlockCheck);
    forget();
    EXPECT_FALSE(link.ReadByteReply(0x09, 0, 0));
    EXPECT_EQ(wire(), times(5, {"FM"}));
    EXPECT_EQ(alerts.shown, std::vector<LinkAlert>{LinkAlert::InterfaceError});
}

TEST_F(Primitives, WriteMemoryByteSendsTheValueInTheCountByte) {
    ASSERT_TRUE(link.WriteMemoryByte(0x02, 0x0043, 0x02));
    // The value travels in the header's count byte, so a single write carries the whole request
    // and no data block follows.
    EXPECT_EQ(wire(), Strings{"W2 0043 =02"});
    EXPECT_EQ(mem().get(sim::Zelvar15Space::Settings, 0x0043), 0x02);
}

TEST_F(Primitives, WriteMemoryByteRetriesTenCyclesThenShowsTheWriteBox) {
    // Each cycle's header is echoed but the write is not acknowledged, so the ten requests are ten
    // cycles of one header. The silent case at the end also shows ten, but those are the attempts
    // of one header in the first cycle, and no box follows.
    model.faults().inject(Zelvar15Fault::NoWriteAck, 9);
    EXPECT_TRUE(link.WriteMemoryByte(0x04, 0x02B0, 0x55));
    EXPECT_EQ(wire(), times(10, {"W4 02B0 =55"}));
    EXPECT_TRUE(alerts.shown.empty());
    forget();
    model.faults().inject(Zelvar15Fault::NoWriteAck);
    EXPECT_FALSE(link.WriteMemoryByte(0x04, 0x02B0, 0x55));
    EXPECT_EQ(wire(), times(10, {"W4 02B0 =55"}));
    EXPECT_EQ(alerts.shown, std::vector<LinkAlert>{LinkAlert::WriteError});
    EXPECT_EQ(LinkAlertText(LinkAlert::WriteError), u8("Ошибка записи!"));
    alerts.shown.clear();
    forget();
    // Removes the missing acknowledgement first, so that silence alone decides the last part.
    model.faults().clear();
    model.faults().inject(Zelvar15Fault::Silent);
    EXPECT_FALSE(link.WriteMemoryByte(0x04, 0x02B0, 0x55));
    EXPECT_EQ(wire().size(), 10u) << "the header's ten attempts, then at once";
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(Primitives, WriteMemoryBlockSendsTheBufferWithItsInvertedSum) {
    const Bytes data{0x00, 0x12, 0x34, 0x56};
    // The reply buffer is also the source for block writes. The caller fills it right before the
    // call, since received bytes land in the same place.
    std::copy(data.begin(), data.end(), link.ReplyBuffer().begin());
    ASSERT_TRUE(link.WriteMemoryBlock(0x06, 0x7900, 4));
    // The check byte is the inverted sum, 00 + 12 + 34 + 56 = 9C, giving 63.
    EXPECT_EQ(wire(), (Strings{"W6 7900 x4", "B 00 12 34 56 63"}));
    EXPECT_EQ(mem().read(sim::Zelvar15Space::Tape, 0x7900, 4), data);
    // Unlike in ReadMemory, a count of 0 does not mean 256 here; the call is refused.
    EXPECT_FALSE(link.WriteMemoryBlock(0x06, 0, 0)) << "nothing to write";
    EXPECT_FALSE(link.WriteMemoryBlock(0x06, 0, 257));
}

TEST_F(Primitives, WriteMemoryBlockResendsTheSameDataTenTimesThenShowsTheWriteBox) {
    const Bytes data{1, 2, 3, 4};
    std::copy(data.begin(), data.end(), link.ReplyBuffer().begin());
    model.faults().inject(Zelvar15Fault::NoWriteAck);
    EXPECT_FALSE(link.WriteMemoryBlock(0x08, 0x0010, 4));
    // Each cycle repeats the header and the block. The data and the check byte (sum 0A, inverted
    // F5) have to stay the same through all ten, although the buffer also serves for replies.
    EXPECT_EQ(wire(), times(10, {"W8 0010 x4", "B 01 02 03 04 F5"}));
    EXPECT_EQ(alerts.shown, std::vector<LinkAlert>{LinkAlert::WriteError});
}

// Passes everything to the register and stalls the line after its first write.
struct StallAfterFirstWrite : sim::DeviceModel {
    // Keeps references only, so the model and the line must outlive this wrapper.
    StallAfterFirstWrite(sim::Zelvar15Model& inner, sim::SimulatedLine& line) : inner(inner), line(line) {}
    void onAttach(sim::DeviceLink& link) override { inner.onAttach(link); }
    void onReceive(const std::uint8_t* d, std::size_t n, sim::DeviceLink& link) override {
        // The register handles the header before the line stalls, so its echo still comes and the
        // link goes on to the block. Stalling first could make this a test of a failed header
        // instead.
        inner.onReceive(d, n, link);
        line.setTxStalled(true);
    }
    sim::Zelvar15Model& inner;
    sim::SimulatedLine& line;
};

TEST_F(Primitives, WriteMemoryBlockEndsAtOnceOnAShortWrite) {
    std::copy_n(Bytes{1, 2, 3, 4}.begin(), 4, link.ReplyBuffer().begin());
    StallAfterFirstWrite staller(model, line);
    line.attach(staller);
    EXPECT_FALSE(link.WriteMemoryBlock(0x08, 0x0010, 4));
    EXPECT_EQ(wire(), Strings{"W8 0010 x4"}) << "the header went, the block could not";
    EXPECT_TRUE(alerts.shown.empty());
    line.setTxStalled(false);
    // The staller is a local object; the line gets the register back before it goes out of scope.
    line.attach(model);
}

TEST_F(Primitives, SendDataBlockAppendsThePlainSumOnceTheLineStayedSilent) {
    // 95 + AB + A5 + A1 = 286, and the low byte 86 is sent uninverted, in a write of its own. The
    // gap between the two writes is where an early answer can be noticed.
    std::copy_n(Bytes{0x95, 0xAB, 0xA5, 0xA1}.begin(), 4, link.ReplyBuffer().begin());
    const std::uint64_t start = now();
    EXPECT_EQ(link.SendDataBlock(4), RegisterLink::BlockSent::Sent);
    ASSERT_EQ(line.framesToDevice().size(), 2u);
    EXPECT_EQ(hexText(line.framesToDevice().at(0)), "95 AB A5 A1");
    EXPECT_EQ(hexText(line.framesToDevice().at(1)), "86");
    EXPECT_GE(now() - start, RegisterLink::kEarlyAnswerWaitMs) << "the sum waited for an early answer";
    // With the line stalled no bytes leave, which has to be reported apart from an early answer.
    line.setTxStalled(true);
    EXPECT_EQ(link.SendDataBlock(4), RegisterLink::BlockSent::NotSent) << "not all bytes written";
}

// Answers one byte once it has four: a register that took a stray byte on
// the way as the block's fourth.
struct AnswersAfterFour : sim::DeviceModel {
    void onReceive(const std::uint8_t*, std::size_t n, sim::DeviceLink& link) override {
        // Counts over calls, because the four bytes may come in one piece or several. The flag
        // keeps the sum that follows from setting off a second answer.
        got += n;
        if (got >= 4 && !answered) {
            answered = true;
            link.sendByte(0x00);
        }
    }
    std::size_t got = 0;
    bool answered = false;
};

TEST_F(Primitives, AnAnswerBeforeTheSumIsSeen) {
    std::copy_n(Bytes{0x95, 0xAB, 0xA5, 0xA1}.begin(), 4, link.ReplyBuffer().begin());
    AnswersAfterFour early;
    line.attach(early);
    // The early answer is noticed but not used up: it stays for the ReadResult below.
    EXPECT_EQ(link.SendDataBlock(4), RegisterLink::BlockSent::AnsweredEarly);
    EXPECT_EQ(hexText(line.framesToDevice().back()), "86") << "the sum still goes";
    // A value the device does not send, so that 0x00 afterwards must have come from the line.
    std::uint8_t answer = 0xEE;
    EXPECT_TRUE(link.ReadResult(answer));
    EXPECT_EQ(answer, 0x00);
    // The line must not keep a device that ends with this test.
    line.attach(model);
}

TEST_F(Primitives, WaitForBytePausesTenMillisecondsBeforeEachOneByteRead) {
    const std::uint64_t sleeps = sys.clock().sleepCalls();
    std::uint64_t start = now();
    EXPECT_FALSE(link.WaitForByte(100));
    // Each poll is a 10 ms pause and a 103 ms read that times out, so 100 polls take 11300 ms.
    EXPECT_EQ(now() - start, 100u * (10 + 103));
    EXPECT_EQ(sys.clock().sleepCalls() - sleeps, 100u);

    // A byte that comes during the 3rd poll's read.
    start = now();
    // Two empty polls end at 226 ms and the third read runs from 236 to 339 ms, so a byte sent at
    // 286 ms falls inside it. The wait then ends before the full 339 ms.
    line.schedule(2 * 113 + 10 + 50, [this] { model.sendPrintRequest(); });
    // Clears the cell in which WaitForByte leaves its byte, so the 0xFF below cannot be an old
    // one.
    link.ReplyBuffer()[0] = 0;
    EXPECT_TRUE(link.WaitForByte(100));
    EXPECT_EQ(link.ReplyBuffer()[0], 0xFF);
    EXPECT_LT(now() - start, 3u * 113);
}

// A pump that counts its calls: the link's pumped waits must not spin.
struct CountingPump : platform::MessagePump {
    explicit CountingPump(platform::MessagePump& inner) : inner(inner) {}
    // Both ways into the pump are counted, so a loop that only polls would show up as well as one
    // with very short waits.
    void processPending() override {
        ++calls;
        inner.processPending();
    }
    bool waitForMessage(std::uint32_t ms) override {
        ++calls;
        return inner.waitForMessage(ms);
    }
    platform::MessagePump& inner;
    int calls = 0;
};

// Replaces just the pump and passes the clock, ports, timers and settings through. A link built on
// it therefore runs on the fixture's virtual time and reaches the same simulated register.
struct CountingSystem : platform::System {
    explicit CountingSystem(sim::VirtualSystem& inner) : inner(inner), pumpCounter(inner.pump()) {}
    platform::Clock& clock() override { return inner.clock(); }
    platform::MessagePump& pump() override { return pumpCounter; }
    std::unique_ptr<platform::SerialPort> createSerialPort() override { return inner.createSerialPort(); }
    std::unique_ptr<platform::PeriodicTimer> createTimer() override { return inner.createTimer(); }
    std::unique_ptr<platform::SettingsStore> openSettings(const std::string& n) override {
        return inner.openSettings(n);
    }
    sim::VirtualSystem& inner;
    CountingPump pumpCounter;
};

TEST_F(Primitives, PumpedWaitsDispatchTheHostsMessagesAndPlainPausesDoNot) {
    CountingSystem counting(sys);
    RegisterLink pumped(counting, alerts);
    // The fixture's own link lets go of COM1 before the second link opens it.
    link.CloseLink();
    ASSERT_EQ(pumped.OpenLink(kPort, 0), 0);
    model.faults().inject(Zelvar15Fault::Silent);

    const std::uint64_t start = now();
    std::vector<std::uint64_t> ran;
    sys.pump().post([&] { ran.push_back(now() - start); }, 200);   // during attempt 2's read
    sys.pump().post([&] { ran.push_back(now() - start); }, 800);   // during the wait before attempt 8
    auto timer = sys.createTimer();
    int ticks = 0;
    timer->start(100, [&] { ++ticks; });
    EXPECT_FALSE(pumped.SendHeader(0x00, 0, 0));
    // The message of 200 ms waits for the first pumped wait (at 7 x 103 ms);
    // the one of 800 ms runs on time inside it.
    EXPECT_EQ(ran, (std::vector<std::uint64_t>{721, 800}));
    // 1350 ms hold 13 periods of 100 ms; one is left as a margin for where the waits begin and
    // end.
    EXPECT_GE(ticks, 12) << "the host's timer ticked during the 1350 ms of pumped waiting";
    // Fewer than 60 calls over 1350 ms means more than 22 ms per call on average.
    EXPECT_LT(counting.pumpCounter.calls, 60) << "waiting blocks in the pump, it does not spin";
    // The callback writes to the local ticks, so the timer is stopped while that still exists.
    timer->stop();

    // Plain pauses dispatch nothing.
    bool dispatched = false;
    // Due at once, so any dispatching during the pause or the three polls would run it. The short
    // pumped wait at the end proves that the message was there all along.
    sys.pump().post([&] { dispatched = true; }, 0);
    pumped.Pause(500);
    pumped.WaitForByte(3);
    EXPECT_FALSE(dispatched);
    pumped.PumpWait(1);
    EXPECT_TRUE(dispatched);
}

}  // namespace
