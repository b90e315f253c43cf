// zv-test's parts without a window: what the value and argument edits turn
// into, how the table shows values, and that its driver list names members
// the drivers really have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dislet/DisletMembers.h"
#include "kassin/KassinMembers.h"
#include "rivona/RivonaMembers.h"
#include "tools/host/lib/VariantText.h"
#include "tools/zvtest/DriverCatalog.h"
#include "tools/zvtest/ValueInput.h"

namespace {

// Checks the text parsing and the driver catalogue with plain function calls. The parsing tests
// feed typed text to parseValue or parseArguments and pass each resulting Variant through shown,
// whose text carries the type as well as the value, so one string comparison catches 5 arriving as
// VT_R8 or VT_BSTR. The catalogue test walks the drivers in step with their member tables and
// looks the names up through the has... helpers. It parses each job's arguments with
// parseArguments too, so a parser failure also shows up there.
std::wstring shown(const host::Variant& v) { return host::formatVariant(*v.get()); }

struct ValueCase {
    const wchar_t* typed;
    const wchar_t* expected;  // in the stand-in's notation
};

TEST(ZvTestValueInput, OneValueIsATypedWordOrTheTextAsItStands) {
    // The whole edit is one value here, so inner spaces stay while outer ones go. Quotes or str:
    // force text, which is how "123" stays VT_BSTR when a bare 5 becomes VT_I4.
    const ValueCase cases[] = {
        {L"12.34", L"VT_R8 12.34"},
        {L"5", L"VT_I4 5"},
        {L"-7", L"VT_I4 -7"},
        {L"  3  ", L"VT_I4 3"},
        {L"Хлеб ржаной", L"VT_BSTR \"Хлеб ржаной\""},
        {L"  Хлеб ржаной  ", L"VT_BSTR \"Хлеб ржаной\""},
        {L"\"123\"", L"VT_BSTR \"123\""},
        {L"str:слово", L"VT_BSTR \"слово\""},
        {L"bool:1", L"VT_BOOL true"},
        {L"", L"VT_BSTR \"\""},
        {L"C:\\Чеки\\", L"VT_BSTR \"C:\\\\Чеки\\\\\""},
        {L"disp", L"VT_BSTR \"disp\""},        // no object to stand for: text
        {L"array:3", L"VT_BSTR \"array:3\""},  // nothing a user means: text
        {L"\"не закрыта", L"VT_BSTR \"\\\"не закрыта\""},
    };
    for (const ValueCase& c : cases) EXPECT_EQ(shown(zvtest::parseValue(c.typed)), c.expected) << c.typed;
}

struct ArgumentsCase {
    const wchar_t* typed;
    std::vector<std::wstring> expected;
};

TEST(ZvTestValueInput, ArgumentsAreWordsEachOneValue) {
    // Unlike parseValue, spaces split the text: Касса 1 gives a VT_BSTR and a VT_I4, and only
    // quotes keep a space inside one value. An empty edit gives no values, not one empty string.
    const ArgumentsCase cases[] = {
        {L"", {}},
        {L"1 40", {L"VT_I4 1", L"VT_I4 40"}},
        {L"\"Добро пожаловать!\"", {L"VT_BSTR \"Добро пожаловать!\""}},
        {L"Касса 1", {L"VT_BSTR \"Касса\"", L"VT_I4 1"}},
        {L"  100\t", {L"VT_I4 100"}},
        {L"\"Итого: 24.68\" 21", {L"VT_BSTR \"Итого: 24.68\"", L"VT_I4 21"}},
        {L"r8:2 str:", {L"VT_R8 2", L"VT_BSTR \"\""}},
    };
    for (const ArgumentsCase& c : cases) {
        std::vector<host::Variant> values;
        std::wstring error;
        // ASSERT leaves the test at the first refused case, since the values compared below would
        // mean nothing.
        ASSERT_TRUE(zvtest::parseArguments(c.typed, values, error)) << c.typed;
        std::vector<std::wstring> got;
        for (const host::Variant& v : values) got.push_back(shown(v));
        EXPECT_EQ(got, c.expected) << c.typed;
    }
}

TEST(ZvTestValueInput, AnUnclosedQuoteIsRefusedInRussian) {
    // Starts with a value in it so that the empty check below proves a refusal drops the old
    // contents, as well as the 1 parsed before the open quote.
    std::vector<host::Variant> values = {host::Variant::i4(1)};
    std::wstring error;
    EXPECT_FALSE(zvtest::parseArguments(L"1 \"Касса", values, error));
    EXPECT_EQ(error, L"нет закрывающей кавычки");
    EXPECT_TRUE(values.empty());
}

TEST(ZvTestValueInput, TheTableShowsValuesWithoutTheirType) {
    EXPECT_EQ(zvtest::valueText(*host::Variant::text(L"Хлеб \"ржаной\"").get()), L"Хлеб \"ржаной\"");
    EXPECT_EQ(zvtest::valueText(*host::Variant::nullText().get()), L"");
    EXPECT_EQ(zvtest::valueText(*host::Variant::i4(-3).get()), L"-3");
    EXPECT_EQ(zvtest::valueText(*host::Variant::r8(24.68).get()), L"24.68");
    EXPECT_EQ(zvtest::valueText(*host::Variant::boolean(true).get()), L"true");
    // A default Variant shows as nothing, while the null one on the next line shows its type name.
    EXPECT_EQ(zvtest::valueText(*host::Variant().get()), L"");
    EXPECT_EQ(zvtest::valueText(*host::Variant::null().get()), L"VT_NULL");
}

// Name and parameter count must match in the same entry; the right name with another count is not
// enough.
bool hasMethod(const frame::MemberTable& table, const std::u16string& russian, int parameters) {
    for (int i = 0; i < table.methodCount(); ++i)
        if (table.method(i).russian == russian && table.method(i).parameters == parameters) return true;
    return false;
}

// Error members of kind Functions are read by a call without arguments, so the entry must take
// none and return a value.
bool hasFunction(const frame::MemberTable& table, const std::u16string& english) {
    for (int i = 0; i < table.methodCount(); ++i)
        if (table.method(i).english == english && table.method(i).parameters == 0 && table.method(i).returnsValue)
            return true;
    return false;
}

bool hasReadableProperty(const frame::MemberTable& table, const std::u16string& english) {
    for (int i = 0; i < table.propertyCount(); ++i)
        if (table.property(i).english == english && table.property(i).readable) return true;
    return false;
}

std::u16string u16(const wchar_t* text) {
    // The copy runs to the first zero unit. With a four-byte little-endian wchar_t, "AB" would
    // stop after "A".
    return std::u16string(reinterpret_cast<const char16_t*>(text));  // wchar_t is UTF-16 here
}

TEST(ZvTestDriverCatalog, EachDriverNamesMembersItHasAndJobsWithTheirArguments) {
    // Both arrays are indexed with the position in drivers(), so their order must follow the
    // catalogue's.
    const frame::MemberTable* tables[] = {&rivona::kMembers, &dislet::kMembers, &kassin::kMembers};
    const wchar_t* names[] = {L"rivona", L"dislet", L"kassin"};
    // Must be an ASSERT: a fourth driver would make the loop read past the end of tables and
    // names.
    ASSERT_EQ(zvtest::driverCount(), 3u);
    // Runs on across drivers without restarting: if the first has two jobs, the second's begin at
    // kFirstJobControl + 2.
    int nextControl = zvtest::kFirstJobControl;
    for (size_t d = 0; d < zvtest::driverCount(); ++d) {
        const zvtest::DriverInfo& driver = zvtest::drivers()[d];
        const frame::MemberTable& table = *tables[d];
        EXPECT_STREQ(driver.name, names[d]);
        const zvtest::ErrorMembers& error = driver.error;
        if (error.kind == zvtest::ErrorMembers::Kind::Functions) {
            EXPECT_TRUE(hasFunction(table, u16(error.code))) << driver.name;
            EXPECT_TRUE(hasFunction(table, u16(error.text))) << driver.name;
        } else {
            EXPECT_TRUE(hasReadableProperty(table, u16(error.code))) << driver.name;
            EXPECT_TRUE(hasReadableProperty(table, u16(error.text))) << driver.name;
        }
        for (const zvtest::Job& job : driver.jobs) {
            std::vector<host::Variant> arguments;
            std::wstring parseError;
            ASSERT_TRUE(zvtest::parseArguments(job.arguments, arguments, parseError)) << job.label;
            // The number of values parsed is the parameter count looked for: "1 40" needs a method
            // with two parameters.
            EXPECT_TRUE(hasMethod(table, u16(job.method), static_cast<int>(arguments.size()))) << job.label;
            EXPECT_EQ(job.control, nextControl++) << job.label;
            const zvtest::DriverInfo* owner = nullptr;
            // Compares addresses, so findJob must return the catalogue's own entry; this is why
            // the loops hold references and not copies.
            EXPECT_EQ(zvtest::findJob(job.control, &owner), &job);
            EXPECT_EQ(owner, &driver);
        }
    }
    // The jobs must fill the control range exactly, and the first number past it must find no job.
    EXPECT_EQ(nextControl, zvtest::kFirstJobControl + zvtest::kJobControls);
    EXPECT_EQ(zvtest::findJob(zvtest::kFirstJobControl + zvtest::kJobControls), nullptr);
    EXPECT_STREQ(zvtest::drivers()[0].progId, L"AddIn.Rivona");
    EXPECT_STREQ(zvtest::drivers()[1].progId, L"AddIn.AddInDisplay");
    EXPECT_STREQ(zvtest::drivers()[2].progId, L"AddIn.kassin");
}

}  // namespace
