// What each operation puts on the wire, in which order with the discards,
// the line the port is opened with, and operations on a closed port.
#include <gtest/gtest.h>

#include <functional>

#include "DisplayRig.h"
#include "WrappedPorts.h"
#include "dislet/protocol/DisplayLine.h"

namespace dislet::testing {
namespace {

using Kind = sim::WireRecord::Kind;

// Checks the exact bytes each display operation sends and the state it leaves in DisplayStatus.
// Two tables pair an operation with its expected bytes: exchanges, which get an answer from the
// display, and write-only operations, which do not. The table-driven tests run each row on a new
// DisplayRig, so no state passes from one row to the next, and then compare the line's log, the
// received bytes and the status. Two port wrappers change what the protocol sees of a port, to
// test pacing without an output queue and short writes. The DisplayOpen tests cover which port is
// opened and when opening fails.
struct Operation {
    const char* name;
    std::function<void(DisplayProtocol&)> run;
    Bytes bytes;
    const char* letter;   // LastCommandLetter afterwards; nullptr: unchanged
};

// Each frame here starts with 0x04 0x01 and ends with 0x17. A position goes out as 0x30 plus its
// number, so 10 gives 0x3A and 40 gives 0x58, and a reversed range such as 5..3 is sent as given.
// Code table n goes out as 0x2F plus n, so 1 gives 0x30 and 11 gives 0x3A; 0 and 12 lie outside
// that range and are sent as 11.
const std::vector<Operation>& exchanges() {
    static const std::vector<Operation> ops = {
        {"clear 1..40", [](DisplayProtocol& p) { p.clearRange(1, 40); }, {0x04, 0x01, 0x43, 0x31, 0x58, 0x17}, "C"},
        {"clear 5..3", [](DisplayProtocol& p) { p.clearRange(5, 3); }, {0x04, 0x01, 0x43, 0x35, 0x33, 0x17}, "C"},
        {"clear all", [](DisplayProtocol& p) { p.clearAll(); }, {0x04, 0x01, 0x43, 0x31, 0x58, 0x17}, "C"},
        {"cursor 10", [](DisplayProtocol& p) { p.setCursor(10); }, {0x04, 0x01, 0x50, 0x3A, 0x17}, "P"},
        {"cursor 40", [](DisplayProtocol& p) { p.setCursor(40); }, {0x04, 0x01, 0x50, 0x58, 0x17}, "P"},
        {"code table 1", [](DisplayProtocol& p) { p.selectCodeTable(1); }, {0x04, 0x01, 0x49, 0x30, 0x4E, 0x17}, "I"},
        {"code table 11", [](DisplayProtocol& p) { p.selectCodeTable(11); }, {0x04, 0x01, 0x49, 0x3A, 0x4E, 0x17}, "I"},
        {"code table 0", [](DisplayProtocol& p) { p.selectCodeTable(0); }, {0x04, 0x01, 0x49, 0x3A, 0x4E, 0x17}, "I"},
        {"code table 12", [](DisplayProtocol& p) { p.selectCodeTable(12); }, {0x04, 0x01, 0x49, 0x3A, 0x4E, 0x17}, "I"},
        {"speed 19200",
         [](DisplayProtocol& p) {
             // Only the frame is checked here, not the value left in recorded. The speed command
             // shares the wire byte 0x44 with the show-demo command, yet it records the letter B
             // where show-demo records D, so the letter cannot be taken from the frame.
             int32_t recorded = 0;
             p.setDisplaySpeed(speedCode(19200, recorded));
         },
         {0x04, 0x01, 0x44, 0x31, 0x4E, 0x17}, "B"},
        {"speed 2400",
         [](DisplayProtocol& p) {
             int32_t recorded = 0;
             p.setDisplaySpeed(speedCode(2400, recorded));
         },
         {0x04, 0x01, 0x44, 0x33, 0x4E, 0x17}, "B"},
        {"save demo 2", [](DisplayProtocol& p) { p.saveDemo(2); }, {0x04, 0x01, 0x53, 0x32, 0x17}, "S"},
        {"show demo 3 7", [](DisplayProtocol& p) { p.showDemo(3, 7); }, {0x04, 0x01, 0x44, 0x33, 0x37, 0x17}, "D"},
    };
    // The table is built on the first call and shared by the tests after that, so a row must not
    // keep state of its own; whatever it changes has to live in the protocol it is handed.
    return ops;
}

// Text goes in as code page 1251 and comes out in the display's own encoding, one byte per letter:
// П is 0xCF in 1251 and leaves as 0x8F. Ё leaves as 0x85, the byte that Е has in code page 866.
// Raw bytes skip this step, so 0xC0 stays 0xC0, and a raw 0x00 is sent like any other byte instead
// of ending the data.
const std::vector<Operation>& writeOnlies() {
    static const std::vector<Operation> ops = {
        {"printer on", [](DisplayProtocol& p) { p.printerOn(); }, {0x1B, 0x47}, nullptr},
        {"printer off", [](DisplayProtocol& p) { p.printerOff(); }, {0x1B, 0x53}, nullptr},
        {"text Привет", [](DisplayProtocol& p) { p.writeText(cp1251("Привет")); },
         {0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2}, nullptr},
        {"text Ёлка", [](DisplayProtocol& p) { p.writeText(cp1251("Ёлка")); }, {0x85, 0xAB, 0xAA, 0xA0}, nullptr},
        {"text Total 5", [](DisplayProtocol& p) { p.writeText("Total 5"); },
         {'T', 'o', 't', 'a', 'l', ' ', '5'}, nullptr},
        {"raw 41", [](DisplayProtocol& p) { p.writeRawByte(0x41); }, {0x41}, nullptr},
        {"raw C0 unconverted", [](DisplayProtocol& p) { p.writeRawByte(0xC0); }, {0xC0}, nullptr},
        {"raw 00", [](DisplayProtocol& p) { p.writeRawByte(0x00); }, {0x00}, nullptr},
    };
    return ops;
}

// Reduces the log to its kinds in log order, so one comparison checks both which records exist and
// how they follow each other.
std::vector<Kind> kindsOf(const sim::SimulatedLine& line) {
    std::vector<Kind> kinds;
    for (const auto& r : line.log()) kinds.push_back(r.kind);
    return kinds;
}

// rfind with position 0 matches only at the start of the note, so this is a prefix test and the
// note may go on after "rx+tx".
bool purgesBoth(const sim::WireRecord& r) { return r.kind == Kind::Purge && r.note.rfind("rx+tx", 0) == 0; }

TEST(DisplayWire, ExchangesDiscardBothDirectionsThenWriteTheirFrame) {
    for (const Operation& op : exchanges()) {
        SCOPED_TRACE(op.name);
        DisplayRig rig;
        rig.openPort();
        // No row of the table expects Q, so a letter the operation failed to set cannot pass by
        // accident.
        rig.status.lastCommandLetter = "Q";
        op.run(rig.protocol);
        // The list has a single element, so the frame must go out once and as one entry of the
        // log.
        EXPECT_EQ(rig.writes(), std::vector<Bytes>{op.bytes});
        // This has to be fatal, because the next line indexes the log and would read past its end
        // if the log were empty.
        ASSERT_EQ(kindsOf(rig.line), (std::vector<Kind>{Kind::Purge, Kind::ToDevice, Kind::FromDevice}));
        EXPECT_TRUE(purgesBoth(rig.line.log()[0]));
        EXPECT_EQ(rig.status.lastCommandLetter, op.letter);
    }
}

TEST(DisplayWire, WriteOnlyOperationsDiscardBothDirectionsThenWriteAndLeaveTheLetter) {
    for (const Operation& op : writeOnlies()) {
        SCOPED_TRACE(op.name);
        DisplayRig rig;
        rig.openPort();
        // P is a letter a real exchange leaves behind; a write-only operation must not replace or
        // clear it.
        rig.status.lastCommandLetter = "P";
        op.run(rig.protocol);
        EXPECT_EQ(rig.writes(), std::vector<Bytes>{op.bytes});
        // There is no FromDevice record, since the display does not answer these bytes.
        ASSERT_EQ(kindsOf(rig.line), (std::vector<Kind>{Kind::Purge, Kind::ToDevice}));
        EXPECT_TRUE(purgesBoth(rig.line.log()[0]));
        EXPECT_EQ(rig.status.lastCommandLetter, "P");
        // No virtual time is added between the call and this check, so the operation itself must
        // last until its bytes have arrived.
        EXPECT_EQ(rig.display.received(), op.bytes);
    }
}

TEST(DisplayWire, ReadBackDiscardsBeforeAndRightAfterItsFrame) {
    DisplayRig rig;
    rig.openPort();
    rig.status.lastCommandLetter = "S";
    rig.protocol.readBack();
    // The inner parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(rig.writes(), std::vector<Bytes>{(Bytes{0x04, 0x01, 0x54, 0x17})});
    // The answer is kept apart from the computer's own records, so the test does not depend on
    // where it falls in the log; the order is checked by times below.
    std::vector<const sim::WireRecord*> computerSide;
    const sim::WireRecord* answer = nullptr;
    for (const auto& r : rig.line.log()) {
        if (r.kind == Kind::FromDevice) answer = &r;
        else computerSide.push_back(&r);
    }
    ASSERT_EQ(computerSide.size(), 3u);
    EXPECT_TRUE(purgesBoth(*computerSide[0]));
    EXPECT_EQ(computerSide[1]->kind, Kind::ToDevice);
    EXPECT_TRUE(purgesBoth(*computerSide[2]));
    // The second discard comes after the frame is out, before the answer's first byte is in.
    ASSERT_NE(answer, nullptr);
    EXPECT_GE(computerSide[2]->startUs, computerSide[1]->endUs);
    // At 9600 baud a character of 10 bits takes about 1042 microseconds, so a discard less than
    // 1000 microseconds after the answer starts comes before its first byte is complete and costs
    // nothing of the answer.
    EXPECT_LT(computerSide[2]->startUs, answer->startUs + 1000);
    // The read-back fills all 40 positions of the text, which shows that the second discard did
    // not cut the answer short.
    EXPECT_EQ(rig.status.text.size(), 40u);
    // The frame carries 0x54, but a read-back does not record a letter, so the one from before
    // stays.
    EXPECT_EQ(rig.status.lastCommandLetter, "S");
}

// Each operation starts by discarding both directions. If it returned while its own bytes were
// still queued, the next operation's discard would drop them, so this sequence mixes text, raw
// bytes and an exchange with no pause between them.
TEST(DisplayWire, BackToBackWritesAllReachTheDisplay) {
    DisplayRig rig;
    rig.openPort();
    rig.protocol.writeText("ab");
    rig.protocol.writeRawByte('c');
    rig.protocol.printerOn();
    rig.protocol.setCursor(5);
    rig.protocol.writeText("d");
    EXPECT_EQ(rig.display.received(),
              (Bytes{'a', 'b', 'c', 0x1B, 0x47, 0x04, 0x01, 0x50, 0x35, 0x17, 'd'}));
    EXPECT_EQ(rig.line.lostBytes(), 0u);
}

// A port that takes written bytes at once and never shows an output queue,
// as a pseudo-terminal under Wine does.
class NoOutputQueuePort : public ForwardingPort {
public:
    using ForwardingPort::ForwardingPort;
    // With a queue that looks empty at all times, the protocol cannot learn from the port when its
    // bytes have left.
    std::size_t outputQueued() override { return 0; }
};

TEST(DisplayWire, WritesToAPortWithoutOutputQueueStillGetTheirWireTime) {
    // Declared before the system, so it is destroyed after it and the line never refers to a
    // display that is gone.
    sim::DisplayModel display;
    WrappingSystem system([](std::unique_ptr<platform::SerialPort> port) {
        return std::make_unique<NoOutputQueuePort>(std::move(port));
    });
    system.virtualSystem.ports().attach(2, display);
    DisplayStatus status;
    DisplayProtocol protocol(system, status);
    protocol.pointAt(2);
    ASSERT_TRUE(protocol.open());

    const std::uint64_t start = system.clock().now();
    protocol.writeText("abc");                        // 3 characters: 3.1 ms at 9600
    // 3 characters of 10 bits at 9600 baud take 3.125 ms, and the clock counts whole milliseconds,
    // so the wait is rounded up to 4. Rounding down to 3 would let the next discard hit the last
    // character.
    EXPECT_EQ(system.clock().now() - start, 4u);
    protocol.writeText("de");
    protocol.printerOff();
    // Gives bytes still on their way time to arrive before the received bytes are compared.
    system.virtualSystem.clock().advanceBy(10);
    EXPECT_EQ(display.received(), (Bytes{'a', 'b', 'c', 'd', 'e', 0x1B, 0x53}));
}

// Opens through the protocol and not through openPort, since only the settings in force afterwards
// matter here.
TEST(DisplayWire, PortOpensWithTheDisplaysFixedLine) {
    DisplayRig rig;
    ASSERT_TRUE(rig.protocol.open());
    const platform::LineSettings s = rig.line.lineSettings();
    EXPECT_EQ(s.baud, 9600u);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.parity, platform::Parity::None);
    EXPECT_EQ(s.stopBits, platform::StopBits::One);
    EXPECT_EQ(s.dtr, true);
    EXPECT_EQ(s.rts, true);
    EXPECT_EQ(s.ctsFlow, false);
    EXPECT_EQ(s.xonXoff, false);
    EXPECT_EQ(s.inQueue, 2048u);
    EXPECT_EQ(s.outQueue, 2048u);
    // Read as Windows serial time-outs, these allow 200 ms per requested byte, so 40 bytes may
    // take 8000 ms, and a write may take 500 ms plus 2 ms per byte, so 10 bytes may take 520 ms.
    EXPECT_EQ(s.timeouts.readInterval, 0u);
    EXPECT_EQ(s.timeouts.readTotalMultiplier, 200u);
    EXPECT_EQ(s.timeouts.readTotalConstant, 0u);
    EXPECT_EQ(s.timeouts.writeTotalMultiplier, 2u);
    EXPECT_EQ(s.timeouts.writeTotalConstant, 500u);
    // The settings hold what was asked for; these two lines check the signals the line really
    // shows.
    EXPECT_TRUE(rig.line.dtr());
    EXPECT_TRUE(rig.line.rts());
}

// The speed command concerns the display alone. The port must keep 9600 baud whatever speed is
// sent.
TEST(DisplayWire, TheComputerStaysAt9600AfterTheDisplaysSpeedCommand) {
    DisplayRig rig;
    rig.openPort();
    int32_t recorded = 0;
    rig.protocol.setDisplaySpeed(speedCode(300, recorded));
    EXPECT_EQ(rig.display.displaySpeed(), 300u);
    EXPECT_EQ(rig.line.lineSettings().baud, 9600u);
    // openPort cleared the log, so a Settings record found here could only come from the speed
    // command.
    for (const auto& r : rig.line.log()) EXPECT_NE(r.kind, Kind::Settings);
}

// The rig points the protocol at COM3 but does not open it, so each exchange meets a port that was
// never open.
TEST(DisplayWire, ClosedPortWritesNothingAndExchangesFailAtOnce) {
    for (const Operation& op : exchanges()) {
        SCOPED_TRACE(op.name);
        DisplayRig rig;
        const std::uint64_t took = rig.elapsedMs([&] { op.run(rig.protocol); });
        EXPECT_TRUE(rig.writes().empty());
        EXPECT_EQ(rig.status.lastError, 1);
        EXPECT_EQ(rig.status.errorDescription, cp1251("Ошибка соединения"));
        // The letter is recorded even though nothing was sent, so it tells which command was tried
        // last, not which one reached the display.
        EXPECT_EQ(rig.status.lastCommandLetter, op.letter);
        // The time is virtual, so exactly 0 means that no reply time-out was started.
        EXPECT_EQ(took, 0u);
    }
}

// Text written to a closed port is not lost silently: code 1, as for an
// exchange, and nothing else changes.
TEST(DisplayWire, ClosedPortRecordsAConnectionErrorForWriteOnlyOperations) {
    for (const bool wasOpen : {false, true}) {
        for (const Operation& op : writeOnlies()) {
            SCOPED_TRACE(std::string(op.name) + (wasOpen ? ", after a close" : ", never opened"));
            DisplayRig rig;
            if (wasOpen) {
                rig.openPort();
                rig.protocol.setCursor(4);   // a letter and an ACK before the close
                rig.protocol.close();
            }
            // After an open and close the log already holds the cursor frame, so the count is
            // compared with its earlier value and not with zero.
            const std::size_t writesBefore = rig.writes().size();
            rig.status.text = "kept";
            const std::string letter = rig.status.lastCommandLetter;
            // The lambda runs the operation against the rig's virtual clock; a wait of any length
            // would show up in took.
            const std::uint64_t took = rig.elapsedMs([&] { op.run(rig.protocol); });
            EXPECT_EQ(rig.writes().size(), writesBefore);
            // The cursor frame is 0x04 0x01 0x50 0x34 0x17, which makes the 5 bytes.
            EXPECT_EQ(rig.display.received().size(), wasOpen ? 5u : 0u) << "only the cursor frame";
            EXPECT_EQ(rig.status.lastError, 1);
            EXPECT_EQ(rig.status.errorDescription, cp1251("Ошибка соединения"));
            EXPECT_EQ(rig.status.lastCommandLetter, letter);
            EXPECT_EQ(rig.status.text, "kept");
            EXPECT_EQ(took, 0u);
        }
    }
}

TEST(DisplayWire, OpenPortWriteOnlyOperationsLeaveTheCodeAsItWas) {
    for (const Operation& op : writeOnlies()) {
        SCOPED_TRACE(op.name);
        DisplayRig rig;
        rig.openPort();
        // Write-only operations get no answer that could confirm success, so on an open port they
        // must leave an earlier code and its text alone. An operation that reset them to 0 would
        // fail here.
        rig.status.lastError = 5;
        rig.status.errorDescription = "before";
        op.run(rig.protocol);
        EXPECT_EQ(rig.display.received(), op.bytes);
        EXPECT_EQ(rig.status.lastError, 5);
        EXPECT_EQ(rig.status.errorDescription, "before");
    }
}

TEST(DisplayWire, AClosedPortAfterOpeningBehavesLikeANeverOpenedOne) {
    DisplayRig rig;
    rig.openPort();
    rig.protocol.close();
    EXPECT_FALSE(rig.protocol.isOpen());
    rig.protocol.writeText("x");
    rig.protocol.setCursor(3);
    // openPort cleared the log before the close, so an empty list covers both calls, the text and
    // the exchange.
    EXPECT_TRUE(rig.writes().empty());
    EXPECT_EQ(rig.status.lastError, 1);
}

TEST(DisplayOpen, FailsOnMissingUnavailableOrBusyPorts) {
    using Holder = std::unique_ptr<platform::SerialPort>;   // another program's port, if any
    // Each case prepares one reason for open() to fail and returns the port object that must stay
    // alive meanwhile, or an empty pointer when none is needed.
    const struct {
        const char* name;
        std::function<Holder(DisplayRig&)> arrange;
    } cases[] = {
        {"no such port", [](DisplayRig& r) { r.protocol.pointAt(7); return Holder(); }},
        {"unavailable", [](DisplayRig& r) { r.line.setAvailable(false); return Holder(); }},
        {"held by another program",
         [](DisplayRig& r) {
             // The second port object comes from the same virtual machine and takes COM3 first. It
             // is returned, not dropped, because COM3 has to be still held when the protocol tries
             // to open it.
             Holder other = r.system.createSerialPort();
             EXPECT_TRUE(other->open(DisplayRig::kCom, platform::LineSettings{}));
             return other;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayRig rig;
        // Declared after the rig, so it is destroyed first, while the virtual machine it came from
        // still exists.
        const Holder other = c.arrange(rig);
        EXPECT_FALSE(rig.protocol.open());
        EXPECT_FALSE(rig.protocol.isOpen());
        // A failed open must not leave a timer running, since its ticks would go on for a port
        // that is not there.
        EXPECT_EQ(rig.system.pump().runningTimers(), 0u);
        EXPECT_EQ(rig.status.lastError, 0);   // the extension object records the failure
        // The failed open leaves code 0; the first exchange after it is what records code 1.
        rig.protocol.clearAll();
        EXPECT_EQ(rig.status.lastError, 1);
        EXPECT_TRUE(rig.display.received().empty());
    }
}

TEST(DisplayOpen, OpeningAnOpenPortKeepsIt) {
    DisplayRig rig;
    ASSERT_TRUE(rig.protocol.open());
    EXPECT_TRUE(rig.protocol.open());
    // The second open() reports success without opening the line again.
    EXPECT_EQ(rig.line.opens(), 1u);
}

TEST(DisplayOpen, ANewPortNumberCountsOnlyWhileClosed) {
    // The second display outlives the rig: the protocol still holds COM5
    // open when the rig goes, and closing it tells the display.
    sim::DisplayModel second;
    DisplayRig rig;
    sim::SimulatedLine& com5 = rig.system.ports().attach(5, second);

    ASSERT_TRUE(rig.protocol.open());
    rig.protocol.pointAt(5);            // open: ignored, COM3 stays
    rig.protocol.writeText("a");
    rig.protocol.close();
    ASSERT_TRUE(rig.protocol.open());   // still COM3
    // Counts both opens of COM3. The number given while the port was open is dropped for good, not
    // kept for the next open.
    EXPECT_EQ(rig.line.opens(), 2u);
    EXPECT_EQ(com5.opens(), 0u);
    rig.protocol.close();

    rig.protocol.pointAt(5);            // closed: taken
    ASSERT_TRUE(rig.protocol.open());
    rig.protocol.writeText("b");
    EXPECT_EQ(com5.opens(), 1u);
    EXPECT_EQ(rig.display.received(), (Bytes{'a'}));
    EXPECT_EQ(second.received(), (Bytes{'b'}));
}

// Built without DisplayRig, whose constructor already points the protocol at COM3 and would hide
// the starting value.
TEST(DisplayOpen, TheNewPortObjectPointsAtCom1) {
    sim::DisplayModel display;
    sim::VirtualSystem system;
    sim::SimulatedLine& com1 = system.ports().attach(1, display);
    DisplayStatus status;
    DisplayProtocol protocol(system, status);
    EXPECT_EQ(protocol.pointedAt(), 1);
    ASSERT_TRUE(protocol.open());
    EXPECT_EQ(com1.opens(), 1u);
}

// A port that takes only the first half of each write (a short write: the
// write time-out passed, or an error the port does not count as gone).
class HalfWritePort : public ForwardingPort {
public:
    using ForwardingPort::ForwardingPort;
    // The division rounds down: "abcd" loses 2 of 4 bytes, a cursor frame 3 of 5, and a single
    // byte would not be written at all. The smaller count is returned, which is how the caller can
    // tell.
    std::size_t write(const std::uint8_t* d, std::size_t n) override { return inner_->write(d, n / 2); }
};

// Whatever the operation, bytes the port did not all take record code 1 and
// its text instead of success, nothing is read after them, and the port
// stays open.
TEST(DisplayWire, AWriteThePortTookOnlyPartOfRecordsCodeOne) {
    const struct {
        const char* name;
        std::function<void(DisplayProtocol&)> call;
    } cases[] = {
        {"text", [](DisplayProtocol& p) { p.writeText("abcd"); }},
        {"raw byte pair", [](DisplayProtocol& p) { p.printerOn(); }},
        {"exchange", [](DisplayProtocol& p) { p.setCursor(5); }},
        {"read-back", [](DisplayProtocol& p) { p.readBack(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DisplayModel display;
        WrappingSystem system([](std::unique_ptr<platform::SerialPort> port) {
            return std::make_unique<HalfWritePort>(std::move(port));
        });
        system.virtualSystem.ports().attach(2, display);
        DisplayStatus status;
        DisplayProtocol protocol(system, status);
        protocol.pointAt(2);
        ASSERT_TRUE(protocol.open());
        const std::uint64_t start = system.clock().now();
        c.call(protocol);
        EXPECT_EQ(status.lastError, 1);
        EXPECT_EQ(status.errorDescription, errorText(1));
        // The port settings allow 200 ms for each byte read, so staying below 100 ms rules out
        // even one wait for a reply byte.
        EXPECT_LT(system.clock().now() - start, 100u) << "no reply waited for";
        EXPECT_TRUE(protocol.isOpen());
        // A short write is an error of that one call. It must not be taken for a port that has
        // disappeared.
        EXPECT_FALSE(protocol.portLost());
    }
}

}  // namespace
}  // namespace dislet::testing
