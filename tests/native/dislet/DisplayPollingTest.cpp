// Unsolicited input: the 50 ms poll, what it delivers and when it keeps away.
#include <gtest/gtest.h>

#include "DisplayRig.h"
#include "WrappedPorts.h"

namespace dislet::testing {
namespace {

// Opening starts the poll's timer and closing stops it. The second opening checks that the count
// returns to one, with no timer left over from the first.
TEST(DisplayPolling, RunsOnlyWhileThePortIsOpen) {
    DisplayRig rig;
    EXPECT_EQ(rig.system.pump().runningTimers(), 0u);
    ASSERT_TRUE(rig.protocol.open());
    EXPECT_EQ(rig.system.pump().runningTimers(), 1u);
    rig.protocol.close();
    EXPECT_EQ(rig.system.pump().runningTimers(), 0u);
    ASSERT_TRUE(rig.protocol.open());
    EXPECT_EQ(rig.system.pump().runningTimers(), 1u);
}

TEST(DisplayPolling, DeliversUnsolicitedTextWhenTheTimerTicks) {
    DisplayRig rig;
    rig.openPort();
    rig.display.sendUnsolicited({0x90, 0xE0});
    rig.system.clock().advanceBy(200);            // arrived, but no messages processed
    EXPECT_EQ(rig.status.text, "");
    // Moving the clock only makes ticks due. The poll runs when messages are processed, which is
    // what pumping adds.
    rig.pump(50);
    EXPECT_EQ(rig.status.text, cp1251("Рр"));
    rig.display.sendUnsolicited({'!'});
    rig.pump(60);
    EXPECT_EQ(rig.status.text, cp1251("Рр!"));    // text accumulates
}

TEST(DisplayPolling, TakesEverythingWaitingAsOneBlock) {
    DisplayRig rig;
    rig.openPort();
    rig.display.sendUnsolicited({0x41, 0x42, 0x00, 0x43});
    rig.pump(60);
    EXPECT_EQ(rig.status.text, "AB");             // cut at the zero: the 0x43 is dropped with it
    // The byte behind the zero was taken out of the queue as well, so it cannot turn up as text at
    // the next tick.
    EXPECT_EQ(rig.line.rxQueued(), 0u);
}

TEST(DisplayPolling, FilteredBytesNeverReachTheText) {
    DisplayRig rig;
    rig.openPort();
    // The text drops these control bytes and 0x23 wherever they stand in the block, and the
    // characters between them close up.
    rig.display.sendUnsolicited({0x23, 'A', 0x13, 'B', 0x01, 0x17, 0x06});
    rig.pump(60);
    EXPECT_EQ(rig.status.text, "AB");
}

TEST(DisplayPolling, ALateNakIsChargedToTheLastCommand) {
    const struct {
        const char* name;
        // The letter the simulated display files the command under, used to pick the reply rule.
        // For the speed this is B, although the frame itself carries D.
        char displayLetter;
        std::function<void(DisplayProtocol&)> run;
        int32_t code;
        // Written in UTF-8 here and converted to code page 1251 before comparing, because the
        // status holds its texts in that encoding.
        const char* text;
    } cases[] = {
        {"clear", 'C', [](DisplayProtocol& p) { p.clearAll(); }, 4, "Ошибка очистки экрана"},
        {"cursor", 'P', [](DisplayProtocol& p) { p.setCursor(7); }, 5, "Ошибка установки курсора"},
        {"code table", 'I', [](DisplayProtocol& p) { p.selectCodeTable(3); }, 3,
         "Ошибка изменения кодовой таблицы"},
        {"speed", 'B', [](DisplayProtocol& p) { p.setDisplaySpeed(0x33); }, 2, "Ошибка изменения скорости"},
        {"save demo", 'S', [](DisplayProtocol& p) { p.saveDemo(3); }, 6, "Ошибка сохранения демо"},
        {"show demo", 'D', [](DisplayProtocol& p) { p.showDemo(4, 5); }, 7, "Ошибка показа демо"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRig rig;
        rig.openPort();
        rig.display.replies().always(c.displayLetter, sim::DisplayReply::nak().after(300));
        c.run(rig.protocol);
        EXPECT_EQ(rig.status.lastError, kConnectionError);       // nothing within 200 ms
        rig.status.lastError = 0;                 // the next call of the object resets these
        rig.status.errorDescription.clear();
        // The NAK is due about 300 ms after the frame and the exchange gave up after 200, so it
        // comes in roughly 100 ms into these 150. That leaves time for a 50 ms tick to pick it up.
        rig.pump(150);
        EXPECT_EQ(rig.status.lastError, c.code);
        EXPECT_EQ(rig.status.errorDescription, cp1251(c.text));
        // A NAK changes the error only and leaves no character in the text.
        EXPECT_EQ(rig.status.text, "");
    }
}

TEST(DisplayPolling, ANakBetweenCallsIsChargedToTheLetterLeftByTheLastExchange) {
    DisplayRig rig;
    rig.openPort();
    rig.protocol.setCursor(9);
    rig.protocol.writeText("abc");                // write-only: the letter stays P
    ASSERT_EQ(rig.status.lastError, kNoError);
    // Due at 500 ms, so the first 400 must pass without an error, and the next 200 bring both the
    // byte and a tick that reads it.
    rig.display.sendUnsolicited({0x15}, 500);
    rig.pump(400);
    EXPECT_EQ(rig.status.lastError, kNoError);
    rig.pump(200);
    EXPECT_EQ(rig.status.lastError, kCursorError);
    EXPECT_EQ(rig.status.errorDescription, cp1251("Ошибка установки курсора"));
}

// With no command sent there is no letter to charge, and the NAK then resets the code and the
// description instead of leaving the old error in place.
TEST(DisplayPolling, ANakBeforeAnyCommandClearsTheError) {
    DisplayRig rig;
    rig.openPort();
    rig.status.lastError = 4;
    rig.status.errorDescription = "old";
    rig.display.sendUnsolicited({0x15});
    rig.pump(60);
    EXPECT_EQ(rig.status.lastError, kNoError);
    EXPECT_EQ(rig.status.errorDescription, "");
}

TEST(DisplayPolling, DoesNotStealTheReplyOfAnExchange) {
    DisplayRig rig;
    rig.openPort();
    rig.system.clock().advanceBy(130);            // ticks are overdue when the exchange starts
    rig.display.replies().always('I', sim::DisplayReply::nak().after(20));
    // The time shows who read the NAK. Had a tick taken it, the exchange would have waited its
    // full 200 ms and reported a connection error.
    const std::uint64_t took = rig.elapsedMs([&] { rig.protocol.selectCodeTable(2); });
    EXPECT_EQ(rig.status.lastError, kCodeTableError);           // read by the exchange itself...
    EXPECT_LT(took, 200u);                        // ...without waiting out its time-out
    rig.status.lastError = 0;
    rig.status.errorDescription.clear();
    rig.pump(200);                                // and not handed to the poll a second time
    EXPECT_EQ(rig.status.lastError, kNoError);
    EXPECT_EQ(rig.status.errorDescription, "");
}

TEST(DisplayPolling, WriteOnlyOperationsDropInputThatWasWaiting) {
    DisplayRig rig;
    rig.openPort();
    // Leaves P as the last letter, so that a NAK surviving until the poll would show as a cursor
    // error. The 'z' would likewise show in the text, which makes both kinds of leftover visible.
    rig.protocol.setCursor(2);
    rig.display.sendUnsolicited({0x15, 'z'});
    rig.system.clock().advanceBy(20);             // in the input queue, not yet polled
    rig.protocol.writeText("ok");
    rig.pump(200);
    EXPECT_EQ(rig.status.lastError, kNoError);
    EXPECT_EQ(rig.status.text, "");
}

TEST(DisplayPolling, StopsDeliveringOnceThePortIsClosed) {
    DisplayRig rig;
    rig.openPort();
    rig.display.sendUnsolicited({'x'}, 20);
    // The byte is still 20 ms away when the port closes. It then finds no open port, so the line
    // counts it as lost.
    rig.protocol.close();
    rig.pump(200);
    EXPECT_EQ(rig.status.text, "");
    EXPECT_EQ(rig.line.lostBytes(), 1u);
}

// A port that counts calls made while one of its reads is still waiting.
class WatchedPort : public ForwardingPort {
public:
    // The counter belongs to the test and is held by reference, because the port disappears into
    // the protocol and cannot be asked afterwards. It must outlive the port.
    WatchedPort(std::unique_ptr<platform::SerialPort> inner, int& nestedCalls)
        : ForwardingPort(std::move(inner)), nested_(nestedCalls) {}

    // The comma operator runs the check first and then returns what the inner port gives, so
    // callers see the same results as without the wrapper.
    bool purge(bool rx, bool tx) override { return note(), inner_->purge(rx, tx); }
    std::size_t inputQueued() override { return note(), inner_->inputQueued(); }
    std::size_t outputQueued() override { return note(), inner_->outputQueued(); }
    std::size_t write(const std::uint8_t* d, std::size_t n) override { return note(), inner_->write(d, n); }
    std::size_t read(std::uint8_t* b, std::size_t n) override {
        // The check comes before the depth is raised, so a read does not count itself but does
        // count if another is still waiting.
        note();
        ++reading_;
        const std::size_t got = inner_->read(b, n);
        --reading_;
        return got;
    }

private:
    void note() {
        if (reading_) ++nested_;
    }
    int& nested_;
    // A depth and not a flag: when a nested read ends, the outer one is still known to be waiting.
    int reading_ = 0;
};

TEST(DisplayPolling, ATickDispatchedDuringAReadLeavesThePortAlone) {
    sim::DisplayModel display;
    int nestedCalls = 0;
    // The protocol creates its port through the system, so this hook is where the watching port
    // gets slipped in around the real one.
    WrappingSystem system([&nestedCalls](std::unique_ptr<platform::SerialPort> port) {
        return std::make_unique<WatchedPort>(std::move(port), nestedCalls);
    });
    system.virtualSystem.ports().attach(2, display);
    DisplayStatus status;
    DisplayProtocol protocol(system, status);
    protocol.pointAt(2);
    ASSERT_TRUE(protocol.open());
    // Fatal, because the tick count is read through this pointer at the end.
    ASSERT_NE(system.lastTimer, nullptr);

    // The reply comes 30 ms after the frame; 20 ms into the wait, with the
    // first tick due, something processes the thread's messages.
    platform::VirtualClock& clock = system.virtualSystem.clock();
    clock.advanceBy(40);
    display.replies().always('P', sim::DisplayReply::nak().after(30));
    // In figures: the first tick is due at 50 ms, messages are processed at 40 + 25 = 65, and the
    // reply comes at about 40 + 5 + 30 = 75. The tick is therefore dispatched while the read is
    // still waiting, before there is a byte to take.
    clock.scheduleIn(25, [&] { system.virtualSystem.pump().processPending(); });
    protocol.setCursor(4);

    EXPECT_EQ(system.lastTimer->ticks(), 1u);     // the tick did come during the read
    // Even asking how much input is queued would count here, so the tick must give way before it
    // touches the port at all.
    EXPECT_EQ(nestedCalls, 0);             // and took nothing
    EXPECT_EQ(status.lastError, 5);               // the reply went to the exchange
}

}  // namespace
}  // namespace dislet::testing
