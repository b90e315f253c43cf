// Framed commands against the simulated display: what each reply does to the
// status, and how long an exchange waits.
#include <gtest/gtest.h>

#include <functional>

#include "DisplayRig.h"

namespace dislet::testing {
namespace {

// One row per framed command. A row holds no protocol of its own, so each test can run it on a
// fresh rig and no error code or reply rule carries over to the next row.
struct Command {
    const char* name;
    char displayLetter;   // the letter the display's reply rules go by
    std::function<void(DisplayProtocol&)> run;
    // Distinct per kind of command, except that both clears share code 4.
    int32_t nakCode;
    const char* nakText;
};

const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"clear range", 'C', [](DisplayProtocol& p) { p.clearRange(2, 9); }, 4, "Ошибка очистки экрана"},
        {"clear all", 'C', [](DisplayProtocol& p) { p.clearAll(); }, 4, "Ошибка очистки экрана"},
        {"cursor", 'P', [](DisplayProtocol& p) { p.setCursor(12); }, 5, "Ошибка установки курсора"},
        {"code table", 'I', [](DisplayProtocol& p) { p.selectCodeTable(11); }, 3,
         "Ошибка изменения кодовой таблицы"},
        {"speed", 'B', [](DisplayProtocol& p) { p.setDisplaySpeed(0x32); }, 2, "Ошибка изменения скорости"},
        {"save demo", 'S', [](DisplayProtocol& p) { p.saveDemo(1); }, 6, "Ошибка сохранения демо"},
        {"show demo", 'D', [](DisplayProtocol& p) { p.showDemo(1, 2); }, 7, "Ошибка показа демо"},
    };
    return list;
}

TEST(DisplayExchange, AckClearsTheCodeAndKeepsTheText) {
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.name);
        DisplayRig rig;
        rig.openPort();
        // Code and text start out non-empty: on a fresh status the checks below would pass even if
        // the ACK did nothing.
        rig.status.lastError = 3;
        rig.status.errorDescription = "earlier";
        c.run(rig.protocol);
        EXPECT_EQ(rig.status.lastError, kNoError);
        EXPECT_EQ(rig.status.errorDescription, "earlier");
        // Must be an ASSERT, because the next line indexes the list.
        ASSERT_EQ(rig.display.commands().size(), 1u);
        EXPECT_TRUE(rig.display.commands()[0].carriedOut);
    }
}

TEST(DisplayExchange, NakGivesEachCommandItsOwnError) {
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.name);
        DisplayRig rig;
        rig.openPort();
        // No rule means ACK, as the test above relies on. A displayLetter that does not match the
        // command would therefore leave the code at 0 and fail here.
        rig.display.replies().always(c.displayLetter, sim::DisplayReply::nak());
        c.run(rig.protocol);
        EXPECT_EQ(rig.status.lastError, c.nakCode);
        EXPECT_EQ(rig.status.errorDescription, cp1251(c.nakText));
    }
}

// The last reply is a valid ACK, but its 250 ms delay is longer than the 200 ms wait, so it must
// count the same as silence.
TEST(DisplayExchange, ZeroReplyOrNoReplyIsAConnectionError) {
    const struct {
        const char* name;
        sim::DisplayReply reply;
    } replies[] = {
        {"zero byte", sim::DisplayReply::byteReply(0x00)},
        {"silence", sim::DisplayReply::silence()},
        {"reply after the time-out", sim::DisplayReply::ack().after(250)},
    };
    for (const auto& r : replies) {
        for (const Command& c : commands()) {
            SCOPED_TRACE(std::string(r.name) + ", " + c.name);
            DisplayRig rig;
            rig.openPort();
            rig.display.replies().always('*', r.reply);
            c.run(rig.protocol);
            EXPECT_EQ(rig.status.lastError, kConnectionError);
            EXPECT_EQ(rig.status.errorDescription, cp1251("Ошибка соединения"));
        }
    }
}

TEST(DisplayExchange, OtherReplyBytesChangeNothing) {
    for (uint8_t reply : {0x41, 0x01, 0x17, 0xFF}) {
        for (const Command& c : commands()) {
            SCOPED_TRACE(std::string(c.name) + ", reply " + std::to_string(reply));
            DisplayRig rig;
            rig.openPort();
            // Code 6 is also what a NAK of "save demo" sets, so for that row only the unchanged
            // text shows that the byte was not taken as a NAK.
            rig.status.lastError = 6;
            rig.status.errorDescription = "as it was";
            rig.display.replies().always('*', sim::DisplayReply::byteReply(reply));
            c.run(rig.protocol);
            EXPECT_EQ(rig.status.lastError, kDemoSaveError);
            EXPECT_EQ(rig.status.errorDescription, "as it was");
            // 0x41 is a printable A. Unsolicited it would be appended to the text, but as the
            // reply to a command it must be dropped.
            EXPECT_TRUE(rig.status.text.empty());
        }
    }
}

TEST(DisplayExchange, WaitsAboutTwoHundredMillisecondsForAMissingReply) {
    DisplayRig rig;
    rig.openPort();
    rig.display.replies().always('*', sim::DisplayReply::silence());
    const std::uint64_t took = rig.elapsedMs([&] { rig.protocol.setCursor(3); });
    EXPECT_GE(took, 200u);
    // The 15 ms above the time-out leave room for sending the frame, about 5 ms for 5 bytes at
    // 9600 baud.
    EXPECT_LE(took, 215u);
}

TEST(DisplayExchange, ReturnsAsSoonAsTheReplyIsIn) {
    DisplayRig rig;
    rig.openPort();
    rig.display.replies().always('P', sim::DisplayReply::ack().after(30));
    const std::uint64_t took = rig.elapsedMs([&] { rig.protocol.setCursor(3); });
    // frame 5 bytes (5.2 ms) + 30 ms + reply byte (1 ms)
    EXPECT_GE(took, 36u);
    // The sum is 36.2 ms, so under 2 ms of slack remain: a wait that polls in coarse steps or sits
    // out the whole time-out fails here.
    EXPECT_LE(took, 38u);
    EXPECT_EQ(rig.status.lastError, kNoError);
}

TEST(DisplayExchange, ReadsTheReplyToItsOwnFrameNotStaleInput) {
    DisplayRig rig;
    rig.openPort();
    // The stale bytes include an ACK (06). If the command read it as its reply, the code would be
    // 0 and the NAK set below would go unseen.
    rig.display.sendUnsolicited({0x41, 0x06});   // waiting in the input queue before the command
    rig.system.clock().advanceBy(20);
    rig.display.replies().always('P', sim::DisplayReply::nak());
    rig.protocol.setCursor(3);
    EXPECT_EQ(rig.status.lastError, kCursorError);
    EXPECT_EQ(rig.status.errorDescription, cp1251("Ошибка установки курсора"));
}

TEST(DisplayExchange, LastCommandLetterIsSetBeforeSendingAndKept) {
    DisplayRig rig;
    rig.openPort();
    EXPECT_EQ(rig.status.lastCommandLetter, "");
    rig.protocol.setDisplaySpeed(0x31);
    EXPECT_EQ(rig.status.lastCommandLetter, "B");
    // Text, read-back and printer calls must leave the letter alone, since a later NAK is charged
    // to the command it names.
    rig.protocol.writeText("x");
    rig.protocol.readBack();
    rig.protocol.printerOff();
    EXPECT_EQ(rig.status.lastCommandLetter, "B");
    rig.protocol.showDemo(2, 2);
    EXPECT_EQ(rig.status.lastCommandLetter, "D");
}

}  // namespace
}  // namespace dislet::testing
