// Text forms of values: VARIANT and HRESULT formatting, the typed-value
// syntax of scripts and profile files, and quoted text.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "HostTestSupport.h"
#include "tools/host/lib/DummyDispatch.h"
#include "tools/host/lib/HResultText.h"
#include "tools/host/lib/NumberText.h"
#include "tools/host/lib/QuotedText.h"
#include "tools/host/lib/SafeArrays.h"
#include "tools/host/lib/TypedValue.h"
#include "tools/host/lib/Utf8.h"
#include "tools/host/lib/VariantText.h"

namespace {

using host::Variant;

// Checks the text forms against each other. The display text from formatVariant is tested first
// with values built in code; the parsing and round-trip tests then use that text to compare
// variants, so a change to it shows up in them as well. The raw helper sets the type tag and lets
// a callback fill in the matching member, for variants built field by field. Quoted text and
// currency numbers, which the typed values are made of, have their own tests at the end.
Variant raw(VARTYPE type, void (*fill)(VARIANT&)) {
    Variant v;
    V_VT(v.get()) = type;
    fill(*v.get());
    return v;
}

class SomeObject : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so this gives back the one reference
    // that create returned for that test.
    void TearDown() override { object->Release(); }
    host::DummyDispatch* object = host::DummyDispatch::create();
};

using VariantFormat = SomeObject;

TEST_F(VariantFormat, EachTypeIsWrittenWithItsNameAndValue) {
    // Static because the lambda that takes its address becomes a plain function pointer and so
    // cannot capture a local.
    static long target = 77;
    Variant pair = [] {
        host::SafeArrayPtr array = host::makeVariantArray({Variant::i4(1), Variant::text(L"x")});
        Variant v;
        V_VT(v.get()) = VT_ARRAY | VT_VARIANT;
        // release hands the array over to the variant; without it both would own the same array.
        V_ARRAY(v.get()) = array.release();
        return v;
    }();
    struct Case {
        Variant value;
        const wchar_t* expected;
    };
    // Currency is a whole number of ten-thousandths: 12500 is 1.25, -1 is -0.0001, and 30000 is 3
    // without trailing zeros. Half a day in the date 45322.5 is 12:00:00. A VT_BOOL of 1 is
    // neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so its number is shown. The float 0.1f
    // prints as 0.1, not with the extra digits it would get as a double. The text with a zero in
    // it needs its length of 4, or it would end after the a. An unknown type shows its tag in hex.
    const Case cases[] = {
        {Variant(), L"VT_EMPTY"},
        {Variant::null(), L"VT_NULL"},
        {Variant::i4(5), L"VT_I4 5"},
        {Variant::i4(LONG_MIN), L"VT_I4 -2147483648"},
        {Variant::r8(1.5), L"VT_R8 1.5"},
        {Variant::r8(0.1), L"VT_R8 0.1"},
        {Variant::r8(1.0 / 3), L"VT_R8 0.3333333333333333"},
        {Variant::r8(1e300), L"VT_R8 1e+300"},
        {Variant::r8(std::numeric_limits<double>::quiet_NaN()), L"VT_R8 nan"},
        {Variant::r8(-std::numeric_limits<double>::infinity()), L"VT_R8 -inf"},
        {Variant::text(L"текст"), L"VT_BSTR \"текст\""},
        {Variant::text(L"a\"b\\c\nd\te"), L"VT_BSTR \"a\\\"b\\\\c\\nd\\te\""},
        {Variant::text(std::wstring(L"a\0b\x01", 4)), L"VT_BSTR \"a\\0b\\x01\""},
        {Variant::nullText(), L"VT_BSTR null"},
        {Variant::boolean(true), L"VT_BOOL true"},
        {Variant::boolean(false), L"VT_BOOL false"},
        {raw(VT_BOOL, [](VARIANT& v) { V_BOOL(&v) = 1; }), L"VT_BOOL 1"},
        {Variant::currency(12500), L"VT_CY 1.25"},
        {Variant::currency(-1), L"VT_CY -0.0001"},
        {Variant::currency(30000), L"VT_CY 3"},
        {Variant::currency(LLONG_MIN), L"VT_CY -922337203685477.5808"},
        {Variant::date(45322.5), L"VT_DATE 2024-01-31 12:00:00"},
        {Variant::error(DISP_E_PARAMNOTFOUND), L"VT_ERROR DISP_E_PARAMNOTFOUND"},
        {Variant::dispatch(object), L"VT_DISPATCH object"},
        {Variant::dispatch(nullptr), L"VT_DISPATCH null"},
        {Variant::emptyArray(2), L"VT_ARRAY|VT_VARIANT [2] {VT_EMPTY, VT_EMPTY}"},
        {pair, L"VT_ARRAY|VT_VARIANT [2] {VT_I4 1, VT_BSTR \"x\"}"},
        {raw(VT_BYREF | VT_I4, [](VARIANT& v) { V_I4REF(&v) = &target; }), L"VT_BYREF|VT_I4 77"},
        {raw(VT_UI1, [](VARIANT& v) { V_UI1(&v) = 200; }), L"VT_UI1 200"},
        {raw(VT_I2, [](VARIANT& v) { V_I2(&v) = -3; }), L"VT_I2 -3"},
        {raw(VT_R4, [](VARIANT& v) { V_R4(&v) = 0.1f; }), L"VT_R4 0.1"},
        {raw(VT_UI8, [](VARIANT& v) { V_UI8(&v) = ULLONG_MAX; }), L"VT_UI8 18446744073709551615"},
        {raw(0x42, [](VARIANT&) {}), L"VT_0x0042"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::formatVariant(*c.value.get()), c.expected);
    // Over-long arrays are shortened.
    const std::wstring long_ = host::formatVariant(*Variant::emptyArray(40).get());
    // The heading keeps the full count of 40 even though the list of elements is cut short.
    EXPECT_EQ(long_.substr(0, 25), L"VT_ARRAY|VT_VARIANT [40] ");
    EXPECT_NE(long_.find(L", ...}"), std::wstring::npos);
}

TEST(HResultFormat, KnownCodesByNameOthersInHex) {
    // Codes without a known name are padded to eight hex digits, and success codes such as 2 are
    // treated the same way. The casts are needed because constants from 0x80000000 up do not fit a
    // signed 32-bit HRESULT.
    const std::pair<HRESULT, const wchar_t*> cases[] = {
        {S_OK, L"S_OK"},
        {S_FALSE, L"S_FALSE"},
        {E_FAIL, L"E_FAIL"},
        {E_NOTIMPL, L"E_NOTIMPL"},
        {E_NOINTERFACE, L"E_NOINTERFACE"},
        {CLASS_E_CLASSNOTAVAILABLE, L"CLASS_E_CLASSNOTAVAILABLE"},
        {E_INVALIDARG, L"E_INVALIDARG"},
        {E_POINTER, L"E_POINTER"},
        {DISP_E_TYPEMISMATCH, L"DISP_E_TYPEMISMATCH"},
        {REGDB_E_CLASSNOTREG, L"REGDB_E_CLASSNOTREG"},
        {static_cast<HRESULT>(0x12345678), L"0x12345678"},
        {static_cast<HRESULT>(0x80041234), L"0x80041234"},
        {static_cast<HRESULT>(0x00000002), L"0x00000002"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::formatHResult(c.first), c.second);
}

using TypedValues = SomeObject;

TEST_F(TypedValues, EachWrittenValueReadsAsItsVariant) {
    // Without a prefix the form decides the type: 5 is VT_I4, 1.5 is VT_R8. A leading zero does
    // not mean octal, so i4:010 is 10, while 0x10 is 16. str:null is a null BSTR, str:"null" the
    // four letters, and str: an empty text. A date may be given as a day number, where .75 of a
    // day is 18:00:00. The integer rows sit at the ends of their ranges.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"i4:5", L"VT_I4 5"},
        {L"i4:-2147483648", L"VT_I4 -2147483648"},
        {L"i4:0x10", L"VT_I4 16"},
        {L"i4:010", L"VT_I4 10"},
        {L"5", L"VT_I4 5"},
        {L"-7", L"VT_I4 -7"},
        {L"1.5", L"VT_R8 1.5"},
        {L"r8:1e3", L"VT_R8 1000"},
        {L"r8:nan", L"VT_R8 nan"},
        {L"nan", L"VT_R8 nan"},
        {L"inf", L"VT_R8 inf"},
        {L"-inf", L"VT_R8 -inf"},
        {L"r4:0.5", L"VT_R4 0.5"},
        {L"cy:1.25", L"VT_CY 1.25"},
        {L"cy:-0.0001", L"VT_CY -0.0001"},
        {L"date:2024-01-31T12:00:00", L"VT_DATE 2024-01-31 12:00:00"},
        {L"date:2024-01-31", L"VT_DATE 2024-01-31 00:00:00"},
        {L"date:45322.75", L"VT_DATE 2024-01-31 18:00:00"},
        {L"str:\"текст с пробелом\"", L"VT_BSTR \"текст с пробелом\""},
        {L"\"\\u0041\\x42\\\"\"", L"VT_BSTR \"AB\\\"\""},
        {L"str:слово", L"VT_BSTR \"слово\""},
        {L"str:null", L"VT_BSTR null"},
        {L"str:\"null\"", L"VT_BSTR \"null\""},
        {L"str:", L"VT_BSTR \"\""},
        {L"bool:1", L"VT_BOOL true"},
        {L"bool:true", L"VT_BOOL true"},
        {L"bool:0", L"VT_BOOL false"},
        {L"error:0x80020004", L"VT_ERROR DISP_E_PARAMNOTFOUND"},
        {L"empty", L"VT_EMPTY"},
        {L"null", L"VT_NULL"},
        {L"array", L"VT_ARRAY|VT_VARIANT [0] {}"},
        {L"array:2", L"VT_ARRAY|VT_VARIANT [2] {VT_EMPTY, VT_EMPTY}"},
        {L"disp", L"VT_DISPATCH object"},
        {L"disp:null", L"VT_DISPATCH null"},
        {L"i1:-128", L"VT_I1 -128"},
        {L"ui1:255", L"VT_UI1 255"},
        {L"ui4:4294967295", L"VT_UI4 4294967295"},
        {L"i8:-9223372036854775808", L"VT_I8 -9223372036854775808"},
        {L"ui8:18446744073709551615", L"VT_UI8 18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::toUtf8(c.first));
        // Declared inside the loop so that each value is cleared before the next row.
        Variant v;
        std::wstring error;
        ASSERT_TRUE(host::parseTypedValue(c.first, v, error, object)) << host::toUtf8(error);
        EXPECT_EQ(host::formatVariant(*v.get()), c.second);
    }
    // The one reference left is the fixture's own.
    EXPECT_EQ(object->refs(), 1) << "every parsed disp was released";
}

TEST_F(TypedValues, MalformedValuesAreRefusedWithAReason) {
    // Several rows lie just past a limit: 2147483648 is one above the VT_I4 maximum, ui1:256 one
    // above 255, 1e39 too large for a float and 1e999 for a double, and 1.23456 has one decimal
    // more than currency holds. An unprefixed 3000000000 is refused too, not widened to another
    // type. Text after a closing quote, a blank after the prefix and an empty word are errors as
    // well.
    const wchar_t* const cases[] = {
        L"i4:",        L"i4:abc",        L"i4:2147483648", L"i2:40000",   L"ui1:-1",       L"ui1:256",
        L"r8:abc",     L"r8:1e999",      L"r4:1e39",       L"cy:1.23456", L"cy:abc",       L"date:2024-13-01",
        L"date:hello", L"bool:2",        L"str:\"open",    L"\"bad \\q\"", L"zz:1",        L"foo",
        L"3000000000", L"array:-1",      L"error:xyz",     L"\"a\"b",     L"i4: 5",        L"",
    };
    for (const wchar_t* word : cases) {
        SCOPED_TRACE(host::toUtf8(word));
        // Starts from a real value; whether a refused parse leaves it alone is not checked.
        Variant v = Variant::i4(123);
        std::wstring error;
        EXPECT_FALSE(host::parseTypedValue(word, v, error, object));
        EXPECT_FALSE(error.empty());
    }
    Variant v;
    std::wstring error;
    // The caller has to supply the object that disp stands for.
    EXPECT_FALSE(host::parseTypedValue(L"disp", v, error, nullptr)) << "disp needs an object";
}

TEST(TypedValueText, WritableValuesReadBackToTheSameVariant) {
    // The second text has its length given because it begins with a zero character, and it ends in
    // a lone surrogate, so both must be escaped to survive. VT_UI2 and VT_R4 are here because they
    // need a prefix: written bare, 65535 would read back as VT_I4 and 3.25 as VT_R8.
    const Variant values[] = {
        Variant(), Variant::null(), Variant::i4(-42), Variant::r8(0.1), Variant::r8(-1e-300),
        Variant::r8(std::numeric_limits<double>::infinity()), Variant::text(L"строка \"с\" \\ \n"),
        Variant::text(std::wstring(L"\0\x7F\xD800", 3)), Variant::nullText(), Variant::boolean(true),
        Variant::currency(LLONG_MAX), Variant::date(45322.5), Variant::date(45322.123456789), Variant::error(E_FAIL),
        raw(VT_UI2, [](VARIANT& v) { V_UI2(&v) = 65535; }), raw(VT_R4, [](VARIANT& v) { V_R4(&v) = 3.25f; }),
    };
    for (const Variant& v : values) {
        SCOPED_TRACE(host::toUtf8(host::formatVariant(*v.get())));
        std::wstring written, error;
        ASSERT_TRUE(host::formatTypedValue(*v.get(), written));
        Variant back;
        ASSERT_TRUE(host::parseTypedValue(written, back, error)) << host::toUtf8(written);
        EXPECT_EQ(host::formatVariant(*back.get()), host::formatVariant(*v.get()));
        EXPECT_EQ(back.type(), v.type());
    }
}

TEST(TypedValueText, ObjectsArraysAndReferencesCannotBeWritten) {
    static long target = 1;
    host::DummyDispatch* object = host::DummyDispatch::create();
    // None of these has a value that text could carry: an object and a reference are pointers into
    // this process, and the typed syntax can size an array but not list its elements.
    const Variant values[] = {Variant::dispatch(object), Variant::emptyArray(1),
                              raw(VT_BYREF | VT_I4, [](VARIANT& v) { V_I4REF(&v) = &target; })};
    for (const Variant& v : values) {
        std::wstring written;
        EXPECT_FALSE(host::formatTypedValue(*v.get(), written)) << host::toUtf8(host::formatVariant(*v.get()));
    }
    object->Release();
}

TEST(QuotedText, QuotingAndUnquotingGiveBackTheSameCodeUnits) {
    // UTF-8 has no form for a lone surrogate, so quote has to escape those, while a proper pair
    // must come back as the same two units. The control character row gives its length of 7
    // because it starts with a zero.
    const std::wstring cases[] = {
        L"",
        L"plain",
        L"кириллица",
        L"\"quotes\" and \\backslashes\\",
        std::wstring(L"\0\x01\x1F\x7F\n\r\t", 7),
        L"pair \xD83D\xDE00 ok",
        L"lone high \xD800 and lone low \xDC00",
        L"high at the end \xDBFF",
    };
    for (const std::wstring& s : cases) {
        const std::wstring quoted = host::quote(s);
        std::wstring back, error;
        ASSERT_TRUE(host::unquoteWhole(quoted, back, error)) << host::toUtf8(error);
        EXPECT_EQ(back, s);
        // The quoted form survives UTF-8 unchanged (no lone surrogates left).
        EXPECT_EQ(host::fromUtf8(host::toUtf8(quoted)), quoted);
    }
    // A fixed example beside the round trips, which would also pass if quote and unquoteWhole
    // agreed on some other escaping.
    EXPECT_EQ(host::quote(L"a\"b\\c\n"), L"\"a\\\"b\\\\c\\n\"");
}

TEST(QuotedText, BrokenQuotedTextIsRefused) {
    const wchar_t* const cases[] = {L"no quote", L"\"open", L"\"bad \\q\"", L"\"\\x4\"", L"\"\\u12G4\"", L"\"ends \\"};
    for (const wchar_t* s : cases) {
        std::wstring out, error;
        EXPECT_FALSE(host::unquoteWhole(s, out, error)) << host::toUtf8(s);
        EXPECT_FALSE(error.empty());
    }
    std::wstring out, error;
    // Position 4 is the opening quote. v is at 5 and the closing quote at 6, so pos ends at 7,
    // just past it. The text that follows is left to the caller, which lets a line be read piece
    // by piece.
    size_t pos = 4;
    ASSERT_TRUE(host::unquote(L"k = \"v\" rest", pos, out, error));
    EXPECT_EQ(out, L"v");
    EXPECT_EQ(pos, 7u);
}

TEST(NumberText, CurrencyTextIsExact) {
    // Values are in ten-thousandths, so 1.25 is 12500. The largest has 19 digits, more than a
    // double can hold exactly, so a way through floating point would miss the last ones.
    const std::pair<const wchar_t*, long long> cases[] = {
        {L"0", 0}, {L"1.25", 12500}, {L"-0.0001", -1}, {L"922337203685477.5807", LLONG_MAX}, {L"+3.5", 35000},
        {L"-922337203685477.5808", LLONG_MIN}};
    for (const auto& c : cases) {
        long long scaled = 0;
        ASSERT_TRUE(host::parseCurrency(c.first, scaled)) << host::toUtf8(c.first);
        EXPECT_EQ(scaled, c.second);
    }
    // A point needs digits on both sides, with at most four after it. 922337203685477.5808 fits
    // only as a negative number, since LLONG_MIN reaches one further than LLONG_MAX.
    // 999999999999999 has no more digits than the largest whole part but overflows once multiplied
    // by 10000.
    for (const wchar_t* bad : {L"", L".", L"1.", L".5", L"1.23456", L"1e3", L"--1", L"1 000", L"922337203685477.5808", L"999999999999999"}) {
        long long scaled = 0;
        EXPECT_FALSE(host::parseCurrency(bad, scaled)) << host::toUtf8(bad);
    }
}

}  // namespace
