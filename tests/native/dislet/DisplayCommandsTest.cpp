// The bytes of every command and the parameter rules for code tables and speeds.
#include <gtest/gtest.h>

#include "DisplayRig.h"
#include "dislet/protocol/DisplayCommands.h"

namespace dislet::testing {
namespace {

// Pins the byte frames and the parameter mappings to fixed values, with no port or display
// involved. A framed command is the bytes 04 01, a command letter, its parameters and a closing
// 17, paired with the letter its reply is charged to. Screen positions travel as 0x30 plus the
// number, so 10 becomes 3A and 40 becomes 58, and a range of 5..3 goes out unswapped. The two
// parameter rules at the end bring unsupported values back to a supported one.
TEST(FramedCommands, CarryTheirLetterAndParameterBytes) {
    const struct {
        const char* name;
        FramedCommand command;
        char letter;
        Bytes bytes;
    } cases[] = {
        {"clear 1..40", clearRangeCommand(1, 40), 'C', {0x04, 0x01, 0x43, 0x31, 0x58, 0x17}},
        {"clear 5..3", clearRangeCommand(5, 3), 'C', {0x04, 0x01, 0x43, 0x35, 0x33, 0x17}},
        {"clear 10..10", clearRangeCommand(10, 10), 'C', {0x04, 0x01, 0x43, 0x3A, 0x3A, 0x17}},
        {"clear all", clearAllCommand(), 'C', {0x04, 0x01, 0x43, 0x31, 0x58, 0x17}},
        {"cursor 1", cursorCommand(1), 'P', {0x04, 0x01, 0x50, 0x31, 0x17}},
        {"cursor 40", cursorCommand(40), 'P', {0x04, 0x01, 0x50, 0x58, 0x17}},
        {"code table 1", codeTableCommand(1), 'I', {0x04, 0x01, 0x49, 0x30, 0x4E, 0x17}},
        {"code table 7", codeTableCommand(7), 'I', {0x04, 0x01, 0x49, 0x36, 0x4E, 0x17}},
        {"code table 11", codeTableCommand(11), 'I', {0x04, 0x01, 0x49, 0x3A, 0x4E, 0x17}},
        {"code table 0", codeTableCommand(0), 'I', {0x04, 0x01, 0x49, 0x3A, 0x4E, 0x17}},
        {"code table 12", codeTableCommand(12), 'I', {0x04, 0x01, 0x49, 0x3A, 0x4E, 0x17}},
        {"code table -5", codeTableCommand(-5), 'I', {0x04, 0x01, 0x49, 0x3A, 0x4E, 0x17}},
        {"speed 0x31", speedCommand(0x31), 'B', {0x04, 0x01, 0x44, 0x31, 0x4E, 0x17}},
        {"speed 0x36", speedCommand(0x36), 'B', {0x04, 0x01, 0x44, 0x36, 0x4E, 0x17}},
        {"save demo 1", saveDemoCommand(1), 'S', {0x04, 0x01, 0x53, 0x31, 0x17}},
        {"save demo 3", saveDemoCommand(3), 'S', {0x04, 0x01, 0x53, 0x33, 0x17}},
        {"show demo 1 7", showDemoCommand(1, 7), 'D', {0x04, 0x01, 0x44, 0x31, 0x37, 0x17}},
        {"show demo 7 2", showDemoCommand(7, 2), 'D', {0x04, 0x01, 0x44, 0x37, 0x32, 0x17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The letter is checked apart from the bytes because the two can differ: the speed command
        // is charged to B, while its frame carries 44, the same byte as show demo.
        EXPECT_EQ(c.command.replyLetter, c.letter);
        EXPECT_EQ(c.command.bytes, c.bytes);
    }
}

// These three builders return plain bytes with no reply letter, and the printer switches lack the
// 04 01 ... 17 frame.
TEST(WriteOnlyCommands, AreTheReadBackFrameAndThePrinterSwitches) {
    EXPECT_EQ(readBackCommand(), (Bytes{0x04, 0x01, 0x54, 0x17}));
    EXPECT_EQ(printerOnBytes(), (Bytes{0x1B, 0x47}));
    EXPECT_EQ(printerOffBytes(), (Bytes{0x1B, 0x53}));
}

TEST(CodeTableOrDefault, KeepsOneToElevenAndMakesEverythingElseEleven) {
    for (int32_t n = 1; n <= 11; ++n) EXPECT_EQ(codeTableOrDefault(n), n);
    // 0 and 12 are the nearest values outside the range; the two extremes would expose arithmetic
    // done before the range check.
    for (int32_t n : {0, 12, -1, 100, INT32_MIN, INT32_MAX}) EXPECT_EQ(codeTableOrDefault(n), 11) << n;
}

TEST(SpeedCode, MapsTheSixDisplaySpeedsAndRecordsOthersAs9600) {
    const struct {
        int32_t requested;
        uint8_t code;
        int32_t recorded;
    } cases[] = {
        {9600, 0x31, 9600}, {4800, 0x32, 4800}, {2400, 0x33, 2400}, {1200, 0x34, 1200},
        {600, 0x35, 600},   {300, 0x36, 300},   {19200, 0x31, 9600}, {0, 0x31, 9600},
        {-9600, 0x31, 9600}, {115200, 0x31, 9600}, {301, 0x31, 9600},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a call that leaves the output untouched fails below. For 19200
        // the code is 0x31 and the recorded speed 9600, keeping the record in step with the code
        // sent.
        int32_t recorded = -1;
        EXPECT_EQ(speedCode(c.requested, recorded), c.code) << c.requested;
        EXPECT_EQ(recorded, c.recorded) << c.requested;
    }
}

}  // namespace
}  // namespace dislet::testing
