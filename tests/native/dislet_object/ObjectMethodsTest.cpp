// The script methods against the simulated display: the bytes each one
// sends, what it does to the properties, and arguments outside their range.
#include <gtest/gtest.h>

#include "ObjectRig.h"

namespace dislet::testing {
namespace {

// Repeats a to z, so that a string cut at the wrong end or length compares unequal. letters(45)
// ends in s: index 44 leaves 18 modulo 26.
std::string letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

// One row of a table: the call, the cursor set before it and what must follow. frames holds one
// entry per write, so an empty list demands that nothing was sent.
struct Case {
    const char* name;
    long method;
    std::vector<Param> args;
    int32_t cursorBefore;
    std::vector<Bytes> frames;
    int32_t cursorAfter;
};

// Runs a case on a connected object; returns the snapshots before and after.
std::pair<Snapshot, Snapshot> runConnected(ObjectRig& rig, const Case& c) {
    // Goes through the property, which takes any number, so a row can start from -5 or from the
    // largest 32-bit value, places that SetCursor would not accept.
    rig.setProperty(Obj::kPosCursor, I(c.cursorBefore));
    // Has to stand between connect and the call, or the code table and clear frames of Connect
    // would count as the method's own.
    rig.forgetTraffic();
    const Snapshot before = rig.snapshot();
    FakeArgs args(c.args);
    EXPECT_EQ(rig.object.callProcedure(c.method, args), Answer::Ok);
    EXPECT_EQ(rig.writes(), c.frames);
    EXPECT_EQ(rig.integer(Obj::kPosCursor), c.cursorAfter);
    // Both snapshots go back uncompared, so that the caller can write the allowed changes into the
    // first and demand equality for the rest.
    return {before, rig.snapshot()};
}

// Write-only methods: the bytes, the cursor, and nothing else changes (also
// not the letter that a late refusal is charged to).
TEST(ObjectMethods, WriteOnlyMethodsSendTheirBytes) {
    // 45 characters exceed the 40 positions, yet AddString sends them all and the cursor wraps: 1
    // + 45 = 46, modulo 41 = 5. PutString, by contrast, sends at most the first 40 and leaves the
    // cursor alone.
    const std::string s45 = letters(45);
    const std::string s50 = letters(50);
    // The expected cursors follow one rule: add the number of characters sent, take the remainder
    // by 41 and turn 0 into 1. From 38, three characters give 41, remainder 0, so 1; from 39 they
    // give 42, also 1. The remainder keeps a negative sign, so -5 + 1 stays -4. The largest 32-bit
    // value plus 2 is worked out in 64 bits, since the sum would overflow int32_t; its remainder
    // is 40.
    const Case cases[] = {
        {"AddString trims trailing blanks", Obj::kAddString, {T("Hello   ")}, 1, {bytesOf("Hello")}, 6},
        {"AddString trims controls", Obj::kAddString, {T("ab\t\r\n \x01")}, 1, {bytesOf("ab")}, 3},
        {"AddString keeps leading blanks", Obj::kAddString, {T("  x")}, 4, {bytesOf("  x")}, 7},
        {"AddString in Cyrillic", Obj::kAddString, {T(cp1251("Привет"))}, 1,
         {{0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2}}, 7},
        {"AddString of 45 characters", Obj::kAddString, {T(s45)}, 1, {bytesOf(s45)}, 5},
        {"AddString ending at 40", Obj::kAddString, {T("abc")}, 37, {bytesOf("abc")}, 40},
        {"AddString reaching 41", Obj::kAddString, {T("abc")}, 38, {bytesOf("abc")}, 1},
        {"AddString passing 41", Obj::kAddString, {T("abc")}, 39, {bytesOf("abc")}, 1},
        {"AddString of one at 40", Obj::kAddString, {T("a")}, 40, {bytesOf("a")}, 1},
        // A cursor written through the property table may be anything.
        {"AddString after a negative cursor", Obj::kAddString, {T("a")}, -5, {bytesOf("a")}, -4},
        {"AddString from -3 to 0", Obj::kAddString, {T("abc")}, -3, {bytesOf("abc")}, 1},
        {"AddString after a large cursor", Obj::kAddString, {T("ab")}, 2147483647, {bytesOf("ab")},
         static_cast<int32_t>((2147483647LL + 2) % 41)},
        {"AddString of blanks only", Obj::kAddString, {T("   ")}, 9, {}, 9},
        {"AddString of nothing", Obj::kAddString, {T("")}, 9, {}, 9},
        {"PutString of 50 characters", Obj::kPutString, {T(s50)}, 7, {bytesOf(s50.substr(0, 40))}, 7},
        {"PutString of 40 characters", Obj::kPutString, {T(s45.substr(0, 40))}, 7, {bytesOf(s45.substr(0, 40))}, 7},
        {"PutString is not trimmed", Obj::kPutString, {T("  a  ")}, 7, {bytesOf("  a  ")}, 7},
        {"PutString of blanks", Obj::kPutString, {T("   ")}, 7, {bytesOf("   ")}, 7},
        {"PutString of nothing", Obj::kPutString, {T("")}, 7, {}, 7},
        {"PutString Ёлка", Obj::kPutString, {T(cp1251("Ёлка"))}, 2, {{0x85, 0xAB, 0xAA, 0xA0}}, 2},
        {"AddChar 41 at 40", Obj::kAddChar, {T("41")}, 40, {{0x41}}, 1},
        {"AddChar 7", Obj::kAddChar, {T("7")}, 3, {{0x07}}, 4},
        {"AddChar G1", Obj::kAddChar, {T("G1")}, 3, {{0x01}}, 4},
        {"AddChar ff", Obj::kAddChar, {T("ff")}, 3, {{0xFF}}, 4},
        {"AddChar C0 is sent unconverted", Obj::kAddChar, {T("C0")}, 3, {{0xC0}}, 4},
        {"AddChar trims trailing blanks", Obj::kAddChar, {T("0A  ")}, 3, {{0x0A}}, 4},
        {"AddChar with a leading blank", Obj::kAddChar, {T(" 7")}, 3, {{0x07}}, 4},
        {"AddChar of three characters", Obj::kAddChar, {T("123")}, 3, {}, 3},
        {"AddChar of nothing", Obj::kAddChar, {T("")}, 3, {}, 3},
        {"AddChar of blanks", Obj::kAddChar, {T("   ")}, 3, {}, 3},
        {"PrinterOn", Obj::kPrinterOn, {}, 5, {{0x1B, 0x47}}, 5},
        {"PrinterOff", Obj::kPrinterOff, {}, 5, {{0x1B, 0x53}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRig rig;
        rig.connect();
        auto [before, after] = runConnected(rig, c);
        // The cursor is the one change allowed. With it written in, any other field that moved,
        // the last command letter included, fails the comparison.
        before.posCursor = c.cursorAfter;
        EXPECT_EQ(after, before);
    }
}

TEST(ObjectMethods, PrinterSwitchesReachThePrinter) {
    ObjectRig rig;
    rig.connect();
    ASSERT_EQ(rig.call(Obj::kPrinterOn), Answer::Ok);
    // No reply is awaited for these bytes, so simulated time has to pass before the display's
    // printer state can be read.
    rig.pump(20);
    EXPECT_TRUE(rig.display.printerOn());
    ASSERT_EQ(rig.call(Obj::kPrinterOff), Answer::Ok);
    rig.pump(20);
    EXPECT_FALSE(rig.display.printerOn());
}

TEST(ObjectMethods, TextLandsOnTheScreenAtTheCursor) {
    ObjectRig rig;
    rig.connect();
    ASSERT_EQ(rig.call(Obj::kSetCursor, {I(3)}), Answer::Ok);
    // The trailing blank is trimmed, so two characters move the cursor from 3 to 5; an untrimmed
    // one would push the next byte to position 6.
    ASSERT_EQ(rig.call(Obj::kAddString, {T(cp1251("Да "))}), Answer::Ok);
    // The text holds the byte in hexadecimal: 21 is an exclamation mark. As the table above shows,
    // 7 alone gives 07, G1 gives 01 because G counts as zero, and three characters send nothing.
    ASSERT_EQ(rig.call(Obj::kAddChar, {T("21")}), Answer::Ok);
    rig.pump(20);
    // Positions 1 and 2 are still blank from the clear at Connect, 84 A0 is "Да" in code page 866,
    // and position 6 has not been written yet.
    EXPECT_EQ(rig.display.screenBytes().substr(0, 6), std::string("  \x84\xA0!", 5) + " ");
    EXPECT_EQ(rig.integer(Obj::kPosCursor), 6);
    EXPECT_EQ(rig.display.cursor(), 6);
}

// Framed methods with in-range arguments: the frame, the cursor, the letter.
TEST(ObjectMethods, ExchangedMethodsSendTheirFrames) {
    // Each parameter is one byte, 30 hex plus the number: 5 goes out as 35, 10 as 3A and 40 as 58.
    // Clear leaves the cursor at its first argument and SetCursor at its only one, while the demo
    // methods keep the 9 set before.
    const struct {
        Case c;
        const char* letter;
    } cases[] = {
        {{"Clear(5, 3)", Obj::kClear, {I(5), I(3)}, 9, {{0x04, 0x01, 0x43, 0x35, 0x33, 0x17}}, 5}, "C"},
        {{"Clear(1, 40)", Obj::kClear, {I(1), I(40)}, 9, {{0x04, 0x01, 0x43, 0x31, 0x58, 0x17}}, 1}, "C"},
        {{"Clear(40, 40)", Obj::kClear, {I(40), I(40)}, 9, {{0x04, 0x01, 0x43, 0x58, 0x58, 0x17}}, 40}, "C"},
        {{"SetCursor(1)", Obj::kSetCursor, {I(1)}, 9, {{0x04, 0x01, 0x50, 0x31, 0x17}}, 1}, "P"},
        {{"SetCursor(40)", Obj::kSetCursor, {I(40)}, 9, {{0x04, 0x01, 0x50, 0x58, 0x17}}, 40}, "P"},
        {{"SetCursor(10)", Obj::kSetCursor, {I(10)}, 9, {{0x04, 0x01, 0x50, 0x3A, 0x17}}, 10}, "P"},
        {{"SaveDemo(1)", Obj::kSaveDemo, {I(1)}, 9, {{0x04, 0x01, 0x53, 0x31, 0x17}}, 9}, "S"},
        {{"SaveDemo(3)", Obj::kSaveDemo, {I(3)}, 9, {{0x04, 0x01, 0x53, 0x33, 0x17}}, 9}, "S"},
        {{"ShowDemo(1, 1)", Obj::kShowDemo, {I(1), I(1)}, 9, {{0x04, 0x01, 0x44, 0x31, 0x31, 0x17}}, 9}, "D"},
        {{"ShowDemo(3, 5)", Obj::kShowDemo, {I(3), I(5)}, 9, {{0x04, 0x01, 0x44, 0x33, 0x35, 0x17}}, 9}, "D"},
        {{"ShowDemo(7, 7)", Obj::kShowDemo, {I(7), I(7)}, 9, {{0x04, 0x01, 0x44, 0x37, 0x37, 0x17}}, 9}, "D"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c.name);
        ObjectRig rig;
        rig.connect();
        auto [before, after] = runConnected(rig, k.c);
        EXPECT_EQ(after.lastError, 0);
        EXPECT_EQ(after.lastCommandLetter, k.letter);
        // back() on an empty list is undefined, so the test has to stop here if no command
        // arrived.
        ASSERT_FALSE(rig.display.commands().empty());
        EXPECT_TRUE(rig.display.commands().back().carriedOut);
        before.posCursor = k.c.cursorAfter;
        // An exchange also records its letter, so two fields may differ here where write-only
        // methods are allowed one.
        before.lastCommandLetter = k.letter;
        EXPECT_EQ(after, before);
    }
}

TEST(ObjectMethods, SetBaudRateRecordsTheSpeedAndKeepsTheComputerAt9600) {
    // Codes 31 to 36 run from 9600 down to 300. A request that is not exactly one of these six
    // speeds is not rounded to the nearest: 4801 is sent and recorded as 9600.
    const struct {
        int32_t requested;
        uint8_t code;
        int32_t recorded;
    } cases[] = {
        {9600, 0x31, 9600}, {4800, 0x32, 4800}, {2400, 0x33, 2400}, {1200, 0x34, 1200}, {600, 0x35, 600},
        {300, 0x36, 300},   {19200, 0x31, 9600}, {0, 0x31, 9600},   {-300, 0x31, 9600}, {4801, 0x31, 9600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        ObjectRig rig;
        rig.connect();
        // No case records 1234, so reading 9600 afterwards proves that the call wrote it.
        rig.setProperty(Obj::kBaudRate, I(1234));
        EXPECT_EQ(rig.call(Obj::kSetBaudRate, {I(c.requested)}), Answer::Ok);
        EXPECT_EQ(rig.writes(), (std::vector<Bytes>{{0x04, 0x01, 0x44, c.code, 0x4E, 0x17}}));
        EXPECT_EQ(rig.integer(Obj::kBaudRate), c.recorded);
        EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
        // The recorded letter is B although the frame carries 44, the letter D, which ShowDemo
        // sends as well. Keeping them apart lets a refusal be charged to the speed, error 2, and
        // not to the demo, error 7.
        EXPECT_EQ(rig.status().lastCommandLetter, "B");
        EXPECT_EQ(rig.display.displaySpeed(), static_cast<uint32_t>(c.recorded));
        EXPECT_EQ(rig.line.lineSettings().baud, 9600u);   // the computer's side never changes speed
        EXPECT_EQ(rig.integer(Obj::kPosCursor), 1);
    }
}

TEST(ObjectMethods, SetCodeTableReplacesANumberOutsideOneToElevenByEleven) {
    // The parameter is 30 hex plus the table number less one: table 4 gives 33 and table 11 gives
    // 3A. The replacement is both sent and recorded, so the property and the display agree.
    const struct {
        int32_t requested;
        uint8_t parameter;
        int32_t recorded;
    } cases[] = {
        {1, 0x30, 1}, {4, 0x33, 4}, {10, 0x39, 10}, {11, 0x3A, 11}, {0, 0x3A, 11}, {12, 0x3A, 11}, {-1, 0x3A, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        ObjectRig rig({3, 2});
        rig.connect();
        EXPECT_EQ(rig.call(Obj::kSetCodeTable, {I(c.requested)}), Answer::Ok);
        EXPECT_EQ(rig.writes(), (std::vector<Bytes>{{0x04, 0x01, 0x49, c.parameter, 0x4E, 0x17}}));
        EXPECT_EQ(rig.integer(Obj::kCodeTable), c.recorded);
        EXPECT_EQ(rig.display.codeTable(), c.recorded);
        EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
        EXPECT_EQ(rig.status().lastCommandLetter, "I");
    }
}

// Each refusal is charged to its own command.
TEST(ObjectMethods, RefusalsGiveTheCommandsOwnError) {
    const struct {
        const char* name;
        char displayLetter;
        long method;
        std::vector<Param> args;
        int32_t code;
        const char* text;
    } cases[] = {
        {"SetBaudRate", 'B', Obj::kSetBaudRate, {I(2400)}, 2, "Ошибка изменения скорости"},
        {"SetCodeTable", 'I', Obj::kSetCodeTable, {I(3)}, 3, "Ошибка изменения кодовой таблицы"},
        {"Clear", 'C', Obj::kClear, {I(2), I(8)}, 4, "Ошибка очистки экрана"},
        {"SetCursor", 'P', Obj::kSetCursor, {I(8)}, 5, "Ошибка установки курсора"},
        {"SaveDemo", 'S', Obj::kSaveDemo, {I(2)}, 6, "Ошибка сохранения демо"},
        {"ShowDemo", 'D', Obj::kShowDemo, {I(2), I(6)}, 7, "Ошибка показа демо"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRig rig;
        rig.connect();
        rig.display.replies().once(c.displayLetter, sim::DisplayReply::nak());
        FakeArgs args(c.args);
        // A refusal is not a failed call: the host still gets Ok and learns of the refusal from
        // the error properties.
        EXPECT_EQ(rig.object.callProcedure(c.method, args), Answer::Ok);
        EXPECT_EQ(rig.integer(Obj::kCodeError), c.code);
        EXPECT_EQ(rig.text(Obj::kErrorDescription), cp1251(c.text));
        EXPECT_EQ(rig.writes().size(), 1u);
    }
}

// The cursor follows Clear and SetCursor whatever the display answered.
TEST(ObjectMethods, TheCursorMovesAlsoWhenTheExchangeFails) {
    // Code -1 stands for the error of the call itself, taken from nakCode below, since each
    // command has its own code for a refusal. Silence gives 1 for both calls, and so does an
    // acknowledgement after 250 ms, which comes too late to count.
    const struct {
        const char* name;
        sim::DisplayReply reply;
        int32_t code;
    } replies[] = {
        {"refused", sim::DisplayReply::nak(), -1},
        {"silent", sim::DisplayReply::silence(), 1},
        {"late", sim::DisplayReply::ack().after(250), 1},
    };
    const struct {
        long method;
        std::vector<Param> args;
        int32_t cursor;
        int32_t nakCode;
    } calls[] = {
        {Obj::kClear, {I(12), I(20)}, 12, 4},
        {Obj::kSetCursor, {I(33)}, 33, 5},
    };
    for (const auto& r : replies) {
        for (const auto& k : calls) {
            SCOPED_TRACE(std::string(r.name) + ", method " + std::to_string(k.method));
            ObjectRig rig;
            rig.connect();
            // The star covers every command letter, so it is set only after connect, whose own
            // exchanges need their normal answers.
            rig.display.replies().always('*', r.reply);
            FakeArgs args(k.args);
            EXPECT_EQ(rig.object.callProcedure(k.method, args), Answer::Ok);
            EXPECT_EQ(rig.integer(Obj::kPosCursor), k.cursor);
            EXPECT_EQ(rig.integer(Obj::kCodeError), r.code < 0 ? k.nakCode : r.code);
        }
    }
}

// Out of range: nothing is sent and no property changes.
TEST(ObjectMethods, ArgumentsOutsideTheirRangeDoNothing) {
    // Positions run from 1 to 40, SaveDemo from 1 to 3 and both arguments of ShowDemo from 1 to 7.
    // An argument left out reads as 0 or as empty text, so Clear(5) acts as Clear(5, 0) and
    // SetCursor() as SetCursor(0).
    const struct {
        const char* name;
        long method;
        std::vector<Param> args;
    } cases[] = {
        {"Clear(0, 40)", Obj::kClear, {I(0), I(40)}},
        {"Clear(1, 41)", Obj::kClear, {I(1), I(41)}},
        {"Clear(41, 1)", Obj::kClear, {I(41), I(1)}},
        {"Clear(5, 0)", Obj::kClear, {I(5), I(0)}},
        {"Clear(-1, 3)", Obj::kClear, {I(-1), I(3)}},
        {"Clear(5) without its second", Obj::kClear, {I(5)}},
        {"SetCursor(0)", Obj::kSetCursor, {I(0)}},
        {"SetCursor(41)", Obj::kSetCursor, {I(41)}},
        {"SetCursor()", Obj::kSetCursor, {}},
        {"SaveDemo(0)", Obj::kSaveDemo, {I(0)}},
        {"SaveDemo(4)", Obj::kSaveDemo, {I(4)}},
        {"ShowDemo(8, 1)", Obj::kShowDemo, {I(8), I(1)}},
        {"ShowDemo(1, 8)", Obj::kShowDemo, {I(1), I(8)}},
        {"ShowDemo(0, 1)", Obj::kShowDemo, {I(0), I(1)}},
        {"ShowDemo(1, 0)", Obj::kShowDemo, {I(1), I(0)}},
        {"AddString()", Obj::kAddString, {}},
        {"PutString()", Obj::kPutString, {}},
        {"AddChar()", Obj::kAddChar, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRig rig;
        rig.connect();
        // No row names position 7, so a cursor moved by an argument out of range would show in the
        // snapshot.
        rig.setProperty(Obj::kPosCursor, I(7));
        const Snapshot before = rig.snapshot();
        FakeArgs args(c.args);
        EXPECT_EQ(rig.object.callProcedure(c.method, args), Answer::Ok);
        EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
        EXPECT_EQ(rig.snapshot(), before);
    }
}

TEST(ObjectMethods, SetNumPortPointsThePortForTheNextConnect) {
    // 1 to 9 are recorded and opened as given. The other numbers leave the property at 5 but point
    // the next Connect at COM1, so 12 gives numPort 5 and com 1.
    const struct {
        int32_t requested;
        int32_t numPort;   // from 5
        int com;
    } cases[] = {
        {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {9, 9, 9}, {0, 5, 1}, {10, 5, 1}, {12, 5, 1}, {-1, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        ObjectRig rig({5, 11});
        rig.forgetTraffic();
        const Snapshot before = rig.snapshot();
        EXPECT_EQ(rig.call(Obj::kSetNumPort, {I(c.requested)}), Answer::Ok);
        EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
        Snapshot expected = before;
        expected.numPort = c.numPort;
        EXPECT_EQ(rig.snapshot(), expected);
        EXPECT_EQ(rig.portThatConnectOpens(), c.com);
        // Read once more after the port was opened: using COM1 must not write 1 into the property.
        EXPECT_EQ(rig.integer(Obj::kNumPort), c.numPort);
    }
}

// The open port keeps its COM port while it is open; the next Connect opens
// the port the number chose, as if it had been set while closed (12: COM1).
TEST(ObjectMethods, SetNumPortWhileConnectedCountsAtTheNextOpen) {
    const struct {
        int32_t requested;
        int32_t numPort;
        int com;
    } cases[] = {{3, 3, 3}, {12, 5, 1}, {5, 5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        ObjectRig rig({5, 11});
        rig.connect();
        ASSERT_EQ(rig.openPort(), 5);
        EXPECT_EQ(rig.call(Obj::kSetNumPort, {I(c.requested)}), Answer::Ok);
        EXPECT_EQ(rig.integer(Obj::kNumPort), c.numPort);
        EXPECT_EQ(rig.openPort(), 5);
        // Serves as a probe: it writes two bytes and awaits no reply, and the line they turn up on
        // tells which port is in use.
        ASSERT_EQ(rig.call(Obj::kPrinterOn), Answer::Ok);
        EXPECT_EQ(rig.system.ports().line(5).framesToDevice(), (std::vector<Bytes>{{0x1B, 0x47}}));
        EXPECT_EQ(rig.writes(), std::vector<Bytes>{});
        EXPECT_EQ(rig.portThatConnectOpens(), c.com);
        EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
        ASSERT_EQ(rig.call(Obj::kDisconnect), Answer::Ok);
        // A valid number replaces the earlier choice, also the COM1 that 12 had left, so the next
        // Connect opens COM3.
        ASSERT_EQ(rig.call(Obj::kSetNumPort, {I(3)}), Answer::Ok);
        EXPECT_EQ(rig.portThatConnectOpens(), 3);
    }
}

// Closed: nothing is sent, write-only methods and exchanges alike record
// code 1 at once, and the cursor still follows.
TEST(ObjectMethods, WhileClosed) {
    const struct {
        const char* name;
        long method;
        std::vector<Param> args;
        int32_t code;
        int32_t cursorAfter;   // from 38
    } cases[] = {
        {"AddString", Obj::kAddString, {T("Hello  ")}, 1, 2},
        {"PutString", Obj::kPutString, {T("Hello")}, 1, 38},
        {"AddChar", Obj::kAddChar, {T("41")}, 1, 39},
        {"PrinterOn", Obj::kPrinterOn, {}, 1, 38},
        {"PrinterOff", Obj::kPrinterOff, {}, 1, 38},
        {"AddString of blanks", Obj::kAddString, {T("   ")}, 0, 38},   // nothing to write, nothing recorded
        {"PutString empty", Obj::kPutString, {T("")}, 0, 38},
        {"AddChar of three", Obj::kAddChar, {T("414")}, 0, 38},
        {"Clear", Obj::kClear, {I(3), I(4)}, 1, 3},
        {"SetCursor", Obj::kSetCursor, {I(20)}, 1, 20},
        {"SaveDemo", Obj::kSaveDemo, {I(1)}, 1, 38},
        {"ShowDemo", Obj::kShowDemo, {I(1), I(2)}, 1, 38},
        {"SetBaudRate", Obj::kSetBaudRate, {I(4800)}, 1, 38},
        {"SetCodeTable", Obj::kSetCodeTable, {I(6)}, 1, 38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRig rig;
        // 38 is close enough to the end for the wrap to show: "Hello" adds 5, and 43 modulo 41 is
        // 2, while a single AddChar gives 39.
        rig.setProperty(Obj::kPosCursor, I(38));
        FakeArgs args(c.args);
        // Simulated time must not move: with no port open there is no reply to wait for, so error
        // 1 is recorded without a timeout.
        const uint64_t waited = rig.elapsedMs([&] { EXPECT_EQ(rig.object.callProcedure(c.method, args), Answer::Ok); });
        EXPECT_EQ(waited, 0u);
        EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
        EXPECT_EQ(rig.integer(Obj::kCodeError), c.code);
        EXPECT_EQ(rig.text(Obj::kErrorDescription), c.code ? connectionErrorText() : "");
        EXPECT_EQ(rig.integer(Obj::kPosCursor), c.cursorAfter);
        EXPECT_EQ(rig.integer(Obj::kEnabled), 0);
    }
}

TEST(ObjectMethods, SpeedAndTableAreRecordedAlsoWhileClosed) {
    ObjectRig rig;
    ASSERT_EQ(rig.call(Obj::kSetBaudRate, {I(1200)}), Answer::Ok);
    // 0 is replaced by 11 before it is recorded, whether or not a display is there to receive it.
    // The failed exchange does not undo the new value, nor the speed set before.
    ASSERT_EQ(rig.call(Obj::kSetCodeTable, {I(0)}), Answer::Ok);
    EXPECT_EQ(rig.integer(Obj::kBaudRate), 1200);
    EXPECT_EQ(rig.integer(Obj::kCodeTable), 11);
    // The letter names the last command attempted, although neither of the two was sent.
    EXPECT_EQ(rig.status().lastCommandLetter, "I");
}

}  // namespace
}  // namespace dislet::testing
