// Which index is served by which call, parameter counts and return values.
#include "ObjectRig.h"

using namespace rvobj;

// The indices run past both ends, so unknown ones are asked about too. For those, hasReturnValue
// still answers Ok and reports no value, while parameterCount answers False. The functions are 2
// and 4 to 12; of them only 4 and 9 take a parameter.
TEST(CallRules, ReturnValuesParameterCountsAndReadableProperties) {
    Rig rig;
    for (long m = -2; m <= 15; ++m) {
        SCOPED_TRACE(m);
        const bool function = m == 2 || (m >= 4 && m <= 12);
        // Starts as the opposite of the expected answer, so a call that leaves it alone fails the
        // check below.
        bool has = !function;
        EXPECT_EQ(rig.object.hasReturnValue(m, has), Answer::Ok);
        EXPECT_EQ(has, function);
        long count = -5;
        const Answer a = rig.object.parameterCount(m, count);
        if (m >= 0 && m <= 12) {
            EXPECT_EQ(a, Answer::Ok);
            EXPECT_EQ(count, (m == 4 || m == 9) ? 1 : 0);
        } else {
            EXPECT_EQ(a, Answer::False);
        }
    }
    for (long p = -1; p <= 8; ++p) {
        bool readable = false, writable = false;
        const Answer expected = (p >= 0 && p <= 6) ? Answer::Ok : Answer::False;
        EXPECT_EQ(rig.object.isPropertyReadable(p, readable), expected) << p;
        EXPECT_EQ(rig.object.isPropertyWritable(p, writable), expected) << p;
        // Both flags start false, so a known index has to set both, and a refused one must not.
        EXPECT_EQ(readable && writable, expected == Answer::Ok) << p;
        Value v;
        EXPECT_EQ(rig.object.getProperty(p, v), expected) << p;
        FakeArgs a{I(1)};
        EXPECT_EQ(rig.object.setProperty(p, a), expected) << p;
    }
}

TEST(CallRules, ACallOfTheWrongKindAnswersFalseAndDoesNothing) {
    Rig rig;
    rig.tables("receipt");
    rig.set(Obj::kDiscount, I(150));  // PrnCheck would record 103
    // These are the functions plus the unknown indices 13 and -1. 0, 1 and 3 are left out because
    // they are procedures and would run.
    for (long m : {2L, 4L, 5L, 6L, 7L, 8L, 9L, 10L, 11L, 12L, 13L, -1L}) {
        FakeArgs args{T("x")};
        EXPECT_EQ(rig.object.callProcedure(m, args), Answer::False) << m;
        // The index is refused before its argument is converted.
        EXPECT_EQ(args.conversions, 0) << m;
    }
    for (long m : {0L, 1L, 3L, 13L, 100L, -1L}) {
        FakeArgs args;
        Value v = Value::ofText("untouched");
        EXPECT_EQ(rig.object.callFunction(m, args, v), Answer::False) << m;
        EXPECT_EQ(v.text, "untouched") << m;
    }
    // A refused call leaves no trace: no file opened, no frame sent, no key written, no error
    // recorded, no dialog shown.
    EXPECT_TRUE(rig.files.opened.empty());
    EXPECT_TRUE(rig.model.frames().empty());
    EXPECT_EQ(rig.key("IsEnabled"), "(missing)");
    EXPECT_EQ(rig.errorCode(), 0);
    EXPECT_EQ(rig.dialog.shows, 0);
}

TEST(CallRules, ErrorsAreKeptPerObjectAndNotResetBySuccess) {
    Rig rig;
    rivona::RivonaObject other(rig.process);
    other.onInit({});
    // -1 lies below the range 0 to 99, so PrnCheck fails and leaves 103 as the error to be kept.
    rig.set(Obj::kDiscount, I(-1));
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {I(100)}), 0);
    EXPECT_EQ(rig.errorCode(), 103);
    EXPECT_EQ(rig.errorText(), cp("Не верное значение скидки. Значение должно лежать в диапазоне 0..99"));
    rig.takePort();  // succeeds: the failure stays
    EXPECT_EQ(rig.errorCode(), 103);
    // The other object shares the port and the image, not the error nor Discount.
    Value code;
    FakeArgs none;
    ASSERT_EQ(other.callFunction(Obj::kGetFrErr, none, code), Answer::Ok);
    EXPECT_EQ(code.integer, 0);
    Value discount;
    other.getProperty(Obj::kDiscount, discount);
    EXPECT_EQ(discount.integer, 0);
    Value ok;
    ASSERT_EQ(other.callFunction(Obj::kLockKKM, none, ok), Answer::Ok);
    EXPECT_EQ(ok.integer, 1) << "the port that the first object took";
    EXPECT_TRUE(rig.model.keyboardLocked());
    ASSERT_EQ(other.callFunction(Obj::kUnlockKKM, none, ok), Answer::Ok);
    EXPECT_FALSE(rig.model.keyboardLocked());
    // Still 0 after its own calls, although the first object failed with 103 on the same process.
    EXPECT_EQ(other.LastError(), 0);
}

// Discount 5 and Credit 2 go back to 0 when the object is initialised again, but KkmNumber 77 has
// to survive it.
TEST(CallRules, InitComponentClearsDiscountAndCredit) {
    Rig rig;
    rig.set(Obj::kDiscount, I(5));
    rig.set(Obj::kCredit, I(2));
    rig.set(Obj::kKkmNumber, I(77));
    rig.object.onInit({});
    EXPECT_EQ(rig.property(Obj::kDiscount).integer, 0);
    EXPECT_EQ(rig.property(Obj::kCredit).integer, 0);
    EXPECT_EQ(rig.property(Obj::kKkmNumber).integer, 77);
}
