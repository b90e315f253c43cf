// The display object's exchange log: opened when the object is made and
// again at each Connect, the host's calls framing the display's exchanges
// with their arguments and the error after them, the settings page's
// writes; and a log that is off, on, cannot be opened or cannot be written
// leaves the same bytes on the wire and the same answers to the host.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ObjectRig.h"
#include "tests/native/support/ExchangeLogLines.h"

namespace dislet::testing {
namespace {

using Lines = std::vector<std::string>;
using logtest::logLines;

// An object whose log is switched on after it was made: it starts at Connect.
struct LoggedObject {
    ObjectRig rig;
    // Must stay declared after rig: members are built in declaration order, and this one refers to
    // a log inside rig.system.
    sim::MemoryLog& memory;

    // Asking the system for the log by name is what switches it on. The object inside rig has been
    // built by then, so its own look at construction finds no log and the next one comes at
    // Connect.
    LoggedObject() : memory(rig.system.exchangeLog("dislet")) {}

    // Connects (the log opens there) and forgets the lines so far.
    void connect() {
        rig.connect();
        // Drops the lines Connect wrote itself, so that a test can compare its own calls from the
        // first line on. Only the text goes; the log stays open.
        memory.current.clear();
    }
    Lines lines() const { return logLines(memory.current); }
};

TEST(ObjectLog, IsReadWhenTheObjectIsMadeAndAgainAtConnect) {
    {
        SCOPED_TRACE("on before the object is made");
        sim::VirtualSystem system;
        // The request comes before the constructor here, the reverse of the order in LoggedObject,
        // so the log is on without any Connect.
        system.exchangeLog("dislet");
        Obj object(system);
        EXPECT_TRUE(object.exchangeLog()->on());
    }
    LoggedObject o;
    EXPECT_FALSE(o.rig.object.exchangeLog()->on()) << "switched on after the object was made";
    // An object that looked for its log at every call would write call lines here; the empty text
    // shows that it does not.
    o.rig.call(Obj::kSetCursor, {I(5)});
    EXPECT_EQ(o.memory.current, "");
    // The log starts within this Connect: its exchanges come first, its call
    // lines after them (the call began with the log off).
    o.rig.call(Obj::kConnect);
    // Parameter bytes are offsets from 30 hex: table 11 goes out as index 10, giving 3A, and clear
    // 1..40 as 31 and 58, since 40 is 28 hex.
    EXPECT_EQ(o.lines(), (Lines{
                             "! port COM3 opened, 9600 8N1",
                             "> 04 01 49 3A 4E 17 | code table 11 Russia",
                             "< 06 | ACK",
                             "> 04 01 43 31 58 17 | clear 1..40",
                             "< 06 | ACK",
                             "= Соединить/Connect() (the log started during the call)",
                             "= Соединить/Connect -> error 0",
                         }));
    const logtest::LogText first = logtest::readLog(o.memory.current);
    ASSERT_EQ(first.headers.size(), 1u);
    EXPECT_EQ(first.headers[0].settings, "COM3, 9600 baud, code table 11");
    EXPECT_EQ(first.headers[0].driver, "dislet, file version unknown");
    // The log is already on when this round begins, so each call's opening line precedes its
    // exchanges and the remark about a late start is gone.
    o.memory.current.clear();
    o.rig.call(Obj::kDisconnect);
    o.rig.call(Obj::kConnect);
    EXPECT_EQ(o.lines(), (Lines{
                             "= Разъединить/Disconnect()",
                             "! port COM3 closed",
                             "= Разъединить/Disconnect -> error 0",
                             "= Соединить/Connect()",
                             "! port COM3 opened, 9600 8N1",
                             "> 04 01 49 3A 4E 17 | code table 11 Russia",
                             "< 06 | ACK",
                             "> 04 01 43 31 58 17 | clear 1..40",
                             "< 06 | ACK",
                             "= Соединить/Connect -> error 0",
                         }));
}

TEST(ObjectLog, CallLinesFrameTheExchangesWithTheArgumentsAndTheErrorAfter) {
    LoggedObject o;
    o.connect();
    // Only the P command is refused, so SetCursor(5) ends with error 5, while the Clear after it
    // is acknowledged and brings the error back to 0.
    o.rig.display.replies().always('P', sim::DisplayReply::nak());
    // The call line keeps the three trailing blanks as the host passed them; the wire line shows
    // six bytes, trimmed and converted from 1251 to 866.
    o.rig.call(Obj::kAddString, {T(cp1251("Привет   "))});
    o.rig.call(Obj::kSetCursor, {I(5)});
    o.rig.call(Obj::kClear, {I(5), I(3)});
    // Position 5 in the wire line comes from Clear(5, 3), which leaves the cursor at its first
    // argument.
    o.rig.call(Obj::kAddChar, {T("41")});
    o.rig.call(Obj::kSetCursor, {I(41)});   // out of range: nothing sent
    o.rig.call(Obj::kSetBaudRate, {I(19200)});
    EXPECT_EQ(o.lines(), (Lines{
                             "= ДобавитьСтроку/AddString(\"Привет   \")",
                             "> 8F E0 A8 A2 A5 E2 | text \"Привет\" at position 1",
                             "= ДобавитьСтроку/AddString -> error 0",
                             "= УстановитьКурсор/SetCursor(\"5\")",
                             "> 04 01 50 35 17 | cursor 5",
                             "< 15 | NAK (command P) -> error 5: Ошибка установки курсора",
                             "= УстановитьКурсор/SetCursor -> error 5: Ошибка установки курсора",
                             "= Очистить/Clear(\"5\", \"3\")",
                             "> 04 01 43 35 33 17 | clear 5..3",
                             "< 06 | ACK",
                             "= Очистить/Clear -> error 0",
                             "= ДобавитьСимвол/AddChar(\"41\")",
                             "> 41 | raw byte 41 at position 5",
                             "= ДобавитьСимвол/AddChar -> error 0",
                             "= УстановитьКурсор/SetCursor(\"41\")",
                             "= УстановитьКурсор/SetCursor -> error 0",
                             "= УстановитьСкорость/SetBaudRate(\"19200\")",
                             "> 04 01 44 31 4E 17 | display speed 9600",
                             "< 06 | ACK",
                             "= УстановитьСкорость/SetBaudRate -> error 0",
                         }));
}

TEST(ObjectLog, AFailedConnectAndTheSettingsPageHaveTheirLines) {
    LoggedObject o;
    o.rig.call(Obj::kConnect);   // opens the log
    o.rig.call(Obj::kDisconnect);
    // Happens only after one good Connect, so the log is already on and the refused Connect gets
    // both of its call lines.
    o.rig.line.setAvailable(false);
    o.memory.current.clear();
    o.rig.call(Obj::kConnect);
    // Index 1 is the code table, 0 the port number. Table 0 is replaced by 11, and since a table
    // has to go to the display, the closed port gives error 1; a port number needs no exchange and
    // leaves one line without an error.
    o.rig.object.setSetting(1, 0);   // the page's code table while closed
    o.rig.object.setSetting(0, 5);
    EXPECT_EQ(o.lines(), (Lines{
                             "= Соединить/Connect()",
                             "! port COM3 could not be opened",
                             "= Соединить/Connect -> (refused) error 1: Ошибка соединения",
                             "= settings page: code table 0",
                             "! port closed: code table 11 Russia not sent, no reply -> error 1: Ошибка соединения",
                             "= settings page: code table 11 -> error 1: Ошибка соединения",
                             "= settings page: port number 5",
                         }));
}

TEST(ObjectLog, UnsolicitedInputBetweenCallsAndTheReadBackAreLogged) {
    LoggedObject o;
    o.connect();
    o.rig.call(Obj::kSetCursor, {I(5)});
    // 90 E0 is text in code page 866 and 15 is a NAK. No command is waiting, so the NAK is charged
    // to the last one sent, P, although that SetCursor had been acknowledged.
    o.rig.display.sendUnsolicited({0x90, 0xE0, 0x15});
    o.rig.pump(100);
    const Lines lines = o.lines();
    // SetCursor gives four lines: call, frame, ACK and result. The fifth must be the input, and
    // the test stops here if it is missing because lines[4] would then be out of bounds.
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[4],
              "< 90 E0 15 | unsolicited 3 bytes: NAK (command P) -> error 5: Ошибка установки курсора, text \"Рр\" "
              "appended");
    EXPECT_EQ(o.rig.integer(Obj::kCodeError), 5);
    EXPECT_EQ(o.rig.text(Obj::kString), cp1251("Рр"));
}

// One session of calls, input between them and settings page writes; each
// step's answer and the object's state after it.
struct Session {
    std::vector<Answer> answers;
    std::vector<Snapshot> states;
    sim::Bytes received;           // every byte the display got
    // Kept beside received because a driver that split or joined its writes would still deliver
    // the same bytes in total.
    std::vector<Bytes> writes;     // the driver's writes, one by one
    std::string screen;
    std::string log;               // what the log file holds at the end
};

// prepare runs after the object is made but before Connect, when the log is next looked for;
// midway runs once, after the first string. The rig is local, so whatever is compared later is
// copied into the Session.
Session runSession(const std::function<void(ObjectRig&)>& prepare, const std::function<void(ObjectRig&)>& midway = {}) {
    ObjectRig rig;
    prepare(rig);
    Session s;
    const auto step = [&](Answer a) {
        s.answers.push_back(a);
        s.states.push_back(rig.snapshot());
    };
    rig.display.replies().always('P', sim::DisplayReply::nak());
    step(rig.call(Obj::kConnect));
    step(rig.call(Obj::kAddString, {T(cp1251("Привет   "))}));
    if (midway) midway(rig);
    step(rig.call(Obj::kSetCursor, {I(5)}));
    step(rig.call(Obj::kClear, {I(5), I(3)}));
    step(rig.call(Obj::kPutString, {T(cp1251("Касса 1"))}));
    step(rig.call(Obj::kAddChar, {T("41")}));
    step(rig.call(Obj::kGetString));
    // Mixes text, a NAK and a zero byte ahead of 41, so that input which a zero-terminated string
    // would cut short is compared too.
    rig.display.sendUnsolicited({0x90, 0xE0, 0x15, 0x23, 0x00, 0x41});
    rig.pump(100);
    // No host call took place, so Ok only fills the answer slot and the step is there for its
    // snapshot.
    step(Answer::Ok);
    step(rig.call(Obj::kSetCodeTable, {I(0)}));
    step(rig.call(Obj::kSetBaudRate, {I(19200)}));
    step(rig.call(Obj::kPrinterOn));
    step(rig.call(Obj::kPrinterOff));
    rig.object.setSetting(1, 3);
    step(Answer::Ok);
    step(rig.call(Obj::kDisconnect));
    step(rig.call(Obj::kAddString, {T("X")}));
    step(rig.call(Obj::kConnect));
    s.received = rig.display.received();
    s.writes = rig.writes();
    s.screen = rig.display.screenUtf8();
    // Asking for the log also switches it on. In the run with the log off this comes after the
    // last step, too late to affect any of them.
    s.log = rig.system.exchangeLog("dislet").current;
    return s;
}

TEST(ObjectLog, OffOnUnopenableOrUnwritableTheDriverDoesTheSame) {
    const Session off = runSession([](ObjectRig&) {});
    // Two sessions that sent nothing would compare equal, so the baseline must have written
    // something.
    ASSERT_FALSE(off.writes.empty());
    EXPECT_EQ(off.log, "");
    const struct {
        const char* name;
        std::function<void(ObjectRig&)> prepare;
        std::function<void(ObjectRig&)> midway;
        bool logged;   // something reached the file
    } variants[] = {
        {"on", [](ObjectRig& r) { r.system.exchangeLog("dislet"); }, {}, true},
        {"folder missing", [](ObjectRig& r) { r.system.exchangeLog("dislet").failOpen = true; }, {}, false},
        {"disk full", [](ObjectRig& r) { r.system.exchangeLog("dislet").failWrite = true; }, {}, false},
        {"disk full midway", [](ObjectRig& r) { r.system.exchangeLog("dislet"); },
         [](ObjectRig& r) { r.system.exchangeLog("dislet").failWrite = true; }, true},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        const Session s = runSession(v.prepare, v.midway);
        EXPECT_EQ(s.answers, off.answers);
        EXPECT_EQ(s.states, off.states);
        EXPECT_EQ(s.received, off.received);
        EXPECT_EQ(s.writes, off.writes);
        EXPECT_EQ(s.screen, off.screen);
        // Shows that the variant took effect: a failure midway keeps what was logged before it,
        // while a log that fails from the start stays empty.
        EXPECT_EQ(!s.log.empty(), v.logged);
    }
}

}  // namespace
}  // namespace dislet::testing
