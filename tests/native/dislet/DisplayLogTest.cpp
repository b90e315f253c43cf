// The display layer's exchange log: each frame named with its arguments,
// each reply with what it did, writes with their decoded text, unsolicited
// input, the read-back, purges that dropped bytes, and the port's opening
// and closing; in virtual time against the simulated display.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DisplayRig.h"
#include "common/ExchangeLog.h"
#include "tests/native/support/ExchangeLogLines.h"

namespace dislet::testing {
namespace {

using Lines = std::vector<std::string>;
using logtest::logLines;

// A display on COM3 and the layer logging into the in-memory "dislet" log.
struct LoggedRig {
    // The expected lines below spell this port out as COM3, so the two must change together.
    static constexpr int kCom = 3;

    // The order of the members matters. The line is attached using the display and the system, and
    // the protocol is built from the system, the status and the log. Destruction runs backwards,
    // so the protocol goes first and can still log the closing of an open port.
    sim::DisplayModel display;
    sim::VirtualSystem system;
    sim::SimulatedLine& line;
    sim::MemoryLog& memory;
    common::ExchangeLog log;
    DisplayStatus status;
    DisplayProtocol protocol;

    LoggedRig()
        : line(system.ports().attach(kCom, display)),
          memory(system.exchangeLog("dislet")),
          log([this] { return system.openExchangeLog("dislet"); }),
          protocol(system, status, log) {
        // Only selects the port. Opening is left to the test, because some tests check what a
        // closed port does.
        protocol.pointAt(kCom);
    }

    // Opens the port and forgets the lines so far.
    void openPort() {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test runs
        // on with a closed port.
        ASSERT_TRUE(protocol.open());
        memory.current.clear();
    }
    Lines lines() const { return logLines(memory.current); }
    // Advances virtual time with the message pump running, so that waiting input gets polled.
    // Advancing the clock alone lets bytes arrive but leaves them in the queue.
    void pump(std::uint32_t ms) { platform::pumpFor(system.pump(), system.clock(), ms); }
};

TEST(DisplayLog, EachFramedCommandIsNamedWithItsArgumentsAndItsAck) {
    const struct {
        const char* name;
        std::function<void(DisplayProtocol&)> run;
        // Frames run 04 01, letter, arguments, 17. Positions and demo numbers go out as 0x30 plus
        // the value: cursor 12 is 3C, position 40 is 58. Code tables count from zero, so table 11
        // is 3A and table 1 is 30; table 0 is out of range and falls back to 11. The speed byte
        // goes out as given, under the same letter byte 44 as "show demo". A reversed range such
        // as 5..3 is neither swapped nor refused.
        const char* sent;
    } cases[] = {
        {"clear range as given", [](DisplayProtocol& p) { p.clearRange(5, 3); }, "> 04 01 43 35 33 17 | clear 5..3"},
        {"clear all", [](DisplayProtocol& p) { p.clearAll(); }, "> 04 01 43 31 58 17 | clear 1..40"},
        {"cursor", [](DisplayProtocol& p) { p.setCursor(12); }, "> 04 01 50 3C 17 | cursor 12"},
        {"code table 11", [](DisplayProtocol& p) { p.selectCodeTable(11); },
         "> 04 01 49 3A 4E 17 | code table 11 Russia"},
        {"code table 1", [](DisplayProtocol& p) { p.selectCodeTable(1); },
         "> 04 01 49 30 4E 17 | code table 1 U.S.A."},
        {"code table out of range", [](DisplayProtocol& p) { p.selectCodeTable(0); },
         "> 04 01 49 3A 4E 17 | code table 11 Russia"},
        {"display speed", [](DisplayProtocol& p) { p.setDisplaySpeed(0x32); },
         "> 04 01 44 32 4E 17 | display speed 4800"},
        {"display speed 300", [](DisplayProtocol& p) { p.setDisplaySpeed(0x36); },
         "> 04 01 44 36 4E 17 | display speed 300"},
        {"save demo", [](DisplayProtocol& p) { p.saveDemo(2); }, "> 04 01 53 32 17 | save demo 2"},
        {"show demo", [](DisplayProtocol& p) { p.showDemo(1, 7); }, "> 04 01 44 31 37 17 | show demo 1, 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedRig rig;
        rig.openPort();
        c.run(rig.protocol);
        // The whole list is compared, so one extra line, such as a purge note, fails the case.
        EXPECT_EQ(rig.lines(), (Lines{c.sent, "< 06 | ACK"}));
    }
}

TEST(DisplayLog, RepliesSayWhatTheyDidToTheErrorCode) {
    const struct {
        const char* name;
        // The letter the reply rule matches; '*' stands for whichever command is sent. The speed
        // command goes by B here, although its frame carries 44, the letter D.
        char letter;
        sim::DisplayReply reply;
        std::function<void(DisplayProtocol&)> run;
        const char* logged;
        int32_t code;
    } cases[] = {
        {"NAK of the cursor", 'P', sim::DisplayReply::nak(), [](DisplayProtocol& p) { p.setCursor(5); },
         "< 15 | NAK (command P) -> error 5: Ошибка установки курсора", 5},
        {"NAK of the speed, charged to B", 'B', sim::DisplayReply::nak(),
         [](DisplayProtocol& p) { p.setDisplaySpeed(0x31); },
         "< 15 | NAK (command B) -> error 2: Ошибка изменения скорости", 2},
        {"NAK of the clear", 'C', sim::DisplayReply::nak(), [](DisplayProtocol& p) { p.clearAll(); },
         "< 15 | NAK (command C) -> error 4: Ошибка очистки экрана", 4},
        {"zero byte", '*', sim::DisplayReply::byteReply(0x00), [](DisplayProtocol& p) { p.setCursor(5); },
         "< 00 | zero byte -> error 1: Ошибка соединения", 1},
        {"garbled byte", '*', sim::DisplayReply::byteReply(0x41), [](DisplayProtocol& p) { p.saveDemo(1); },
         "< 41 | garbled reply 41, ignored", 0},
        {"silence", '*', sim::DisplayReply::silence(), [](DisplayProtocol& p) { p.showDemo(2, 3); },
         "! no reply in 200 ms -> error 1: Ошибка соединения", 1},
        {"an ACK too late", '*', sim::DisplayReply::ack().after(250), [](DisplayProtocol& p) { p.setCursor(9); },
         "! no reply in 200 ms -> error 1: Ошибка соединения", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedRig rig;
        rig.openPort();
        rig.display.replies().always(c.letter, c.reply);
        c.run(rig.protocol);
        const Lines lines = rig.lines();
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[1], c.logged);
        EXPECT_EQ(rig.status.lastError, c.code);   // the log tells what the status says
    }
}

TEST(DisplayLog, WritesShowTheirTextAsTheDisplayWillShowIt) {
    LoggedRig rig;
    rig.openPort();
    // The position appears in the log only: the line shows just the six bytes of the word going
    // out.
    rig.protocol.writeText(cp1251("Привет"), 1);
    rig.protocol.writeText(cp1251("Ёлка"));
    // CR, LF, quote and backslash go to the display as they are but are escaped in the log, so a
    // text cannot break a log line in two or end its quotes early.
    rig.protocol.writeText("A\r\nB\"\\");
    rig.protocol.writeRawByte(0x41, 40);
    rig.protocol.printerOn();
    rig.protocol.printerOff();
    EXPECT_EQ(rig.lines(), (Lines{
                               "> 8F E0 A8 A2 A5 E2 | text \"Привет\" at position 1",
                               "> 85 AB AA A0 | text \"Елка\"",   // the display has no Ё
                               "> 41 0D 0A 42 22 5C | text \"A\\x0D\\x0AB\\\"\\\\\"",
                               "> 41 | raw byte 41 at position 40",
                               "> 1B 47 | printer on",
                               "> 1B 53 | printer off",
                           }));
    // What the log says went out is what the display got.
    EXPECT_EQ(rig.line.framesToDevice().size(), 6u);
}

TEST(DisplayLog, ALongTextIsShownCutWithItsLength) {
    LoggedRig rig;
    rig.openPort();
    rig.protocol.writeText(std::string(150, 'x'));
    const Lines lines = rig.lines();
    ASSERT_EQ(lines.size(), 1u);
    // Searched for instead of compared, because the hex bytes stand before the text. The cut keeps
    // 120 characters, and the note gives the full length of 150.
    EXPECT_NE(lines[0].find("| text \"" + std::string(120, 'x') + "\"... (150 characters)"), std::string::npos)
        << lines[0];
}

TEST(DisplayLog, ThePortOpeningAndClosingAndWhatAClosedPortDoesNotSend) {
    LoggedRig rig;
    // The port is deliberately still closed. Each call must log what was lost and return without
    // sending.
    rig.protocol.writeText("A", 1);
    rig.protocol.setCursor(5);
    rig.protocol.readBack();
    rig.protocol.close();   // not open: no line
    rig.protocol.pointAt(7);   // nothing attached there
    EXPECT_FALSE(rig.protocol.open());
    // The failed open leaves the protocol usable: pointing it back at a port with a display is
    // enough to open it.
    rig.protocol.pointAt(3);
    ASSERT_TRUE(rig.protocol.open());
    EXPECT_TRUE(rig.protocol.open());   // already open: no line
    rig.protocol.close();
    EXPECT_EQ(rig.lines(), (Lines{
                               "! port closed: text \"A\" at position 1 not sent -> error 1: Ошибка соединения",
                               "! port closed: cursor 5 not sent, no reply -> error 1: Ошибка соединения",
                               "! port closed: read back not sent, String emptied",
                               "! port COM7 could not be opened",
                               "! port COM3 opened, 9600 8N1",
                               "! port COM3 closed",
                           }));
    // Still empty after the port was opened, so calls made on a closed port are dropped and not
    // queued for later.
    EXPECT_TRUE(rig.line.framesToDevice().empty());
}

// A protocol that goes with its port open (the object released without
// Disconnect, or made anew by InitComponent) closes it with its line too.
TEST(DisplayLog, AProtocolThatGoesWithItsPortOpenLogsTheClose) {
    LoggedRig rig;
    {
        // Shares the rig's status and log. The inner block ends its life before the lines are
        // read, and as nothing calls close(), the closing line can only come from its destructor.
        DisplayProtocol second(rig.system, rig.status, rig.log);
        second.pointAt(5);
        // Attached after pointAt but before open(): selecting a port does not need a device there,
        // opening it does.
        rig.system.ports().attach(5, rig.display);
        ASSERT_TRUE(second.open());
        EXPECT_EQ(second.settingsForLog(), "COM5, 9600 baud");
    }
    EXPECT_EQ(rig.lines(), (Lines{"! port COM5 opened, 9600 8N1", "! port COM5 closed"}));
}

TEST(DisplayLog, UnsolicitedInputSaysWhatItIsAndWhatItDid) {
    const struct {
        const char* name;
        sim::Bytes bytes;
        // Replies are named first and the text after them, whatever order the bytes came in. Only
        // the first four replies are listed, so six give four names and "2 more". In the control
        // bytes case 23, 13, 01 and 17 make up the four dropped: 23 counts among them although it
        // is a printable character, while CR and LF are kept as text.
        const char* logged;
    } cases[] = {
        {"text and a late NAK", {0x90, 0xE0, 0x15},
         "< 90 E0 15 | unsolicited 3 bytes: NAK (command P) -> error 5: Ошибка установки курсора, text \"Рр\" appended"},
        {"cut at a zero byte", {0x41, 0x42, 0x00, 0x43},
         "< 41 42 00 43 | unsolicited 4 bytes: text \"AB\" appended, a zero byte ends it, 1 after it ignored"},
        {"control bytes", {0x23, 'A', 0x13, 'B', 0x01, 0x17, 0x06},
         "< 23 41 13 42 01 17 06 | unsolicited 7 bytes: ACK, text \"AB\" appended, 4 control bytes dropped"},
        {"one ACK", {0x06}, "< 06 | unsolicited 1 byte: ACK"},
        {"many replies", {0x06, 0x06, 0x15, 0x06, 0x06, 0x06},
         "< 06 06 15 06 06 06 | unsolicited 6 bytes: ACK, ACK, NAK (command P) -> error 5: Ошибка установки курсора, "
         "ACK, 2 more ACK/NAK"},
        {"a line break in the text", {'A', 0x0D, 0x0A, 'B'},
         "< 41 0D 0A 42 | unsolicited 4 bytes: text \"A\\x0D\\x0AB\" appended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedRig rig;
        rig.openPort();
        // Makes P the last command letter, which is what an unsolicited NAK is charged to: hence
        // error 5 in the cases with a 15. The lines of this command are then cleared away.
        rig.protocol.setCursor(5);
        rig.memory.current.clear();
        rig.display.sendUnsolicited(c.bytes);
        // Long enough for the bytes to arrive and be polled; the longest case, 7 bytes, takes
        // about 7 ms at 9600 baud.
        rig.pump(60);
        EXPECT_EQ(rig.lines(), (Lines{c.logged}));
    }
}

TEST(DisplayLog, TheReadBackTellsHowManyOfTheFortyBytesCameAndTheTextAppended) {
    std::string screen = cp1251("Касса 1");
    // Padded after the conversion, when each character is one byte, so 40 counts screen positions.
    // "Касса 1" takes 7 of them and 33 blanks follow, matching the 33 codes added to the hex
    // below.
    screen.resize(40, ' ');
    const std::string hex = "8A A0 E1 E1 A0 20 31" + [] {
        std::string blanks;
        for (int i = 0; i < 33; ++i) blanks += " 20";
        return blanks;
    }();
    {
        SCOPED_TRACE("whole screen");
        LoggedRig rig;
        rig.openPort();
        rig.display.loadScreen(ToDisplayText(screen));
        rig.protocol.readBack();
        EXPECT_EQ(rig.lines(), (Lines{"> 04 01 54 17 | read back",
                                      "< " + hex + " | read back 40 of 40 bytes: text \"Касса 1" +
                                          std::string(33, ' ') + "\" appended"}));
        // The log shows the text readably, while the status keeps it in Windows-1251, one byte per
        // position.
        EXPECT_EQ(rig.status.text, screen);
    }
    {
        SCOPED_TRACE("twenty positions");
        LoggedRig rig;
        rig.openPort();
        rig.display.loadScreen(ToDisplayText(screen));
        rig.display.setReadBackLimit(20);
        rig.protocol.readBack();
        // Twenty bytes print as 20 * 3 - 1 = 59 characters of hex, with no space after the last.
        // The text is the 7 characters plus 13 blanks, and each of the other 20 positions costs a
        // read that times out.
        EXPECT_EQ(rig.lines(), (Lines{"> 04 01 54 17 | read back",
                                      "< " + hex.substr(0, 20 * 3 - 1) +
                                          " | read back 20 of 40 bytes, 20 reads timed out: text \"Касса 1" +
                                          std::string(13, ' ') + "\" appended"}));
    }
    {
        SCOPED_TRACE("silent display");
        LoggedRig rig;
        rig.openPort();
        rig.display.replies().always('T', sim::DisplayReply::silence());
        rig.protocol.readBack();
        // Each of the 40 bytes has its own 200 ms wait, and the read-back does not give up after
        // the first miss: 40 * 200 = 8000 ms, spent in virtual time only.
        EXPECT_EQ(rig.lines(), (Lines{"> 04 01 54 17 | read back", "! read back: no byte in 40 reads, 8000 ms"}));
    }
}

TEST(DisplayLog, APurgeThatDropsStrayBytesSaysHowMany) {
    LoggedRig rig;
    rig.openPort();
    rig.display.sendUnsolicited({0x41, 0x42});
    rig.system.clock().advanceBy(20);   // arrived, no poll ran
    rig.protocol.setCursor(5);
    // The purge is logged ahead of the frame because the input is emptied before sending.
    // Otherwise the stray 41 would be read as the reply to the cursor command.
    EXPECT_EQ(rig.lines(), (Lines{"! purge before cursor 5: 2 bytes of input discarded",
                                  "> 04 01 50 35 17 | cursor 5", "< 06 | ACK"}));
    EXPECT_EQ(rig.status.text, "");   // they were dropped, not taken as text
    rig.memory.current.clear();
    rig.protocol.setCursor(6);   // nothing waiting: no purge line
    EXPECT_EQ(rig.lines(), (Lines{"> 04 01 50 36 17 | cursor 6", "< 06 | ACK"}));
}

TEST(DisplayLog, WithoutALogNothingIsWrittenAnywhere) {
    // The layer made without a log, next to a log that is switched on.
    DisplayRig rig;
    // The log exists in the same system, so an empty result shows that the layer did not reach for
    // it by itself.
    sim::MemoryLog& memory = rig.system.exchangeLog("dislet");
    rig.openPort();
    rig.protocol.setCursor(5);
    rig.protocol.writeText("A");
    EXPECT_EQ(memory.current, "");
    // Shows that both calls really went out, so the empty log is not just the result of nothing
    // happening.
    EXPECT_EQ(rig.writes().size(), 2u);
}

}  // namespace
}  // namespace dislet::testing
