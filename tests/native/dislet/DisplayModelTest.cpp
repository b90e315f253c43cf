// The simulated display on its own (bytes straight from a port) and as the
// display layer sees it.
#include <gtest/gtest.h>

#include "DisplayRig.h"

namespace dislet::testing {
namespace {

using Kind = sim::DisplayCommandRecord::Kind;
using sim::DisplayReply;

// The one-byte answers to a framed command: 0x06 when it was carried out, 0x15 when it was
// refused. Text and escape sequences get neither, and a read-back is answered with screen bytes
// instead.
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;

// Pads an expected screen to its full 40 positions, since the display reports all of them: "Demo"
// + blanks(36).
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// The display on COM1 and a bare port to talk to it.
struct ModelRig {
    // The display is declared before the system so that it is destroyed after it: the line inside
    // the system works on this very object, which the tests also inspect directly. The constructor
    // needs the same order, because the line and the port are both made from the system.
    sim::DisplayModel display;
    sim::VirtualSystem system;
    sim::SimulatedLine& line;
    std::unique_ptr<platform::SerialPort> port;

    // EXPECT and not ASSERT, because GoogleTest's fatal assertions cannot be used in a
    // constructor. A failed open is reported, but the test body still runs.
    ModelRig() : line(system.ports().attach(1, display)), port(system.createSerialPort()) {
        platform::LineSettings s;
        s.timeouts.readInterval = platform::CommTimeouts::kMaxDword;   // reads return what is there
        EXPECT_TRUE(port->open(1, s));
    }
    // Sends the bytes and gives the display 100 ms to act and answer.
    Bytes send(const Bytes& bytes) {
        // Without the step of the clock the read would come back empty, as it does not wait for
        // bytes still on their way. The limit of 256 leaves ample room for the longest regular
        // answer, the 40 bytes of a read-back.
        port->writeBytes(bytes);
        system.clock().advanceBy(100);
        return port->readBytes(256);
    }
};

// Wraps a command body as 04 01 ... 17, hence the three extra bytes reserved. Numbers in a body
// are single bytes offset by 0x30, so frame({'P', 0x35}) becomes 04 01 50 35 17 and means cursor
// to 5, while position 40 is 0x58.
Bytes frame(std::initializer_list<uint8_t> body) {
    Bytes f;
    f.reserve(body.size() + 3);
    f.push_back(0x04);
    f.push_back(0x01);
    for (uint8_t b : body) f.push_back(b);
    f.push_back(0x17);
    return f;
}

TEST(DisplayModel, ShowsTextAtTheCursorAndRendersItAsUtf8) {
    ModelRig rig;
    EXPECT_TRUE(rig.send({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2}).empty());   // text is not answered
    EXPECT_EQ(rig.display.screenUtf8(), "Привет" + blanks(34));
    // The cursor counts from 1 and names the position the next character will take: six characters
    // on a fresh display leave it at 7.
    EXPECT_EQ(rig.display.cursor(), 7);
    rig.send({0x07, 'a', 0x1F});                                        // control bytes show nothing
    EXPECT_EQ(rig.display.screenUtf8(), "Приветa" + blanks(33));
    EXPECT_EQ(rig.display.cursor(), 8);
}

TEST(DisplayModel, CarriesOutClearAndCursorCommands) {
    ModelRig rig;
    rig.send(Bytes(40, 'x'));
    // Both ends of a range are cleared: 3 to 5 blanks three positions, leaving 2 + 3 + 35 = 40.
    // The cursor then stands on the first cleared position, not where the text had ended.
    EXPECT_EQ(rig.send(frame({'C', 0x33, 0x35})), (Bytes{kAck}));
    EXPECT_EQ(rig.display.screenBytes(), "xx" + blanks(3) + std::string(35, 'x'));
    EXPECT_EQ(rig.display.cursor(), 3);
    // 0x3A is position 10, so A and B land on 10 and 11. The substring below starts at index 8,
    // which is position 9, to show that the neighbours on both sides are untouched.
    EXPECT_EQ(rig.send(frame({'P', 0x3A})), (Bytes{kAck}));
    rig.send({'A', 'B'});
    EXPECT_EQ(rig.display.screenBytes().substr(8, 4), "xABx");   // positions 9..12
    EXPECT_EQ(rig.send(frame({'C', 0x31, 0x58})), (Bytes{kAck}));
    EXPECT_EQ(rig.display.screenBytes(), blanks(40));
    EXPECT_EQ(rig.display.cursor(), 1);
}

TEST(DisplayModel, SelectsCodeTablesAndDisplaySpeeds) {
    ModelRig rig;
    EXPECT_EQ(rig.display.codeTable(), 1);
    // Code tables are sent counting from zero but reported counting from one: 0x3A - 0x30 = 10
    // gives table 11, and 0x34 gives 5.
    EXPECT_EQ(rig.send(frame({'I', 0x3A, 0x4E})), (Bytes{kAck}));
    EXPECT_EQ(rig.display.codeTable(), 11);
    EXPECT_EQ(rig.send(frame({'I', 0x34, 0x4E})), (Bytes{kAck}));
    EXPECT_EQ(rig.display.codeTable(), 5);
    EXPECT_EQ(rig.display.displaySpeed(), 9600u);
    // The letter D serves two commands. With N (0x4E) as its last byte it changes the speed,
    // otherwise it shows a demo.
    EXPECT_EQ(rig.send(frame({'D', 0x34, 0x4E})), (Bytes{kAck}));
    EXPECT_EQ(rig.display.displaySpeed(), 1200u);
    ASSERT_EQ(rig.display.commands().back().kind, Kind::Speed);
    // The record files a speed change under B although D was on the wire, which keeps it apart
    // from showing a demo. Reply rules for speed changes go by B as well.
    EXPECT_EQ(rig.display.commands().back().letter, 'B');
}

// Each case gets a fresh display with a full screen and the cursor at 5, so a command that was
// partly carried out would show up in the screen, cursor, code table or speed. Several cases sit
// just outside a limit: 0x30 is position 0 and 0x59 is position 41.
TEST(DisplayModel, RefusesCommandsItCannotCarryOut) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"clear from 0", frame({'C', 0x30, 0x35})},
        {"clear to 41", frame({'C', 0x31, 0x59})},
        {"clear one number", frame({'C', 0x31})},
        {"cursor 41", frame({'P', 0x59})},
        {"code table 12", frame({'I', 0x3B, 0x4E})},
        {"code table without N", frame({'I', 0x31, 0x31})},
        {"speed code 37", frame({'D', 0x37, 0x4E})},
        {"demo slot 4", frame({'S', 0x34})},
        {"show demo 8", frame({'D', 0x38, 0x31})},
        {"unknown letter", frame({'Z'})},
        {"empty frame", frame({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        rig.send(Bytes(40, 'x'));
        rig.send(frame({'P', 0x35}));
        EXPECT_EQ(rig.send(c.bytes), (Bytes{kNak}));
        EXPECT_EQ(rig.display.screenBytes(), std::string(40, 'x'));
        EXPECT_EQ(rig.display.cursor(), 5);
        EXPECT_EQ(rig.display.codeTable(), 1);
        EXPECT_EQ(rig.display.displaySpeed(), 9600u);
        // A refused command is still recorded. Only this flag and the reply tell it from one that
        // took effect.
        EXPECT_FALSE(rig.display.commands().back().carriedOut);
    }
}

TEST(DisplayModel, SavesAndShowsDemos) {
    ModelRig rig;
    rig.send({'D', 'e', 'm', 'o'});
    EXPECT_EQ(rig.send(frame({'S', 0x32})), (Bytes{kAck}));
    // A slot keeps the whole screen, blanks included, and one never saved to holds no value at
    // all, as opposed to an empty text.
    EXPECT_EQ(rig.display.demo(2), "Demo" + blanks(36));
    EXPECT_FALSE(rig.display.demo(1).has_value());
    // Clearing first means the "Demo" seen afterwards can only have come from the slot.
    rig.send(frame({'C', 0x31, 0x58}));
    EXPECT_EQ(rig.send(frame({'D', 0x32, 0x37})), (Bytes{kAck}));
    EXPECT_EQ(rig.display.screenBytes(), "Demo" + blanks(36));
    EXPECT_EQ(rig.display.shownDemo(), std::make_pair(2, 7));
}

// The byte after 0x1B belongs to the escape sequence: 0x47 and 0x53 neither appear on the screen
// nor act as command letters, so the 40 positions stay blank throughout.
TEST(DisplayModel, SwitchesThePrinterWithoutAnswering) {
    ModelRig rig;
    EXPECT_FALSE(rig.display.printerOn());
    EXPECT_TRUE(rig.send({0x1B, 0x47}).empty());
    EXPECT_TRUE(rig.display.printerOn());
    EXPECT_TRUE(rig.send({0x1B, 0x53}).empty());
    EXPECT_FALSE(rig.display.printerOn());
    EXPECT_EQ(rig.display.screenBytes(), blanks(40));
    // An escape the display does not know is recorded under a kind of its own and not shown as
    // text.
    rig.send({0x1B, 0x41});
    EXPECT_EQ(rig.display.commands().back().kind, Kind::UnknownEscape);
}

TEST(DisplayModel, AnswersTheReadBackWithItsPositions) {
    ModelRig rig;
    rig.send({0x90, 0xE0, '1'});
    Bytes expected = {0x90, 0xE0, '1'};
    expected.resize(40, ' ');
    // The answer is the 40 raw screen bytes with no ACK before or after them. With the limit at 5
    // just the first five are sent, and with 0 nothing is.
    EXPECT_EQ(rig.send(frame({'T'})), expected);
    rig.display.setReadBackLimit(5);
    EXPECT_EQ(rig.send(frame({'T'})), Bytes(expected.begin(), expected.begin() + 5));
    rig.display.setReadBackLimit(0);
    EXPECT_TRUE(rig.send(frame({'T'})).empty());
}

// Shows which rule wins when several match: a one-off comes before any lasting rule, and a
// letter's own lasting rule before the one for '*'. A reply that is not NAK does not stop the
// command, so even 0x41 leaves the cursor moved.
TEST(DisplayModel, RepliesByItsPolicy) {
    ModelRig rig;
    const Bytes cursor5 = frame({'P', 0x35});
    rig.display.replies().always('P', DisplayReply::nak());
    rig.display.replies().once('*', DisplayReply::byteReply(0x41));
    EXPECT_EQ(rig.send(cursor5), (Bytes{0x41}));            // the one-off goes first
    EXPECT_EQ(rig.display.cursor(), 5);                     // and the command was carried out
    // Besides testing another letter, this clear puts the cursor back to 1. Without it, the
    // refused move to 5 further down could not be told from one that was carried out.
    EXPECT_EQ(rig.send(frame({'C', 0x31, 0x32})), (Bytes{kAck}));   // other letters answer normally
    EXPECT_EQ(rig.display.cursor(), 1);
    EXPECT_EQ(rig.send(cursor5), (Bytes{kNak}));            // then the letter's lasting rule
    EXPECT_EQ(rig.display.cursor(), 1);                     // refused: not carried out

    rig.display.replies().always('*', DisplayReply::silence());
    EXPECT_EQ(rig.send(cursor5), (Bytes{kNak}));            // a letter's own rule beats '*'
    EXPECT_TRUE(rig.send(frame({'C', 0x31, 0x32})).empty());
    EXPECT_TRUE(rig.send(frame({'T'})).empty());
    // A one-off is used up by a single command: the first clear gets 0x00, and the second falls
    // back to the lasting silence for '*'.
    rig.display.replies().once('C', DisplayReply::byteReply(0x00));
    EXPECT_EQ(rig.send(frame({'C', 0x31, 0x32})), (Bytes{0x00}));
    EXPECT_TRUE(rig.send(frame({'C', 0x31, 0x32})).empty());

    rig.display.replies().reset();
    EXPECT_EQ(rig.send(cursor5), (Bytes{kAck}));
}

TEST(DisplayModel, DelaysRepliesAsTold) {
    ModelRig rig;
    rig.display.replies().setBaseDelayMs(40);
    rig.display.replies().always('I', DisplayReply::ack().after(150));
    rig.port->writeBytes(frame({'P', 0x35}));
    // The delay starts once the frame has arrived. Its five bytes take about 5 ms, so after 45 ms
    // the ACK has yet to come in, and by 50 ms it has.
    rig.system.clock().advanceBy(45);
    EXPECT_TRUE(rig.port->readBytes(8).empty());
    rig.system.clock().advanceBy(5);
    EXPECT_EQ(rig.port->readBytes(8), (Bytes{kAck}));
    rig.port->writeBytes(frame({'I', 0x30, 0x4E}));
    rig.system.clock().advanceBy(150);
    EXPECT_TRUE(rig.port->readBytes(8).empty());
    rig.system.clock().advanceBy(10);
    EXPECT_EQ(rig.port->readBytes(8), (Bytes{kAck}));
}

TEST(DisplayModel, SendsUnsolicitedBytesWhenAsked) {
    ModelRig rig;
    // The delay holds back the whole block: nothing has come after 25 ms, and both bytes are there
    // by 35.
    rig.display.sendUnsolicited({0x15, 'a'}, 30);
    rig.system.clock().advanceBy(25);
    EXPECT_TRUE(rig.port->readBytes(8).empty());
    rig.system.clock().advanceBy(10);
    EXPECT_EQ(rig.port->readBytes(8), (Bytes{0x15, 'a'}));
}

TEST(DisplayModel, RecordsEveryByteAndEveryCommand) {
    ModelRig rig;
    const Bytes stream = {'h', 'i', 0x04, 0x01, 0x43, 0x31, 0x58, 0x17, 0x1B, 0x47};
    rig.send(stream);
    EXPECT_EQ(rig.display.received(), stream);
    const auto& commands = rig.display.commands();
    // Ten bytes make three records, because a run of characters counts as one command. The check
    // is fatal since the lines below index the list.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].kind, Kind::Text);
    EXPECT_EQ(commands[0].describe(), "text \"hi\" [68 69]");
    EXPECT_EQ(commands[1].kind, Kind::Clear);
    EXPECT_EQ(commands[1].numbers, (std::vector<int>{1, 40}));
    // A description gives the kind, its decoded numbers, the raw bytes in hex and then the reply.
    // Text and printer switching end after the bytes, as they are not answered.
    EXPECT_EQ(commands[1].describe(), "clear 1 40 [04 01 43 31 58 17] -> ACK");
    EXPECT_EQ(commands[2].describe(), "printer-on [1B 47]");
    rig.display.replies().once('P', DisplayReply::nak());
    rig.send(frame({'P', 0x35}));
    EXPECT_EQ(rig.display.commands().back().describe(), "cursor 5 [04 01 50 35 17] -> NAK (not carried out)");
    rig.display.clearRecords();
    EXPECT_TRUE(rig.display.received().empty());
    EXPECT_TRUE(rig.display.commands().empty());
}

TEST(DisplayModel, ForgetsAHalfFrameWhenThePortIsOpenedAgain) {
    ModelRig rig;
    // The frame stops right after its letter. If that state survived the reopening, "ok" would be
    // taken as the rest of the command and never reach the screen.
    rig.send({0x04, 0x01, 0x50});
    rig.port->close();
    platform::LineSettings s;
    s.timeouts.readInterval = platform::CommTimeouts::kMaxDword;
    ASSERT_TRUE(rig.port->open(1, s));
    rig.send({'o', 'k'});
    EXPECT_EQ(rig.display.screenBytes().substr(0, 2), "ok");
}

// As the display layer drives it: what the end-to-end tests look at.
TEST(DisplayModelWithProtocol, ShowsWhatTheLayerWritesClearsAndPlaces) {
    DisplayRig rig;
    rig.openPort();
    rig.protocol.selectCodeTable(11);
    rig.protocol.clearAll();
    rig.protocol.writeText(cp1251("Привет, Ёлка"));
    EXPECT_EQ(rig.display.screenUtf8(), "Привет, Елка" + blanks(28)) << "no Ё on the display: Е";
    // Position 38 leaves room for three characters, so 1, 2 and 3 fill 38 to 40, and 4 and 5 wrap
    // round to overwrite the first two positions. Nothing scrolls: 12 + 25 + 3 = 40.
    rig.protocol.setCursor(38);
    rig.protocol.writeText("12345");
    EXPECT_EQ(rig.display.screenUtf8(), "45ивет, Елка" + blanks(25) + "123");
    rig.protocol.clearRange(1, 8);
    EXPECT_EQ(rig.display.screenUtf8(), blanks(8) + "Елка" + blanks(25) + "123");
    EXPECT_EQ(rig.display.cursor(), 1);
    // The raw byte goes to position 1, where clearing from 1 had left the cursor.
    rig.protocol.writeRawByte(0x41);
    EXPECT_EQ(rig.display.screenUtf8().substr(0, 1), "A");
    EXPECT_EQ(rig.display.codeTable(), 11);
    EXPECT_EQ(rig.status.lastError, kNoError);
}

TEST(DisplayModelWithProtocol, ReadsBackWhatWasWritten) {
    DisplayRig rig;
    rig.openPort();
    rig.protocol.writeText(cp1251("Сумма 99"));
    rig.protocol.readBack();
    // The text comes back in code page 1251, whatever codes the display uses, and with its
    // trailing blanks: 8 + 32 = 40.
    EXPECT_EQ(rig.status.text, cp1251("Сумма 99") + blanks(32));
}

}  // namespace
}  // namespace dislet::testing
