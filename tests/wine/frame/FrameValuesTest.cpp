// Values across the boundary: result types, OLE conversion of what the host
// passes, and bad input that must neither crash nor throw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FrameTestSupport.h"

namespace {

using namespace frametest_support;

// These numbers must follow the order of the component's Property enum: LastConversion is its
// seventh entry and therefore 6. Inserting a property there shifts the values here.
enum : long { kNumber = 0, kText = 1, kReal = 2, kLastConversion = 6 };
// Tied in the same way to the component's Method enum.
enum : long { kSum = 0, kHalf = 1, kEcho = 2, kReset = 3, kStore = 4 };

class Values : public FrameObject {
protected:
    // The component records "ok" or "failed" at each conversion, and reading the record does not
    // change it. Tests need it because a failed conversion still answers S_OK.
    std::wstring lastConversion() {
        Variant v;
        lang->GetPropertyValue(kLastConversion, v.get());
        return fromBstr(V_BSTR(v.get()));
    }
    // A failed read is reported without ending the test, and the caller then gets whatever the
    // variant holds.
    Variant property(long index) {
        Variant v;
        EXPECT_EQ(lang->GetPropertyValue(index, v.get()), S_OK);
        return v;
    }
};

TEST_F(Values, PropertiesComeBackWithTheirTypes) {
    Variant number = Variant::integer(-17), text = Variant::text(L"Привет, Ёж №1"), real = Variant::real(2.5);
    ASSERT_EQ(lang->SetPropertyValue(kNumber, number.get()), S_OK);
    ASSERT_EQ(lang->SetPropertyValue(kText, text.get()), S_OK);
    ASSERT_EQ(lang->SetPropertyValue(kReal, real.get()), S_OK);

    Variant n = property(kNumber), t = property(kText), r = property(kReal);
    ASSERT_EQ(V_VT(n.get()), VT_I4);
    EXPECT_EQ(V_I4(n.get()), -17);
    ASSERT_EQ(V_VT(t.get()), VT_BSTR);
    EXPECT_EQ(fromBstr(V_BSTR(t.get())), L"Привет, Ёж №1");
    ASSERT_EQ(V_VT(r.get()), VT_R8);
    EXPECT_EQ(V_R8(r.get()), 2.5);

    // The out variant is cleared first: a string held there is replaced.
    Variant out = Variant::text(L"old");
    EXPECT_EQ(lang->GetPropertyValue(kNumber, out.get()), S_OK);
    EXPECT_EQ(V_VT(out.get()), VT_I4);
    // An index beyond the table gives S_FALSE, which is a success code, so a SUCCEEDED test would
    // not notice it.
    EXPECT_EQ(lang->GetPropertyValue(99, out.get()), S_FALSE);
    Variant v = Variant::integer(1);
    EXPECT_EQ(lang->SetPropertyValue(99, v.get()), S_FALSE);
}

TEST_F(Values, TextOutsideTheCodePageBecomesQuestionMarks) {
    // The literal is split because a \x escape takes as many hex digits as follow, and the letter
    // b is one. Written together, it would be read as \x4E2Db.
    Variant text = Variant::text(L"a\x4E2D" L"b");
    ASSERT_EQ(lang->SetPropertyValue(kText, text.get()), S_OK);
    EXPECT_EQ(fromBstr(V_BSTR(property(kText).get())), L"a?b");
}

TEST_F(Values, FunctionsPackTheirResults) {
    // The second argument is text on purpose: "2" is converted to an integer, and 40 + 2 comes
    // back as VT_I4 42.
    SafeArray sumArgs({Variant::integer(40), Variant::text(L"2")});
    SAFEARRAY* psa = sumArgs.get();
    Variant result = Variant::text(L"to be replaced");
    ASSERT_EQ(lang->CallFunction(kSum, result.get(), &psa), S_OK);
    ASSERT_EQ(V_VT(result.get()), VT_I4);
    EXPECT_EQ(V_I4(result.get()), 42);

    SafeArray halfArgs({Variant::text(L"5")});
    psa = halfArgs.get();
    // The same result variant is used again, so each call must replace the type left by the one
    // before: text, then VT_I4, VT_R8 and finally VT_BSTR. 5 / 2 = 2.5 is exact in binary, so
    // comparing with EQ is sound.
    ASSERT_EQ(lang->CallFunction(kHalf, result.get(), &psa), S_OK);
    ASSERT_EQ(V_VT(result.get()), VT_R8);
    EXPECT_EQ(V_R8(result.get()), 2.5);

    SafeArray echoArgs({Variant::integer(123)});
    psa = echoArgs.get();
    ASSERT_EQ(lang->CallFunction(kEcho, result.get(), &psa), S_OK);
    ASSERT_EQ(V_VT(result.get()), VT_BSTR);
    EXPECT_EQ(fromBstr(V_BSTR(result.get())), L"123");
}

TEST_F(Values, ProcedureWritesBackIntoTheParameterArray) {
    Variant text = Variant::text(L"Ответ");
    ASSERT_EQ(lang->SetPropertyValue(kText, text.get()), S_OK);
    // The argument starts as the integer 0. Finding a string there afterwards shows that the
    // callee replaced the element, type included, in the array that the caller owns.
    SafeArray args({Variant::integer(0)});
    SAFEARRAY* psa = args.get();
    ASSERT_EQ(lang->CallProcedure(kStore, &psa), S_OK);
    Variant back = args.element(0);
    ASSERT_EQ(V_VT(back.get()), VT_BSTR);
    EXPECT_EQ(fromBstr(V_BSTR(back.get())), L"Ответ");
}

TEST_F(Values, UnservedIndexesAnswerSFalse) {
    SafeArray none(0);
    SAFEARRAY* psa = none.get();
    Variant result;
    // The index exists in the table, but the kind of call must match as well. The line below tries
    // the reverse with Reset, and 99 and -5 lie beyond the two ends of the table.
    EXPECT_EQ(lang->CallProcedure(kSum, &psa), S_FALSE) << "a function is not a procedure here";
    EXPECT_EQ(lang->CallFunction(kReset, result.get(), &psa), S_FALSE);
    EXPECT_EQ(lang->CallProcedure(99, &psa), S_FALSE);
    EXPECT_EQ(lang->CallFunction(-5, result.get(), &psa), S_FALSE);
}

// One input with its expected outcome for each of the three target types. The integer field counts
// only when toInteger is true.
struct Conversion {
    const char* what;
    Variant value;
    bool toInteger;
    long integer;
    bool toReal;
    bool toText;
};

// Builds the cases shared by the property and the argument tests. someObject must not be null; the
// dispatch case takes its own reference, which ends with the vector.
std::vector<Conversion> conversions(IDispatch* someObject) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, infinity and 1e300 are valid reals but have no 32-bit integer value. 2.5 becomes 2
    // because OLE rounds halves to the even neighbour, and true becomes -1. Empty counts as 0 or
    // empty text, while null converts to nothing.
    return {
        {"empty", Variant(), true, 0, true, true},
        {"null", Variant::null(), false, 0, false, false},
        {"digits", Variant::text(L"12"), true, 12, true, true},
        {"non-numeric text", Variant::text(L"abc"), false, 0, false, true},
        {"empty text", Variant::text(L""), false, 0, false, true},
        {"NaN", Variant::real(nan), false, 0, true, true},
        {"infinity", Variant::real(inf), false, 0, true, true},
        {"huge real", Variant::real(1e300), false, 0, true, true},
        {"real rounds", Variant::real(2.5), true, 2, true, true},
        {"boolean", Variant::boolean(true), true, -1, true, true},
        {"dispatch", Variant::dispatch(someObject), false, 0, false, false},
        {"array", Variant::array(3), false, 0, false, false},
    };
}

TEST_F(Values, PropertyWritesOfEveryTypeConvertOrFailQuietly) {
    for (Conversion& c : conversions(connection->dispatch())) {
        SCOPED_TRACE(c.what);
        // Sets a known number before each case, so a failed conversion can be seen to leave it
        // alone: after "abc" the property still reads 777, after "12" it reads 12.
        Variant before = Variant::integer(777);
        lang->SetPropertyValue(kNumber, before.get());
        // The answer is S_OK whether or not the value converts; the line below tells the two
        // apart.
        EXPECT_EQ(lang->SetPropertyValue(kNumber, c.value.get()), S_OK);
        EXPECT_EQ(lastConversion(), c.toInteger ? L"ok" : L"failed");
        EXPECT_EQ(V_I4(property(kNumber).get()), c.toInteger ? c.integer : 777);
        EXPECT_EQ(lang->SetPropertyValue(kReal, c.value.get()), S_OK);
        EXPECT_EQ(lastConversion(), c.toReal ? L"ok" : L"failed");
        EXPECT_EQ(lang->SetPropertyValue(kText, c.value.get()), S_OK);
        EXPECT_EQ(lastConversion(), c.toText ? L"ok" : L"failed");
    }
    // A null value pointer reads as an empty value.
    EXPECT_EQ(lang->SetPropertyValue(kNumber, nullptr), S_OK);
    EXPECT_EQ(lastConversion(), L"ok");
}

TEST_F(Values, MethodArgumentsOfEveryTypeConvertOrFailQuietly) {
    for (Conversion& c : conversions(connection->dispatch())) {
        SCOPED_TRACE(c.what);
        // The second argument is a plain 1, so the outcome depends on the first: "12" gives 12 + 1
        // = 13. For true the sum is -1 + 1 = 0, the same number as a failure gives, which is why
        // the conversion record is checked too.
        SafeArray args({c.value, Variant::integer(1)});
        SAFEARRAY* psa = args.get();
        Variant result;
        EXPECT_EQ(lang->CallFunction(kSum, result.get(), &psa), S_OK);
        EXPECT_EQ(lastConversion(), c.toInteger ? L"ok" : L"failed");
        EXPECT_EQ(V_I4(result.get()), c.toInteger ? c.integer + 1 : 0);
        // Echo takes one parameter, so it reads element 0 of the same array and the extra element
        // does no harm.
        EXPECT_EQ(lang->CallFunction(kEcho, result.get(), &psa), S_OK);
        EXPECT_EQ(lastConversion(), c.toText ? L"ok" : L"failed");
    }
}

TEST_F(Values, MissingParameterArraysReadAsEmptyValues) {
    Variant result;
    // A null SAFEARRAY** and a pointer to a null array.
    EXPECT_EQ(lang->CallFunction(kSum, result.get(), nullptr), S_OK);
    EXPECT_EQ(V_I4(result.get()), 0);
    SAFEARRAY* none = nullptr;
    EXPECT_EQ(lang->CallFunction(kSum, result.get(), &none), S_OK);
    EXPECT_EQ(V_I4(result.get()), 0);
    // Store has nowhere to write its text here, and the call must still succeed.
    EXPECT_EQ(lang->CallProcedure(kStore, nullptr), S_OK);
    EXPECT_EQ(lang->CallProcedure(kStore, &none), S_OK);
    // Too few elements: the missing ones are empty.
    SafeArray one({Variant::integer(5)});
    SAFEARRAY* psa = one.get();
    // The missing second operand counts as 0, so 5 + 0 = 5.
    EXPECT_EQ(lang->CallFunction(kSum, result.get(), &psa), S_OK);
    EXPECT_EQ(V_I4(result.get()), 5);
    // An array of another element type is not read as VARIANTs.
    SafeArray longs(2, VT_I4);
    psa = longs.get();
    EXPECT_EQ(lang->CallFunction(kSum, result.get(), &psa), S_OK);
    EXPECT_EQ(V_I4(result.get()), 0);
    // A null result pointer is not written.
    EXPECT_EQ(lang->CallFunction(kSum, nullptr, &psa), S_OK);
}

}  // namespace
