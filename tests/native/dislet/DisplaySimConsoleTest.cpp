// zv-display-sim's options and stdin commands, applied to a model in-process.
#include <gtest/gtest.h>

#include "DisplayRig.h"
#include "sim/display/DisplaySimConsole.h"

namespace dislet::testing {
namespace {

using sim::DisplaySimOptions;

// The parser takes a C-style argument list, so the program name goes in front as argv[0], and
// parse({}) hands over a count of 1. The list has no closing null pointer, so the count alone
// marks its end.
DisplaySimOptions parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zv-display-sim");
    std::vector<char*> argv;
    // The pointers are taken only after the insert above, because inserting can move the strings
    // and leave earlier pointers dangling. They point into args, which lives until the return.
    for (auto& a : args) argv.push_back(a.data());
    return sim::parseDisplaySimOptions(static_cast<int>(argv.size()), argv.data());
}

// The display on COM1 with a bare port; answers are read after 300 ms.
struct ConsoleRig {
    // The order of the fields matters. They are built from top to bottom, and the line needs both
    // the system and the display, while the port needs the system. Going down in reverse, the port
    // is destroyed before the system, and the system before the display that is attached to it.
    sim::DisplayModel display;
    sim::VirtualSystem system;
    sim::SimulatedLine& line;
    std::unique_ptr<platform::SerialPort> port;

    ConsoleRig() : line(system.ports().attach(1, display)), port(system.createSerialPort()) {
        platform::LineSettings s;
        // In the Win32 timeout rules, the maximum interval together with zero totals makes a read
        // return at once with what has arrived, so an unanswered frame gives empty bytes instead
        // of a wait.
        s.timeouts.readInterval = platform::CommTimeouts::kMaxDword;
        EXPECT_TRUE(port->open(1, s));
    }
    // The 300 ms pass on the virtual clock, so the test does not really wait. The read takes
    // whatever is queued, so bytes left unread from an earlier step would come back in front of
    // the answer.
    Bytes answerTo(const Bytes& bytes) {
        port->writeBytes(bytes);
        system.clock().advanceBy(300);
        return port->readBytes(64);
    }
};

// Positions travel as 0x30 plus the number: 5 is 0x35 here, and the clear frame below carries 0x31
// and 0x58 for 1 and 40.
const Bytes kCursor5 = {0x04, 0x01, 0x50, 0x35, 0x17};
const Bytes kClearAll = {0x04, 0x01, 0x43, 0x31, 0x58, 0x17};

TEST(DisplaySimOptions, ReadTheReplyOptionsAndPassThePtyOnesOver) {
    // A repeated --nak adds a letter instead of replacing the one before, and the order is kept.
    // The value after --pty-link has to be passed over together with its option, or it would be
    // taken for an unknown argument.
    const DisplaySimOptions o = parse({"--nak", "C", "--pty-link", "/tmp/x", "--nak", "B", "--readback-bytes", "20",
                                       "--reply-delay", "5", "--verbose", "--no-pace"});
    EXPECT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.nakLetters, (std::vector<char>{'C', 'B'}));
    EXPECT_EQ(o.readBackBytes, 20);
    EXPECT_EQ(o.replyDelayMs, 5u);
    EXPECT_FALSE(o.silent);
    EXPECT_FALSE(o.replyByteSet);

    const DisplaySimOptions defaults = parse({});
    EXPECT_EQ(defaults.replyDelayMs, sim::kDefaultSimReplyDelayMs);
    EXPECT_EQ(defaults.readBackBytes, 40);

    // The reply is read as hexadecimal, so "41" is 0x41 and not the decimal 41. The separate
    // replyByteSet flag is what lets 0x00 be a real answer, as the delayed rig below uses it.
    const DisplaySimOptions reply = parse({"--reply", "41", "--silent"});
    EXPECT_TRUE(reply.replyByteSet);
    EXPECT_EQ(reply.replyByte, 0x41);
    EXPECT_TRUE(reply.silent);
}

TEST(DisplaySimOptions, RejectWrongValues) {
    // Each row breaks one rule: a missing value, two letters for one, no hex digits, three digits,
    // 41 and -1 outside the read-back range, a word for a number, and an unknown option.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--nak"}, {"--nak", "CC"}, {"--reply", "xyz"}, {"--reply", "123"}, {"--readback-bytes", "41"},
             {"--readback-bytes", "-1"}, {"--reply-delay", "soon"}, {"--frobnicate"}}) {
        EXPECT_FALSE(parse(args).error.empty()) << args[0];
    }
    EXPECT_TRUE(parse({"--help"}).help);
}

TEST(DisplaySimOptions, ShapeTheModelsAnswers) {
    ConsoleRig rig;
    // The refusal is tied to the letter in the frame: the cursor frame carries P and gets 0x15,
    // while the clear frame carries C and still gets 0x06.
    sim::applyDisplaySimOptions(parse({"--nak", "P", "--reply-delay", "0", "--readback-bytes", "3"}), rig.display);
    EXPECT_EQ(rig.answerTo(kCursor5), (Bytes{0x15}));
    EXPECT_EQ(rig.answerTo(kClearAll), (Bytes{0x06}));
    // This frame asks for the text on the display. The screen is blank here, so the answer is
    // spaces, cut to the three bytes allowed.
    EXPECT_EQ(rig.answerTo({0x04, 0x01, 0x54, 0x17}), (Bytes{' ', ' ', ' '}));

    ConsoleRig silent;
    // A rule for one letter goes ahead of the general silence: P gets nothing, yet C is still
    // refused with 0x15.
    sim::applyDisplaySimOptions(parse({"--silent", "--nak", "C"}), silent.display);
    EXPECT_TRUE(silent.answerTo(kCursor5).empty());
    EXPECT_EQ(silent.answerTo(kClearAll), (Bytes{0x15}));

    ConsoleRig delayed;
    sim::applyDisplaySimOptions(parse({"--reply", "00"}), delayed.display);
    delayed.port->writeBytes(kCursor5);
    delayed.system.clock().advanceBy(20);   // frame 5 ms + the default 20 ms
    EXPECT_TRUE(delayed.port->readBytes(8).empty());
    // The answer starts about 25 ms after the write and its single byte takes about 1 ms more, so
    // it is missing at 20 ms and complete at 30 ms.
    delayed.system.clock().advanceBy(10);
    EXPECT_EQ(delayed.port->readBytes(8), (Bytes{0x00}));
}

TEST(DisplaySimConsole, SendsBytesNowOrLater) {
    ConsoleRig rig;
    // The zero in the middle has to arrive like the other bytes, which would fail if the command
    // were handled as zero-terminated text.
    auto out = sim::runConsoleLine("send 41 42 00 43", rig.display);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"SENT 41 42 00 43"}));
    rig.system.clock().advanceBy(10);
    EXPECT_EQ(rig.port->readBytes(8), (Bytes{0x41, 0x42, 0x00, 0x43}));

    // The output line comes back at once although the byte goes out later. Nothing may be there
    // after 90 ms; 110 ms leaves room for the delay and the wire time of one byte.
    out = sim::runConsoleLine("send-after 100 15", rig.display);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"SENT 15 after 100 ms"}));
    rig.system.clock().advanceBy(90);
    EXPECT_TRUE(rig.port->readBytes(8).empty());
    rig.system.clock().advanceBy(20);
    EXPECT_EQ(rig.port->readBytes(8), (Bytes{0x15}));
}

TEST(DisplaySimConsole, ChangesTheAnswersForALetterForGoodOrOnce) {
    ConsoleRig rig;
    EXPECT_EQ(sim::runConsoleLine("nak P", rig.display).lines[0], "OK nak P");
    EXPECT_EQ(rig.answerTo(kCursor5), (Bytes{0x15}));
    EXPECT_EQ(rig.answerTo(kCursor5), (Bytes{0x15}));
    // A "next" rule is used up by one frame and then uncovers the standing rule: the first cursor
    // frame gets 0x41, the second gets 0x15 again from "nak P".
    sim::runConsoleLine("next reply P 41", rig.display);
    EXPECT_EQ(rig.answerTo(kCursor5), (Bytes{0x41}));
    EXPECT_EQ(rig.answerTo(kCursor5), (Bytes{0x15}));
    sim::runConsoleLine("silent *", rig.display);
    EXPECT_TRUE(rig.answerTo(kClearAll).empty());
    // C gets its normal answer back in spite of the "silent *" given before.
    sim::runConsoleLine("normal C", rig.display);
    EXPECT_EQ(rig.answerTo(kClearAll), (Bytes{0x06}));
    sim::runConsoleLine("next silent C", rig.display);
    EXPECT_TRUE(rig.answerTo(kClearAll).empty());
    EXPECT_EQ(rig.answerTo(kClearAll), (Bytes{0x06}));
    // The star matches whichever letter comes next, and the one-time rule goes ahead of the
    // "normal C" that is in force.
    sim::runConsoleLine("next nak *", rig.display);
    EXPECT_EQ(rig.answerTo(kClearAll), (Bytes{0x15}));
    // The reset has to remove the "nak P" from the start of the test as well as the later rules,
    // which the ACK for a cursor frame shows.
    EXPECT_EQ(sim::runConsoleLine("reset", rig.display).lines[0], "OK reset");
    EXPECT_EQ(rig.answerTo(kCursor5), (Bytes{0x06}));
}

TEST(DisplaySimConsole, LimitsTheReadBackAndPrintsTheScreen) {
    ConsoleRig rig;
    // Plain text draws no answer, so the helper is used here just to write the bytes and give them
    // time to arrive.
    rig.answerTo({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2});
    sim::runConsoleLine("readback-bytes 2", rig.display);
    EXPECT_EQ(rig.answerTo({0x04, 0x01, 0x54, 0x17}), (Bytes{0x8F, 0xE0}));
    // The limit of 2 shortens the answer, not the screen: all six letters are printed, followed by
    // 34 blanks, which makes 40 positions between the bars.
    const auto out = sim::runConsoleLine("screen", rig.display);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"DISPLAY |Привет" + std::string(34, ' ') + "|"}));
}

TEST(DisplaySimConsole, ReportsBadLinesAndQuits) {
    ConsoleRig rig;
    for (const char* line : {"send", "send 4G", "send 123", "send-after x 15", "nak", "nak PP", "reply P",
                             "readback-bytes 99", "dance"}) {
        const auto out = sim::runConsoleLine(line, rig.display);
        // This has to be an ASSERT, since the next line reads lines[0], which does not exist in an
        // empty list.
        ASSERT_EQ(out.lines.size(), 1u) << line;
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // line begins with "ERROR ".
        EXPECT_EQ(out.lines[0].rfind("ERROR ", 0), 0u) << line;
        EXPECT_FALSE(out.quit);
    }
    EXPECT_TRUE(sim::runConsoleLine("", rig.display).lines.empty());
    EXPECT_TRUE(sim::runConsoleLine("quit", rig.display).quit);
    rig.system.clock().advanceBy(100);
    EXPECT_TRUE(rig.port->readBytes(8).empty());   // nothing was sent by the bad lines
}

}  // namespace
}  // namespace dislet::testing
