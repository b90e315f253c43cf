// The rules every call follows: the error reset at the start of each
// procedure, unknown indices, the property and method tables, property
// writes, and parameters that do not convert.
#include <gtest/gtest.h>

#include "ObjectRig.h"

namespace dislet::testing {
namespace {

// A connected object whose last call left code 5 and its text.
void leaveACursorError(ObjectRig& rig) {
    rig.connect();
    // The refusal applies to one cursor frame only; later commands get the display's usual reply.
    rig.display.replies().once('P', sim::DisplayReply::nak());
    // The call still answers Ok. A refusal by the display shows in the error properties, not in
    // the answer.
    ASSERT_EQ(rig.call(Obj::kSetCursor, {I(2)}), Answer::Ok);
    // These assertions return from this helper only. The calling test goes on after a failure
    // here, although the test is marked as failed.
    ASSERT_EQ(rig.integer(Obj::kCodeError), 5);
    ASSERT_EQ(rig.text(Obj::kErrorDescription), cp1251("Ошибка установки курсора"));
    // Drops the cursor frame from the records, so that a later check of the writes sees only what
    // the tested call sent.
    rig.forgetTraffic();
}

// Every procedure with arguments that succeed, with arguments out of range,
// and every index outside the table clears the previous error first.
TEST(ObjectCallRules, EveryProcedureResetsTheErrorFirst) {
    // The expected answer separates the two groups: a known method answers Ok even when its
    // argument is out of range, as with cursor position 41 of 40, while an unknown index answers
    // False.
    const struct {
        const char* name;
        long method;
        std::vector<Param> args;
        Answer answer;
    } cases[] = {
        {"Connect when connected", Obj::kConnect, {}, Answer::Ok},
        {"Disconnect", Obj::kDisconnect, {}, Answer::Ok},
        {"SetNumPort", Obj::kSetNumPort, {I(4)}, Answer::Ok},
        {"SetBaudRate", Obj::kSetBaudRate, {I(4800)}, Answer::Ok},
        {"SetCodeTable", Obj::kSetCodeTable, {I(7)}, Answer::Ok},
        {"AddString", Obj::kAddString, {T("abc")}, Answer::Ok},
        {"PutString", Obj::kPutString, {T("abc")}, Answer::Ok},
        {"AddChar", Obj::kAddChar, {T("41")}, Answer::Ok},
        {"Clear", Obj::kClear, {I(1), I(2)}, Answer::Ok},
        {"SetCursor", Obj::kSetCursor, {I(3)}, Answer::Ok},
        {"SaveDemo", Obj::kSaveDemo, {I(1)}, Answer::Ok},
        {"ShowDemo", Obj::kShowDemo, {I(1), I(1)}, Answer::Ok},
        {"PrinterOn", Obj::kPrinterOn, {}, Answer::Ok},
        {"PrinterOff", Obj::kPrinterOff, {}, Answer::Ok},
        {"GetString", Obj::kGetString, {}, Answer::Ok},
        {"SetCursor out of range", Obj::kSetCursor, {I(41)}, Answer::Ok},
        {"AddString of blanks", Obj::kAddString, {T("  ")}, Answer::Ok},
        {"index 15", 15, {}, Answer::False},
        {"index 99", 99, {}, Answer::False},
        {"index -1", -1, {}, Answer::False},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, because calls such as Disconnect and SetNumPort change the
        // state the next case would start from.
        ObjectRig rig;
        leaveACursorError(rig);
        FakeArgs args(c.args);
        // The error is cleared whatever the answer, so even a call answered with False has this
        // effect.
        EXPECT_EQ(rig.object.callProcedure(c.method, args), c.answer);
        EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
        EXPECT_EQ(rig.text(Obj::kErrorDescription), "");   // an ACK alone would have kept the text
    }
}

TEST(ObjectCallRules, AnUnknownIndexDoesNothingElse) {
    // 15 is the first index after the table of 15 methods; the others lie further out on both
    // sides.
    for (const long index : {15L, 16L, 99L, -1L, -100L}) {
        SCOPED_TRACE(index);
        ObjectRig rig;
        leaveACursorError(rig);
        Snapshot expected = rig.snapshot();
        // The expected state is the one from before with only the two error fields cleared, so a
        // change to anything else makes the comparison fail.
        expected.lastError = 0;
        expected.errorDescription.clear();
        // Arguments are passed although no method exists for them, to show that they are not acted
        // upon.
        EXPECT_EQ(rig.call(index, {I(1), I(1)}), Answer::False);
        EXPECT_EQ(rig.snapshot(), expected);
        EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
    }
}

TEST(ObjectCallRules, NoMethodHasAReturnValue) {
    ObjectRig rig;
    // Starts one below the table and ends one above it, so the neighbours on both sides are
    // covered. They too answer Ok here, unlike in parameterCount.
    for (long index = -1; index <= Obj::kMethodCount; ++index) {
        SCOPED_TRACE(index);
        // Starts as true, so the false seen below must have been written by the call.
        bool has = true;
        EXPECT_EQ(rig.object.hasReturnValue(index, has), Answer::Ok);
        EXPECT_FALSE(has);
    }
    bool has = true;
    EXPECT_EQ(rig.object.hasReturnValue(99, has), Answer::Ok);
    EXPECT_FALSE(has);
}

// Even for a method that a procedure call would run.
TEST(ObjectCallRules, CallFunctionAnswersFalseAndDoesNothing) {
    ObjectRig rig;
    leaveACursorError(rig);
    const Snapshot before = rig.snapshot();
    // The range includes every valid method index, so methods with an effect as a procedure, such
    // as SetCursor, are tried as well.
    for (long index = -1; index <= 99; ++index) {
        SCOPED_TRACE(index);
        FakeArgs args{I(1), I(1)};
        // A marker value: both its kind and its text must survive, which shows that the result is
        // not even cleared.
        Value result = Value::ofText("untouched");
        EXPECT_EQ(rig.object.callFunction(index, args, result), Answer::False);
        EXPECT_EQ(result.kind, Value::Kind::Text);
        EXPECT_EQ(result.text, "untouched");
        // Nothing may be written back into the caller's arguments either.
        EXPECT_TRUE(args.puts.empty());
    }
    // The snapshot still holds the cursor error. Unlike callProcedure, a function call does not
    // reset it.
    EXPECT_EQ(rig.snapshot(), before);
    EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
}

TEST(ObjectCallRules, ParameterCounts) {
    ObjectRig rig;
    // Indexed by method number. The two entries of 2 fit Clear and ShowDemo, which take two
    // arguments in the other tests.
    const long expected[] = {0, 0, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 0, 0, 0};
    // Fatal, because the loop below indexes the array up to the method count and would read past
    // its end if a method were added without an entry here.
    ASSERT_EQ(std::size(expected), static_cast<size_t>(Obj::kMethodCount));
    for (long m = 0; m < Obj::kMethodCount; ++m) {
        SCOPED_TRACE(m);
        // -1 is not a possible count, so a call that answers Ok without setting n is noticed.
        long n = -1;
        EXPECT_EQ(rig.object.parameterCount(m, n), Answer::Ok);
        EXPECT_EQ(n, expected[m]);
    }
    for (const long m : {-1L, 15L, 99L}) {
        long n = 0;
        EXPECT_EQ(rig.object.parameterCount(m, n), Answer::False) << m;
    }
}

TEST(ObjectCallRules, EveryPropertyIsReadableAndNoneWritable) {
    ObjectRig rig;
    for (long p = 0; p < Obj::kPropertyCount; ++p) {
        SCOPED_TRACE(p);
        // Both start as the opposite of the expected answer, so a call that sets nothing cannot
        // pass.
        bool readable = false, writable = true;
        EXPECT_EQ(rig.object.isPropertyReadable(p, readable), Answer::Ok);
        EXPECT_EQ(rig.object.isPropertyWritable(p, writable), Answer::Ok);
        EXPECT_TRUE(readable);
        EXPECT_FALSE(writable);
    }
    // 8 is the first index after the last property, so these values test both ends of the table.
    for (const long p : {-1L, 8L, 99L}) {
        SCOPED_TRACE(p);
        bool readable = false, writable = true;
        EXPECT_EQ(rig.object.isPropertyReadable(p, readable), Answer::False);
        EXPECT_EQ(rig.object.isPropertyWritable(p, writable), Answer::False);
        EXPECT_FALSE(readable);   // untouched
        EXPECT_TRUE(writable);
        // The preset value only gives getProperty something to fill; the check is on the answer
        // alone.
        Value v = Value::ofInteger(77);
        EXPECT_EQ(rig.object.getProperty(p, v), Answer::False);
    }
}

TEST(ObjectCallRules, PropertyKinds) {
    ObjectRig rig;
    for (long p = 0; p < Obj::kPropertyCount; ++p) {
        SCOPED_TRACE(p);
        // Just the display text and the error text are strings; the remaining properties, Enabled
        // among them, are read as integers.
        const bool isText = p == Obj::kString || p == Obj::kErrorDescription;
        EXPECT_EQ(rig.property(p).kind, isText ? Value::Kind::Text : Value::Kind::Integer);
    }
}

// Although none is writable, a write stores into the field and nothing more.
TEST(ObjectCallRules, SetPropertyValueStoresIntoTheField) {
    // Some values would be refused or replaced by the matching procedure, such as cursor position
    // 55 or code table 0. They are stored here as they are, because a property write goes past
    // those checks.
    const struct {
        long index;
        Param value;
        Value expected;
    } cases[] = {
        {Obj::kNumPort, I(42), Value::ofInteger(42)},
        {Obj::kBaudRate, I(1234), Value::ofInteger(1234)},
        {Obj::kCodeTable, I(0), Value::ofInteger(0)},   // no replacement by 11
        {Obj::kString, T("abc"), Value::ofText("abc")},
        {Obj::kPosCursor, I(55), Value::ofInteger(55)},
        {Obj::kEnabled, I(7), Value::ofInteger(7)},
        {Obj::kCodeError, I(9), Value::ofInteger(9)},
        {Obj::kErrorDescription, T(cp1251("текст")), Value::ofText(cp1251("текст"))},
        {Obj::kPosCursor, T("12"), Value::ofInteger(12)},   // converted
        {Obj::kEnabled, R(2.5), Value::ofInteger(2)},
        {Obj::kString, I(-8), Value::ofText("-8")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ObjectRig rig;
        // Connected on purpose: only with an open port does the check for no writes show that
        // storing a value sends nothing.
        rig.connect();
        const Snapshot before = rig.snapshot();
        FakeArgs args{c.value};
        EXPECT_EQ(rig.object.setProperty(c.index, args), Answer::Ok);
        const Value got = rig.property(c.index);
        // Kind, integer and text are all compared, so a value stored with the wrong type fails
        // even if its number or text looks right.
        EXPECT_EQ(got.kind, c.expected.kind);
        EXPECT_EQ(got.integer, c.expected.integer);
        EXPECT_EQ(got.text, c.expected.text);
        EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
        // Every other property keeps its value.
        Snapshot expected = before;
        // Copies only the written property into the earlier snapshot. Comparing the whole then
        // shows that no other field moved, for example that a new code table left the cursor
        // position alone.
        switch (c.index) {
        case Obj::kNumPort: expected.numPort = got.integer; break;
        case Obj::kBaudRate: expected.baudRate = got.integer; break;
        case Obj::kCodeTable: expected.codeTable = got.integer; break;
        case Obj::kString: expected.string = got.text; break;
        case Obj::kPosCursor: expected.posCursor = got.integer; break;
        case Obj::kEnabled: expected.enabled = got.integer; break;
        case Obj::kCodeError: expected.lastError = got.integer; break;
        case Obj::kErrorDescription: expected.errorDescription = got.text; break;
        }
        EXPECT_EQ(rig.snapshot(), expected);
    }
}

TEST(ObjectCallRules, WritingNumPortDoesNotPointThePort) {
    ObjectRig rig;
    rig.setProperty(Obj::kNumPort, I(5));
    // The property is a stored number and no more. Connecting still opens port 3, so after such a
    // write the property and the port in use can differ.
    EXPECT_EQ(rig.portThatConnectOpens(), 3);
    EXPECT_EQ(rig.integer(Obj::kNumPort), 5);
}

TEST(ObjectCallRules, AWriteThatDoesNotConvertKeepsTheField) {
    ObjectRig rig;
    rig.connect();
    rig.setProperty(Obj::kString, T("kept"));
    const Snapshot before = rig.snapshot();
    for (long p = 0; p < Obj::kPropertyCount; ++p) {
        SCOPED_TRACE(p);
        // Each property is tried with a value that converts to neither a number nor a text. The
        // answer is still Ok, so the caller cannot tell from it that the field was kept.
        FakeArgs args{Unconvertible()};
        EXPECT_EQ(rig.object.setProperty(p, args), Answer::Ok);
        // The word is used for numeric properties only, since for the two text properties it is a
        // valid value and would be stored.
        FakeArgs wordForNumber{T("seven")};
        if (p != Obj::kString && p != Obj::kErrorDescription) {
            EXPECT_EQ(rig.object.setProperty(p, wordForNumber), Answer::Ok);
        }
    }
    EXPECT_EQ(rig.snapshot(), before);
    // An index outside the table is the one case answered with False, even though the value itself
    // converts.
    for (const long p : {-1L, 8L}) {
        FakeArgs args{I(1)};
        EXPECT_EQ(rig.object.setProperty(p, args), Answer::False);
    }
    EXPECT_EQ(rig.snapshot(), before);
}

// A parameter that does not convert: the reset happens, then nothing else.
TEST(ObjectCallRules, AParameterThatDoesNotConvertSendsNothingAndChangesNothing) {
    // Methods with two arguments appear twice, with the first and then the second one bad. Both
    // must therefore be converted before anything is sent or stored.
    const struct {
        const char* name;
        long method;
        std::vector<Param> args;
    } cases[] = {
        {"SetNumPort", Obj::kSetNumPort, {Unconvertible()}},
        {"SetNumPort with a word", Obj::kSetNumPort, {T("COM2")}},
        {"SetBaudRate", Obj::kSetBaudRate, {Unconvertible()}},
        {"SetBaudRate with a word", Obj::kSetBaudRate, {T("fast")}},
        {"SetCodeTable", Obj::kSetCodeTable, {Unconvertible()}},
        {"SetCodeTable with a word", Obj::kSetCodeTable, {T("Russia")}},
        {"AddString", Obj::kAddString, {Unconvertible()}},
        {"PutString", Obj::kPutString, {Unconvertible()}},
        {"AddChar", Obj::kAddChar, {Unconvertible()}},
        {"Clear, first", Obj::kClear, {Unconvertible(), I(3)}},
        {"Clear, second", Obj::kClear, {I(3), T("x")}},
        {"SetCursor", Obj::kSetCursor, {T("abc")}},
        {"SetCursor with an object", Obj::kSetCursor, {Unconvertible()}},
        {"SaveDemo", Obj::kSaveDemo, {T("one")}},
        {"ShowDemo, first", Obj::kShowDemo, {T("a"), I(1)}},
        {"ShowDemo, second", Obj::kShowDemo, {I(1), Unconvertible()}},
    };
    for (const bool connected : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (connected ? ", connected" : ", closed"));
            // A rig with displays on ports 5 and 4. Connecting opens 5 here, which differs from 1,
            // so a failed SetNumPort that fell back to COM1 would be seen at the end.
            ObjectRig rig({5, 4});
            if (connected) rig.connect();
            // These writes store without sending, and give the fields known values that a failed
            // conversion turning into 0 or an empty text would overwrite.
            rig.setProperty(Obj::kBaudRate, I(4800));
            rig.setProperty(Obj::kPosCursor, I(7));
            rig.setProperty(Obj::kString, T("kept"));
            // Matters only while connected. With the port closed no frame reaches the display, and
            // the cursor call fails with code 1 instead.
            rig.displays[5].replies().once('P', sim::DisplayReply::nak());
            ASSERT_EQ(rig.call(Obj::kSetCursor, {I(7)}), Answer::Ok);   // code 5, or 1 while closed
            rig.forgetTraffic();
            Snapshot expected = rig.snapshot();
            // Makes sure that there is an error to clear; otherwise the expected reset would prove
            // nothing.
            ASSERT_NE(expected.lastError, 0);
            expected.lastError = 0;
            expected.errorDescription.clear();

            FakeArgs args(c.args);
            // Ok here means only that the method exists. Neither the answer nor the error code
            // tells the caller that the argument was unusable.
            EXPECT_EQ(rig.object.callProcedure(c.method, args), Answer::Ok);
            EXPECT_EQ(rig.snapshot(), expected);
            EXPECT_EQ(rig.allWrites(), std::vector<Bytes>{});
            // Checked only while closed, because a port number counts only then; on an open port a
            // wrong one would be ignored and not show.
            if (!connected) {
                EXPECT_EQ(rig.portThatConnectOpens(), 5);   // also not pointed at COM1
            }
        }
    }
}

// Values of another type that convert are taken.
TEST(ObjectCallRules, ParametersOfAnotherTypeThatConvert) {
    const struct {
        const char* name;
        long method;
        std::vector<Param> args;
        std::vector<Bytes> frames;
    } cases[] = {
        {"SetCursor(\"12\")", Obj::kSetCursor, {T("12")}, {{0x04, 0x01, 0x50, 0x3C, 0x17}}},
        {"SetCursor(7.0)", Obj::kSetCursor, {R(7.0)}, {{0x04, 0x01, 0x50, 0x37, 0x17}}},
        {"Clear(\"2\", 3.0)", Obj::kClear, {T("2"), R(3.0)}, {{0x04, 0x01, 0x43, 0x32, 0x33, 0x17}}},
        {"AddString(42)", Obj::kAddString, {I(42)}, {bytesOf("42")}},
        {"PutString(-1)", Obj::kPutString, {I(-1)}, {bytesOf("-1")}},
        {"AddChar(41)", Obj::kAddChar, {I(41)}, {{0x41}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRig rig;
        rig.connect();
        FakeArgs args(c.args);
        EXPECT_EQ(rig.object.callProcedure(c.method, args), Answer::Ok);
        // Compares the complete list of writes, so a converted call must send its one frame and
        // nothing besides.
        EXPECT_EQ(rig.writes(), c.frames);
        EXPECT_EQ(rig.integer(Obj::kCodeError), 0);
    }
}

}  // namespace
}  // namespace dislet::testing
