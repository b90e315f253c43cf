// What the display sends back: GetString's read-back, and text or replies
// that arrive between calls through the 50 ms poll.
#include <gtest/gtest.h>

#include <functional>

#include "ObjectRig.h"

namespace dislet::testing {
namespace {

// Drives the two ways by which display output reaches the object. GetString sends a request and
// collects the characters inside the call, replacing String. Bytes that arrive on their own wait
// until the rig pumps messages; the poll then appends text to String and applies reply bytes to
// the error properties. Time is simulated, so waits can be measured closely, and a test has to
// pump before it can see anything that came between calls.
TEST(ObjectGetString, ReadsTheScreenIntoString) {
    ObjectRig rig;
    rig.connect();
    ASSERT_EQ(rig.call(Obj::kAddString, {T(cp1251("Привет"))}), Answer::Ok);
    rig.forgetTraffic();
    EXPECT_EQ(rig.call(Obj::kGetString), Answer::Ok);
    EXPECT_EQ(rig.writes(), (std::vector<Bytes>{{0x04, 0x01, 0x54, 0x17}}));
    // The read-back covers 40 positions: 6 letters and 34 spaces.
    EXPECT_EQ(rig.text(Obj::kString), cp1251("Привет") + std::string(34, ' '));
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
    EXPECT_EQ(rig.status().lastCommandLetter, "C");   // Connect's clear, not the read-back
    EXPECT_EQ(rig.integer(Obj::kPosCursor), 7);
}

TEST(ObjectGetString, ReplacesWhatStringHeld) {
    ObjectRig rig;
    rig.connect();
    rig.setProperty(Obj::kString, T("old"));
    // The literal is split because B and C are hex digits and would otherwise be taken into the \x
    // escapes. It fills 7 of the 40 positions; 0x15, 0x06 and # are dropped, which leaves ABCD and
    // the 33 spaces of the untouched rest.
    rig.display.loadScreen("A\x15" "B\x06" "C#D");
    ASSERT_EQ(rig.call(Obj::kGetString), Answer::Ok);
    // Replies and filtered bytes among the text are dropped, not interpreted.
    EXPECT_EQ(rig.text(Obj::kString), "ABCD" + std::string(33, ' '));
    // Inside a read-back 0x15 is no refusal, unlike the same byte arriving between calls.
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
    EXPECT_EQ(rig.text(Obj::kErrorDescription), "");
}

TEST(ObjectGetString, AShortAnswerCostsTheMissingTimeOuts) {
    ObjectRig rig;
    rig.connect();
    rig.display.loadScreen("twenty characters...");
    rig.display.setReadBackLimit(20);
    const uint64_t waited = rig.elapsedMs([&] { ASSERT_EQ(rig.call(Obj::kGetString), Answer::Ok); });
    EXPECT_EQ(rig.text(Obj::kString), "twenty characters...");
    // Each of the 20 missing characters costs its own 200 ms time-out, so the call takes 4000 ms,
    // with less than 100 ms on top.
    EXPECT_GE(waited, 20u * 200u);
    EXPECT_LT(waited, 20u * 200u + 100u);
}

TEST(ObjectGetString, ASilentDisplayGivesNothingAfterFortyTimeOuts) {
    ObjectRig rig;
    rig.connect();
    rig.setProperty(Obj::kString, T("old"));
    rig.display.replies().always('T', sim::DisplayReply::silence());
    const uint64_t waited = rig.elapsedMs([&] { ASSERT_EQ(rig.call(Obj::kGetString), Answer::Ok); });
    EXPECT_EQ(rig.text(Obj::kString), "");
    EXPECT_GE(waited, 40u * 200u);
    EXPECT_LT(waited, 40u * 200u + 100u);
    // A display that sends nothing back is not reported as an error here; the empty String is the
    // only sign.
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
}

TEST(ObjectGetString, WhileClosedEmptiesStringAtOnce) {
    ObjectRig rig;
    rig.setProperty(Obj::kString, T("old"));
    const uint64_t waited = rig.elapsedMs([&] { EXPECT_EQ(rig.call(Obj::kGetString), Answer::Ok); });
    // With the port closed there is no reply to wait for, so not even one time-out may pass.
    EXPECT_EQ(waited, 0u);
    EXPECT_EQ(rig.text(Obj::kString), "");
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
    EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
}

TEST(ObjectInput, UnsolicitedTextReachesStringWhenMessagesArePumped) {
    ObjectRig rig;
    rig.connect();
    // String must hold the 1251 letters, 0xD0 and 0xF0, so incoming bytes are converted and not
    // copied.
    rig.display.sendUnsolicited({0x90, 0xE0});
    rig.system.clock().advanceBy(200);   // arrived, but no tick processed
    EXPECT_EQ(rig.text(Obj::kString), "");
    rig.pump(50);
    EXPECT_EQ(rig.text(Obj::kString), cp1251("Рр"));

    // A call in between does not empty it; more text is appended.
    ASSERT_EQ(rig.call(Obj::kPrinterOn), Answer::Ok);
    // The # is filtered out here as well, so only "ok" is appended.
    rig.display.sendUnsolicited(bytesOf("#ok"));
    // Longer than the 50 ms poll period, so at least one tick falls within it.
    rig.pump(60);
    EXPECT_EQ(rig.text(Obj::kString), cp1251("Рр") + "ok");
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
}

TEST(ObjectInput, NothingArrivesAfterDisconnect) {
    ObjectRig rig;
    rig.connect();
    ASSERT_EQ(rig.call(Obj::kDisconnect), Answer::Ok);
    rig.display.sendUnsolicited(bytesOf("late"));
    rig.pump(200);
    EXPECT_EQ(rig.text(Obj::kString), "");
}

// A refusal between calls is charged to the last framed command, also when
// write-only calls came after it; the next procedure call clears it.
TEST(ObjectInput, ANakBetweenCallsReachesTheErrorProperties) {
    // Method -1 makes no further call, which leaves the clear sent by Connect as the last framed
    // command, hence code 4.
    const struct {
        const char* name;
        long method;
        std::vector<Param> args;
        int32_t code;
        const char* text;
    } cases[] = {
        {"after Connect", -1, {}, 4, "Ошибка очистки экрана"},
        {"after SetBaudRate", Obj::kSetBaudRate, {I(300)}, 2, "Ошибка изменения скорости"},
        {"after SetCodeTable", Obj::kSetCodeTable, {I(1)}, 3, "Ошибка изменения кодовой таблицы"},
        {"after Clear", Obj::kClear, {I(1), I(9)}, 4, "Ошибка очистки экрана"},
        {"after SetCursor", Obj::kSetCursor, {I(3)}, 5, "Ошибка установки курсора"},
        {"after SaveDemo", Obj::kSaveDemo, {I(2)}, 6, "Ошибка сохранения демо"},
        {"after ShowDemo", Obj::kShowDemo, {I(2), I(3)}, 7, "Ошибка показа демо"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRig rig;
        rig.connect();
        if (c.method >= 0) {
            FakeArgs args(c.args);
            ASSERT_EQ(rig.object.callProcedure(c.method, args), Answer::Ok);
        }
        // Neither AddString nor GetString may become the command that is blamed: after SetCursor
        // the refusal must still give code 5.
        ASSERT_EQ(rig.call(Obj::kAddString, {T("x")}), Answer::Ok);
        ASSERT_EQ(rig.call(Obj::kGetString), Answer::Ok);
        rig.display.sendUnsolicited({0x15});
        rig.pump(60);
        EXPECT_EQ(rig.integer(Obj::kCodeError), c.code);
        EXPECT_EQ(rig.text(Obj::kErrorDescription), cp1251(c.text));

        ASSERT_EQ(rig.call(Obj::kPrinterOff), Answer::Ok);
        EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
        EXPECT_EQ(rig.text(Obj::kErrorDescription), "");
    }
}

TEST(ObjectInput, ALateRefusalArrivesWithTheNextTicks) {
    ObjectRig rig;
    rig.connect();
    // The call gives up after 200 ms with code 1. Pumping 150 ms more passes the 300 ms mark, and
    // the poll then replaces code 1 with SetCursor's own code 5.
    rig.display.replies().once('P', sim::DisplayReply::nak().after(300));
    ASSERT_EQ(rig.call(Obj::kSetCursor, {I(8)}), Answer::Ok);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 1);   // nothing within 200 ms
    EXPECT_EQ(rig.integer(Obj::kPosCursor), 8);
    rig.pump(150);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 5);
    EXPECT_EQ(rig.text(Obj::kErrorDescription), cp1251("Ошибка установки курсора"));
    EXPECT_EQ(rig.text(Obj::kString), "");
}

TEST(ObjectInput, AnAckBetweenCallsClearsTheCodeAndKeepsTheText) {
    ObjectRig rig;
    rig.connect();
    rig.display.replies().once('S', sim::DisplayReply::nak());
    ASSERT_EQ(rig.call(Obj::kSaveDemo, {I(1)}), Answer::Ok);
    ASSERT_EQ(rig.integer(Obj::kCodeError), 6);
    // One burst mixes a reply and text: 0x06 takes the code from 6 to 0, and only the k goes on to
    // String.
    rig.display.sendUnsolicited({0x06, 'k'});
    rig.pump(60);
    EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
    EXPECT_EQ(rig.text(Obj::kErrorDescription), cp1251("Ошибка сохранения демо"));
    EXPECT_EQ(rig.text(Obj::kString), "k");
}

// A chattering display: String keeps the newest 64 KiB of what arrived, the
// oldest text goes.
TEST(ObjectInput, StringKeepsTheNewestTextUpToItsLimit) {
    ObjectRig rig;
    rig.connect();
    std::string sent;
    // With a limit of 65536 the loop ends after 141 blocks and 70813 characters, so the oldest
    // 5277 must be gone.
    for (int block = 0; sent.size() < Obj::kStringLimit + 5000; ++block) {
        // The letters repeat every 26 blocks; the appended block number keeps blocks distinct, so
        // a tail cut at the wrong place cannot compare equal.
        std::string text(500, static_cast<char>('A' + block % 26));
        text += std::to_string(block);
        sent += text;
        rig.display.sendUnsolicited(bytesOf(text));
        // At 9600 baud and 10 bits per character, a block of 503 characters needs about 524 ms;
        // the rest leaves time for the poll to fetch it.
        rig.pump(700);
        // Bounded between calls too, as the text arrives.
        ASSERT_LE(rig.status().text.size(), Obj::kStringLimit) << "block " << block;
        // An occasional procedure call resets the error properties but must leave the collected
        // text alone.
        if (block % 20 == 0) {
            ASSERT_EQ(rig.call(Obj::kPrinterOff), Answer::Ok);
        }
    }
    const std::string kept = rig.text(Obj::kString);
    ASSERT_EQ(kept.size(), Obj::kStringLimit);
    EXPECT_EQ(kept, sent.substr(sent.size() - Obj::kStringLimit));

    // Text up to the limit stays whole; a longer text written to the
    // property reads back as its newest part.
    const std::string exact(Obj::kStringLimit, 'x');
    rig.setProperty(Obj::kString, T(exact));
    EXPECT_EQ(rig.text(Obj::kString), exact);
    // Three characters over the limit, so exactly "old" is cut from the front.
    rig.setProperty(Obj::kString, T("old" + exact));
    EXPECT_EQ(rig.text(Obj::kString), exact);
}

}  // namespace
}  // namespace dislet::testing
