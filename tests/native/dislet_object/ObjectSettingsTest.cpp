// The two settings: loading and saving them in the host's profile, the
// settings page accessors, and the fields that InitComponent sets.
#include <gtest/gtest.h>

#include "ObjectRig.h"

namespace dislet::testing {
namespace {

// The third setup value, false, keeps the constructor from running initComponent, so the two
// recorded reads belong to this loadSettings call alone. 77 lies outside COM1..COM9 and still
// comes back unchanged.
TEST(ObjectSettings, LoadReadsBothKeysWithAnIntegerZeroDefault) {
    ObjectRig rig({0, 0, false});
    rig.host.profile.store("NumPort:0", 77);    // no range check on loading
    rig.host.profile.store("CodeTable:0", 0);
    ASSERT_TRUE(rig.object.loadSettings(rig.host.profile));
    EXPECT_EQ(rig.integer(Obj::kNumPort), 77);
    EXPECT_EQ(rig.integer(Obj::kCodeTable), 0);
    EXPECT_EQ(rig.object.getSetting(0), 77);
    EXPECT_EQ(rig.object.getSetting(1), 0);
    ASSERT_EQ(rig.host.profile.reads.size(), 2u);
    EXPECT_EQ(rig.host.profile.reads[0].key, "NumPort:0");
    EXPECT_EQ(rig.host.profile.reads[1].key, "CodeTable:0");
    for (const auto& r : rig.host.profile.reads) {
        EXPECT_EQ(r.defaultOnEntry.kind, Value::Kind::Integer) << r.key;
        EXPECT_EQ(r.defaultOnEntry.integer, 0) << r.key;
    }
    EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
}

TEST(ObjectSettings, LoadTakesValuesAsTheyAre) {
    // None of these pairs is corrected on loading: 0 is not turned into 11, and -3, 99 and -1 are
    // kept too. The mapping shows once Connect opens a port and sends a table.
    const struct {
        int32_t numPort, codeTable;
    } cases[] = {{4, 2}, {0, 11}, {-3, 99}, {9, -1}};
    for (const auto& c : cases) {
        ObjectRig rig({c.numPort, c.codeTable, false});
        ASSERT_TRUE(rig.object.loadSettings(rig.host.profile));
        EXPECT_EQ(rig.integer(Obj::kNumPort), c.numPort);
        EXPECT_EQ(rig.integer(Obj::kCodeTable), c.codeTable);
    }
}

// The constructor has already loaded 6 and 6, so the zeros show that a second load overwrites what
// the object held instead of keeping it when a key is missing.
TEST(ObjectSettings, KeysTheHostLeavesAtTheirDefaultLoadAsZero) {
    ObjectRig rig({6, 6, true});
    rig.host.profile.stored.clear();
    ASSERT_TRUE(rig.object.loadSettings(rig.host.profile));
    EXPECT_EQ(rig.integer(Obj::kNumPort), 0);
    EXPECT_EQ(rig.integer(Obj::kCodeTable), 0);
}

TEST(ObjectSettings, AFailedReadFailsTheLoad) {
    for (const char* key : {"NumPort:0", "CodeTable:0"}) {
        SCOPED_TRACE(key);
        ObjectRig rig({4, 2, false});
        // The key stays in the failing set, so the load inside initComponent fails too and returns
        // before onInit. With CodeTable:0 the first read has succeeded, and the load still counts
        // as failed.
        rig.host.profile.failingReads.insert(key);
        EXPECT_FALSE(rig.object.loadSettings(rig.host.profile));
        EXPECT_FALSE(rig.initComponent());
    }
}

TEST(ObjectSettings, SaveWritesBothKeysAsIntegers) {
    ObjectRig rig({3, 2});
    rig.connect();
    ASSERT_EQ(rig.call(Obj::kSetNumPort, {I(7)}), Answer::Ok);
    // An argument of 0 is recorded as table 11, which is why the save below writes 11 and not the
    // 0 passed in.
    ASSERT_EQ(rig.call(Obj::kSetCodeTable, {I(0)}), Answer::Ok);
    rig.forgetTraffic();
    rig.host.profile.writes.clear();

    rig.object.saveSettings(rig.host.profile);
    const auto& w = rig.host.profile.writes;
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].first, "NumPort:0");
    EXPECT_EQ(w[0].second.kind, Value::Kind::Integer);
    EXPECT_EQ(w[0].second.integer, 7);
    EXPECT_EQ(w[1].first, "CodeTable:0");
    EXPECT_EQ(w[1].second.kind, Value::Kind::Integer);
    EXPECT_EQ(w[1].second.integer, 11);
    // Saving neither talks to the display nor closes the port.
    EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
    EXPECT_EQ(rig.openPort(), 3);
    EXPECT_EQ(rig.integer(Obj::kEnabled), 1);
}

TEST(ObjectSettings, SaveWritesTheSecondKeyAlsoWhenTheFirstWriteFails) {
    ObjectRig rig({4, 2});
    // Refused writes are still recorded in the fake profile, so the size of 2 shows that
    // saveSettings goes on to the code table after the port number was refused.
    rig.host.profile.writesSucceed = false;
    rig.object.saveSettings(rig.host.profile);
    ASSERT_EQ(rig.host.profile.writes.size(), 2u);
    EXPECT_EQ(rig.host.profile.writes[1].first, "CodeTable:0");
}

TEST(ObjectSettings, SavedSettingsComeBackInTheNextObject) {
    ObjectRig first({3, 11});
    ASSERT_EQ(first.call(Obj::kSetNumPort, {I(8)}), Answer::Ok);
    // No Connect has run, so no display can confirm the table, yet 5 is recorded and saved:
    // recording does not depend on an exchange.
    ASSERT_EQ(first.call(Obj::kSetCodeTable, {I(5)}), Answer::Ok);
    first.object.saveSettings(first.host.profile);

    ObjectRig second({0, 0, false});
    second.host.profile.stored = first.host.profile.stored;
    ASSERT_TRUE(second.initComponent());
    EXPECT_EQ(second.integer(Obj::kNumPort), 8);
    EXPECT_EQ(second.integer(Obj::kCodeTable), 5);
}

TEST(ObjectSettings, BeforeInitComponentEveryFieldIsZeroOrEmpty) {
    ObjectRig rig({4, 2, false});
    const Snapshot s = rig.snapshot();
    // Snapshot is filled by position: port number, baud rate, code table, string, cursor, enabled,
    // error, error text, command letter, open port. The profile's 4 and 2 do not show because
    // nothing has read them yet.
    EXPECT_EQ(s, (Snapshot{0, 0, 0, "", 0, 0, 0, "", "", 0}));
    EXPECT_EQ(rig.object.ownerWindow(), nullptr);
}

TEST(ObjectSettings, InitComponentSetsTheFields) {
    ObjectRig rig({4, 2});
    // 4 and 2 come from the profile, 9600 and cursor position 1 from onInit. Opening the port and
    // starting the input poll are left to Connect, hence Enabled 0, no open port and no running
    // timer.
    EXPECT_EQ(rig.snapshot(), (Snapshot{4, 9600, 2, "", 1, 0, 0, "", "", 0}));
    EXPECT_EQ(rig.object.ownerWindow(), &rig.host.mainWindowTag);
    EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
    EXPECT_EQ(rig.system.pump().runningTimers(), 0u);
}

TEST(ObjectSettings, WithoutAProfileTheSettingsStayZero) {
    ObjectRig rig({4, 2, false});
    // The profile pointer is then null, so initComponent skips loadSettings and goes on: an absent
    // profile is no failure, unlike a failed read.
    rig.host.offersProfile = false;
    ASSERT_TRUE(rig.initComponent());
    EXPECT_TRUE(rig.host.profile.reads.empty());
    EXPECT_EQ(rig.snapshot(), (Snapshot{0, 9600, 0, "", 1, 0, 0, "", "", 0}));
    // Port 0 selects COM1; code table 0 goes out as 11.
    EXPECT_EQ(rig.call(Obj::kConnect), Answer::Ok);
    EXPECT_EQ(rig.openPort(), 1);
    EXPECT_EQ(rig.system.ports().line(1).framesToDevice(),
              (std::vector<Bytes>{{0x04, 0x01, 0x49, 0x3A, 0x4E, 0x17}, {0x04, 0x01, 0x43, 0x31, 0x58, 0x17}}));
    // Connect replaced the loaded 0 with the table it sent: 0 becomes 11, whose parameter byte is
    // 0x30 + 11 - 1 = 0x3A.
    EXPECT_EQ(rig.integer(Obj::kCodeTable), 11);
}

// The fields are first moved away from their initial values, by a changed baud rate, a cursor
// move, received text and a refused Clear, so that the second initComponent has something to
// reset. Enabled falls back to 0 although no Disconnect was called.
TEST(ObjectSettings, ASecondInitComponentStartsTheFieldsAfresh) {
    ObjectRig rig({3, 11});
    rig.connect();
    ASSERT_EQ(rig.call(Obj::kSetBaudRate, {I(4800)}), Answer::Ok);
    ASSERT_EQ(rig.call(Obj::kSetCursor, {I(9)}), Answer::Ok);
    rig.display.sendUnsolicited(bytesOf("xyz"));
    // Unsolicited bytes reach String through the poll's timer, which ticks while messages are
    // processed; this wait lets the poll collect them before Clear runs.
    rig.pump(60);
    rig.display.replies().once('C', sim::DisplayReply::nak());
    ASSERT_EQ(rig.call(Obj::kClear, {I(1), I(2)}), Answer::Ok);
    ASSERT_EQ(rig.text(Obj::kString), "xyz");
    ASSERT_EQ(rig.integer(Obj::kCodeError), 4);

    rig.host.profile.store("NumPort:0", 6);
    rig.host.profile.store("CodeTable:0", 3);
    ASSERT_TRUE(rig.initComponent());
    const Snapshot s = rig.snapshot();
    EXPECT_EQ(s.numPort, 6);
    EXPECT_EQ(s.baudRate, 9600);
    EXPECT_EQ(s.codeTable, 3);
    EXPECT_EQ(s.string, "");
    EXPECT_EQ(s.posCursor, 1);
    EXPECT_EQ(s.enabled, 0);
    EXPECT_EQ(s.lastError, 0);
    EXPECT_EQ(s.errorDescription, "");
    EXPECT_EQ(rig.status().lastCommandLetter, "C");   // the letter is never emptied again
}

// NumPort as loaded selects the port: 2..9 as they are, anything else COM1.
TEST(ObjectSettings, TheLoadedPortNumberSelectsThePort) {
    const struct {
        int32_t numPort;
        int com;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {9, 9}, {10, 1}, {-3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numPort);
        ObjectRig rig({c.numPort, 11});
        EXPECT_EQ(rig.call(Obj::kConnect), Answer::Ok);
        EXPECT_EQ(rig.openPort(), c.com);
        EXPECT_EQ(rig.integer(Obj::kNumPort), c.numPort);   // left as loaded
    }
}

// Slot 0: the port number, stored without a range check, pointing the port
// at COMn for 2..9 and COM1 otherwise; no bytes.
TEST(ObjectSettings, PortNumberAccessor) {
    const struct {
        int32_t value;
        int com;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}, {9, 9}, {10, 1}, {12, 1}, {-4, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ObjectRig rig({3, 11});
        rig.object.setSetting(0, c.value);
        EXPECT_EQ(rig.object.getSetting(0), c.value);
        EXPECT_EQ(rig.integer(Obj::kNumPort), c.value);
        EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
        // This must come last: it disconnects and connects, and Connect writes two frames that
        // would spoil the check for no bytes.
        EXPECT_EQ(rig.portThatConnectOpens(), c.com);
    }
}

TEST(ObjectSettings, PortNumberAccessorWhileConnectedKeepsTheOpenPort) {
    ObjectRig rig({3, 11});
    rig.connect();
    rig.object.setSetting(0, 6);
    EXPECT_EQ(rig.integer(Obj::kNumPort), 6);
    EXPECT_EQ(rig.openPort(), 3);
    EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
}

// Slot 1: the code table as SetCodeTable, exchange included, without the reset.
TEST(ObjectSettings, CodeTableAccessorExchangesWhileConnected) {
    const struct {
        int32_t value;
        uint8_t parameter;
        int32_t recorded;
    } cases[] = {{1, 0x30, 1}, {5, 0x34, 5}, {11, 0x3A, 11}, {0, 0x3A, 11}, {12, 0x3A, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The rig starts at table 2, which is no row's expected result, so a table left unchanged
        // fails each row. The byte sent is 0x30 + table - 1: table 5 gives 0x34, while 0 and 12
        // count as 11 and give 0x3A.
        ObjectRig rig({3, 2});
        rig.connect();
        rig.object.setSetting(1, c.value);
        EXPECT_EQ(rig.writes(), (std::vector<Bytes>{{0x04, 0x01, 0x49, c.parameter, 0x4E, 0x17}}));
        EXPECT_EQ(rig.object.getSetting(1), c.recorded);
        EXPECT_EQ(rig.integer(Obj::kCodeTable), c.recorded);
        EXPECT_EQ(rig.display.codeTable(), c.recorded);
    }
}

// Error 5 with the cursor text is set up first, by a refused SetCursor. An acknowledged table
// exchange then clears the code and leaves the text, a refusal sets 3 with its own text, and a
// different byte changes neither. A reset before the exchange would have emptied the text in the
// first and third rows.
TEST(ObjectSettings, CodeTableAccessorDoesNotResetTheError) {
    const std::string cursorText = cp1251("Ошибка установки курсора");
    const struct {
        const char* name;
        sim::DisplayReply reply;
        int32_t code;
        std::string text;
    } cases[] = {
        {"ack keeps the text", sim::DisplayReply::ack(), 0, cursorText},
        {"nak", sim::DisplayReply::nak(), 3, cp1251("Ошибка изменения кодовой таблицы")},
        {"other byte keeps both", sim::DisplayReply::byteReply(0x41), 5, cursorText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRig rig;
        rig.connect();
        rig.display.replies().once('P', sim::DisplayReply::nak());
        ASSERT_EQ(rig.call(Obj::kSetCursor, {I(4)}), Answer::Ok);
        ASSERT_EQ(rig.integer(Obj::kCodeError), 5);
        rig.display.replies().once('I', c.reply);
        rig.object.setSetting(1, 4);
        EXPECT_EQ(rig.integer(Obj::kCodeError), c.code);
        EXPECT_EQ(rig.text(Obj::kErrorDescription), c.text);
    }
}

TEST(ObjectSettings, CodeTableAccessorWhileClosedRecordsTheTableAndCodeOne) {
    ObjectRig rig({3, 2});
    rig.object.setSetting(1, 0);
    EXPECT_EQ(rig.integer(Obj::kCodeTable), 11);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 1);
    EXPECT_EQ(rig.text(Obj::kErrorDescription), connectionErrorText());
    EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
}

TEST(ObjectSettings, APortNumberFromThePageWhileConnectedCountsAtTheNextOpen) {
    ObjectRig rig({2, 11});
    rig.connect();
    ASSERT_EQ(rig.openPort(), 2);
    rig.object.setSetting(0, 3);
    EXPECT_EQ(rig.openPort(), 2);
    EXPECT_EQ(rig.integer(Obj::kNumPort), 3);
    // The log of COM3 was emptied by connect() and nothing has been sent there since, so the two
    // frames counted below come from this reconnect.
    EXPECT_EQ(rig.portThatConnectOpens(), 3);
    // Reconnecting sends the code table and the clear to the new display.
    EXPECT_EQ(rig.system.ports().line(3).framesToDevice().size(), 2u);
}

}  // namespace
}  // namespace dislet::testing
