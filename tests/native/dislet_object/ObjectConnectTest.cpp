// Connect and Disconnect: what opening the display sends, what its two
// replies leave in the error properties, and ports that cannot be opened.
#include <gtest/gtest.h>

#include <functional>

#include "ObjectRig.h"

namespace dislet::testing {
namespace {

// Checks how opening and closing the port shows up both on the line and in the object's
// properties. A test builds an ObjectRig, calls methods as the host would, and compares the
// properties with what the simulated port and display recorded. Connect is expected to write a
// code table selection and then a clear; each reply can change CodeError and ErrorDescription, so
// their final state depends on both. Failure tests spoil the port before the call and then look
// for unwanted side effects. Disconnect must undo what Connect set up: the open port, the poll
// timer and Enabled.
const Bytes kClearAll = {0x04, 0x01, 0x43, 0x31, 0x58, 0x17};

TEST(ObjectConnect, SelectsTheCodeTableThenClearsTheWholeDisplay) {
    // The parameter byte is the table number plus 0x2F: 1 gives 0x30, 10 gives 0x39, 11 gives
    // 0x3A. The values 0, 12 and -7 lie outside 1 to 11 and fall back to 11, in the frame and in
    // the CodeTable property alike.
    const struct {
        int32_t profileTable;
        uint8_t parameter;
        int32_t codeTable;   // after Connect
    } cases[] = {
        {1, 0x30, 1}, {2, 0x31, 2}, {10, 0x39, 10}, {11, 0x3A, 11}, {0, 0x3A, 11}, {12, 0x3A, 11}, {-7, 0x3A, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("CodeTable " + std::to_string(c.profileTable));
        ObjectRig rig({3, c.profileTable});
        // The comparison of writes is exact, so the record has to start empty just before Connect.
        rig.forgetTraffic();
        ASSERT_EQ(rig.call(Obj::kConnect), Answer::Ok);
        EXPECT_EQ(rig.writes(), (std::vector<Bytes>{{0x04, 0x01, 0x49, c.parameter, 0x4E, 0x17}, kClearAll}));
        EXPECT_EQ(rig.integer(Obj::kCodeTable), c.codeTable);
        // Asking the display as well shows that it acted on the frame, not just that the bytes
        // matched.
        EXPECT_EQ(rig.display.codeTable(), c.codeTable);
        EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
        EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
        EXPECT_EQ(rig.text(Obj::kErrorDescription), "");
        EXPECT_EQ(rig.status().lastCommandLetter, "C");
        EXPECT_EQ(rig.openPort(), 3);
        // Must stay fatal, because the next lines index both commands.
        ASSERT_EQ(rig.display.commands().size(), 2u);
        EXPECT_TRUE(rig.display.commands()[0].carriedOut);
        EXPECT_TRUE(rig.display.commands()[1].carriedOut);
    }
}

TEST(ObjectConnect, OpensTheLineAt9600WithDtrAndRts) {
    ObjectRig rig;
    ASSERT_EQ(rig.call(Obj::kConnect), Answer::Ok);
    const platform::LineSettings s = rig.line.lineSettings();
    EXPECT_EQ(s.baud, 9600u);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.parity, platform::Parity::None);
    EXPECT_EQ(s.stopBits, platform::StopBits::One);
    EXPECT_TRUE(rig.line.dtr());
    EXPECT_TRUE(rig.line.rts());
    EXPECT_EQ(rig.system.pump().runningTimers(), 1u);   // the input poll
}

TEST(ObjectConnect, PutsTheCursorAtOneWhateverItWas) {
    ObjectRig rig;
    ASSERT_EQ(rig.call(Obj::kSetCursor, {I(17)}), Answer::Ok);   // port closed: no reply, but counted
    ASSERT_EQ(rig.integer(Obj::kPosCursor), 17);
    ASSERT_EQ(rig.call(Obj::kConnect), Answer::Ok);
    EXPECT_EQ(rig.integer(Obj::kPosCursor), 1);
}

// Both replies go through the reply rules in order: the clear's reply comes last.
TEST(ObjectConnect, TheTwoRepliesDecideTheErrorInOrder) {
    const std::string tableText = cp1251("Ошибка изменения кодовой таблицы");
    const std::string clearText = cp1251("Ошибка очистки экрана");
    // Silence and a zero byte set code 1 with the connection text, a nak sets the code and text of
    // its own command (3 for the table, 4 for the clear), an ack resets only the code, and another
    // byte changes nothing. So "nak, ack" goes from 3 to 0 but keeps the table's text, while "nak,
    // other byte" stays at 3.
    const struct {
        const char* name;
        sim::DisplayReply table, clear;
        int32_t code;
        std::string text;
    } cases[] = {
        {"ack, ack", sim::DisplayReply::ack(), sim::DisplayReply::ack(), 0, ""},
        {"nak, ack", sim::DisplayReply::nak(), sim::DisplayReply::ack(), 0, tableText},
        {"ack, nak", sim::DisplayReply::ack(), sim::DisplayReply::nak(), 4, clearText},
        {"nak, nak", sim::DisplayReply::nak(), sim::DisplayReply::nak(), 4, clearText},
        {"silence, ack", sim::DisplayReply::silence(), sim::DisplayReply::ack(), 0, connectionErrorText()},
        {"nak, silence", sim::DisplayReply::nak(), sim::DisplayReply::silence(), 1, connectionErrorText()},
        {"ack, zero byte", sim::DisplayReply::ack(), sim::DisplayReply::byteReply(0x00), 1, connectionErrorText()},
        {"nak, other byte", sim::DisplayReply::nak(), sim::DisplayReply::byteReply(0x41), 3, tableText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRig rig;
        rig.display.replies().always('I', c.table);
        rig.display.replies().always('C', c.clear);
        // A refused or unanswered command still answers Ok; False is kept for a port that did not
        // open.
        EXPECT_EQ(rig.call(Obj::kConnect), Answer::Ok);
        EXPECT_EQ(rig.integer(Obj::kCodeError), c.code);
        EXPECT_EQ(rig.text(Obj::kErrorDescription), c.text);
        EXPECT_EQ(rig.writes().size(), 2u);
        // Same result in every row: Enabled and the cursor position follow from the port being
        // open, not from the replies.
        EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
        EXPECT_EQ(rig.integer(Obj::kPosCursor), 1);
    }
}

TEST(ObjectConnect, ASecondConnectSendsNothingAndAnswersOk) {
    ObjectRig rig;
    rig.display.replies().always('C', sim::DisplayReply::nak());
    ASSERT_EQ(rig.call(Obj::kConnect), Answer::Ok);
    ASSERT_EQ(rig.integer(Obj::kCodeError), 4);
    // Moves the cursor away from 1, where an opening would put it, so that the 9 below proves the
    // opening sequence was not repeated.
    ASSERT_EQ(rig.call(Obj::kSetCursor, {I(9)}), Answer::Ok);
    // If the clear were sent again, this refusal would bring code 4 back.
    rig.display.replies().always('C', sim::DisplayReply::nak());
    rig.forgetTraffic();

    EXPECT_EQ(rig.call(Obj::kConnect), Answer::Ok);
    EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
    EXPECT_EQ(rig.line.opens(), 1u);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);         // from the reset
    EXPECT_EQ(rig.text(Obj::kErrorDescription), "");
    EXPECT_EQ(rig.integer(Obj::kPosCursor), 9);         // not opened again: nothing else happens
    EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
}

// A port that is in use, unavailable or absent.
TEST(ObjectConnect, APortThatCannotBeOpenedAnswersFalseWithCodeOne) {
    const struct {
        const char* name;
        std::function<void(ObjectRig&)> spoil;
    } causes[] = {
        {"unavailable", [](ObjectRig& r) { r.line.setAvailable(false); }},
        {"absent", [](ObjectRig& r) { r.system.ports().remove(3); }},
        {"held by another program", [](ObjectRig& r) {
             // The port object is stored in the rig so that it outlives this lambda and still
             // holds port 3 when Connect runs.
             r.otherProgram = r.system.ports().createPort();
             ASSERT_TRUE(r.otherProgram->open(3, platform::LineSettings{}));
         }},
    };
    for (const auto& c : causes) {
        // Both starting values are needed: with one alone, a Connect that forced Enabled to that
        // value would pass unnoticed.
        for (const int32_t enabledBefore : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + ", Enabled " + std::to_string(enabledBefore));
            auto rig = std::make_unique<ObjectRig>();
            rig->setProperty(Obj::kEnabled, I(enabledBefore));
            c.spoil(*rig);
            rig->forgetTraffic();
            // Null in the "absent" case, where the port has been removed, hence the checks here
            // and after the call.
            sim::SimulatedLine* com3 = rig->system.ports().find(3);
            // When another program holds the port, the line has been opened before, so the count
            // is compared with its earlier value and not with 0.
            const uint64_t opensBefore = com3 ? com3->opens() : 0;

            EXPECT_EQ(rig->call(Obj::kConnect), Answer::False);
            EXPECT_EQ(rig->integer(Obj::kCodeError), 1);
            EXPECT_EQ(rig->text(Obj::kErrorDescription), connectionErrorText());
            EXPECT_EQ(rig->integer(Obj::kEnabled), enabledBefore);   // keeps its value
            EXPECT_EQ(rig->integer(Obj::kPosCursor), 1);
            EXPECT_EQ(rig->display.received(), Bytes{});
            EXPECT_EQ(rig->system.pump().runningTimers(), 0u);
            if (sim::SimulatedLine* l = rig->system.ports().find(3)) {
                EXPECT_EQ(l->opens(), opensBefore);
            }
            EXPECT_EQ(rig->status().lastCommandLetter, "");          // no command was tried
            rig.reset();
        }
    }
}

// A failed Connect must leave nothing behind that blocks the next one: the retry runs the whole
// opening sequence and resets the error code.
TEST(ObjectConnect, WorksOnceThePortIsFreeAgain) {
    ObjectRig rig;
    rig.line.setAvailable(false);
    ASSERT_EQ(rig.call(Obj::kConnect), Answer::False);
    rig.line.setAvailable(true);
    EXPECT_EQ(rig.call(Obj::kConnect), Answer::Ok);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
    EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
    EXPECT_EQ(rig.writes().size(), 2u);
}

TEST(ObjectConnect, BeforeInitComponentNothingOpens) {
    ObjectRig rig({3, 11, false});
    EXPECT_EQ(rig.call(Obj::kConnect), Answer::False);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 1);
    EXPECT_EQ(rig.text(Obj::kErrorDescription), connectionErrorText());
    // 0 means no port is open, although the profile settings name port 3.
    EXPECT_EQ(rig.openPort(), 0);
    EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
}

TEST(ObjectDisconnect, ClosesThePortAndClearsEnabled) {
    ObjectRig rig;
    rig.connect();
    ASSERT_EQ(rig.system.pump().runningTimers(), 1u);
    EXPECT_EQ(rig.call(Obj::kDisconnect), Answer::Ok);
    EXPECT_EQ(rig.openPort(), 0);
    EXPECT_EQ(rig.integer(Obj::kEnabled), 0);
    EXPECT_EQ(rig.system.pump().runningTimers(), 0u);
    // Relies on connect() leaving no opening frames in the record; what is checked is that
    // Disconnect itself sends nothing.
    EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});

    // Closed: write-only methods send nothing and say so, exchanges find no reply.
    EXPECT_EQ(rig.call(Obj::kPrinterOn), Answer::Ok);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 1);
    EXPECT_EQ(rig.call(Obj::kSetCursor, {I(4)}), Answer::Ok);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 1);
    EXPECT_EQ(rig.display.received(), Bytes{});

    // Connect opens it again with the whole opening sequence.
    EXPECT_EQ(rig.call(Obj::kConnect), Answer::Ok);
    EXPECT_EQ(rig.writes().size(), 2u);
    EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
}

TEST(ObjectDisconnect, AlsoWhenNotOpen) {
    ObjectRig rig;
    // Enabled is set by hand while the port is closed, to show that Disconnect clears it without
    // having anything to close and reports no error.
    rig.setProperty(Obj::kEnabled, I(1));
    EXPECT_EQ(rig.call(Obj::kDisconnect), Answer::Ok);
    EXPECT_EQ(rig.integer(Obj::kEnabled), 0);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
    EXPECT_EQ(rig.openPort(), 0);
}

}  // namespace
}  // namespace dislet::testing
