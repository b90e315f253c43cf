// Component's answers from its member table: the flags and counts inside the
// table, False outside it, and calls of the wrong kind that never reach the
// component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/Component.h"

namespace {

using frame::Answer;
using frame::MethodInfo;
using frame::PropertyInfo;
using frame::Value;
using Kind = Value::Kind;

// The rows as a driver writes them (frame/MemberTable.h).
#define SAMPLE_PROPERTIES(P)                              \
    P(Count, u"Счётчик", Integer, ReadWrite, unused)      \
    P(Title, u"Заголовок", Text, ReadOnly, unused)        \
    P(Rate, u"Курс", Real, ReadWrite, unused)
// Third and fourth fields give a method's parameter count and whether it returns a value: the Add
// row comes out as parameters 2 and returnsValue true.
#define SAMPLE_METHODS(M)                                 \
    M(Reset, u"Сбросить", 0, Procedure, unused)           \
    M(Add, u"Сложить", 2, Function, unused)               \
    M(Print, u"Печать", 1, Procedure, unused)

// Row order sets the enumerators: kCount is 0, kTitle 1, kRate 2, and the trailing kPropertyCount
// lands on 3, the number of rows. Inserting a row renumbers those after it.
enum Property { SAMPLE_PROPERTIES(ZV_MEMBER_INDEX) kPropertyCount };
enum Method { SAMPLE_METHODS(ZV_MEMBER_INDEX) kMethodCount };
// The same rows expanded again, in the same order, so kRate also picks the Rate row out of this
// array.
constexpr PropertyInfo kSampleProperties[] = {SAMPLE_PROPERTIES(ZV_PROPERTY_INFO)};
constexpr MethodInfo kSampleMethods[] = {SAMPLE_METHODS(ZV_METHOD_INFO)};

// The same by hand, with a property that the host may write but not read.
constexpr PropertyInfo kProperties[] = {
    {u"Count", u"Счётчик", Kind::Integer, true, true},
    {u"Title", u"Заголовок", Kind::Text, true, false},
    {u"Rate", u"Курс", Kind::Real, false, true},
};
// Add is the one function among two procedures. The wrong-kind cases below depend on that, as they
// name methods by index.
constexpr MethodInfo kMethods[] = {
    {u"Reset", u"Сбросить", 0, false},
    {u"Add", u"Сложить", 2, true},
    {u"Print", u"Печать", 1, false},
};
// The counts come from the array sizes, so a row added above moves the upper bound that the tests
// probe with index 3.
constexpr frame::MemberTable kMembers(kProperties, kMethods);

// Refuses every read and drops every write. That is enough here because Recorder never looks at
// the arguments it is handed.
class NoArgs : public frame::Args {
public:
    bool toInteger(int, int32_t&) const override { return false; }
    bool toReal(int, double&) const override { return false; }
    bool toText(int, std::string&) const override { return false; }
    void put(int, const Value&) override {}
};

// Records what reached it.
class Recorder : public frame::Component {
public:
    Recorder() : Component(kMembers) {}
    std::vector<std::string> seen;

protected:
    // Answers ten times the index, so the value shows which property was asked for: index 2 gives
    // 20.
    Answer get(long index, Value& out) override {
        seen.push_back("get " + std::to_string(index));
        out = Value::ofInteger(static_cast<int32_t>(index) * 10);
        return Answer::Ok;
    }
    Answer set(long index, const frame::Args&) override {
        seen.push_back("set " + std::to_string(index));
        return Answer::Ok;
    }
    // Procedures and functions both arrive here, so the log tells them apart by method index
    // alone. The result is filled in for either kind.
    Answer call(long method, frame::Args&, Value& result) override {
        seen.push_back("call " + std::to_string(method));
        result = Value::ofText("done");
        return Answer::Ok;
    }
};

TEST(MemberTable, TheRowsGiveIndexesNamesKindsAndAccess) {
    EXPECT_EQ(kTitle, 1);
    EXPECT_EQ(kPropertyCount, 3);
    EXPECT_EQ(kPrint, 2);
    EXPECT_EQ(kMethodCount, 3);
    EXPECT_EQ(std::u16string(kSampleProperties[kRate].english), u"Rate");
    EXPECT_EQ(std::u16string(kSampleProperties[kRate].russian), u"Курс");
    EXPECT_EQ(kSampleProperties[kRate].kind, Kind::Real);
    EXPECT_TRUE(kSampleProperties[kTitle].readable);
    EXPECT_FALSE(kSampleProperties[kTitle].writable);
    EXPECT_TRUE(kSampleProperties[kCount].writable);
    EXPECT_EQ(std::u16string(kSampleMethods[kAdd].english), u"Add");
    EXPECT_EQ(std::u16string(kSampleMethods[kAdd].russian), u"Сложить");
    EXPECT_EQ(kSampleMethods[kAdd].parameters, 2);
    EXPECT_TRUE(kSampleMethods[kAdd].returnsValue);
    EXPECT_FALSE(kSampleMethods[kPrint].returnsValue);
}

TEST(MemberTable, TheComponentsNamesAreTheRowsNames) {
    Recorder c;
    // Alias 0 picks the English name and 1 the Russian one. Indexes 3 and -1 lie just past each
    // end of the table.
    const struct { bool property; long index, alias; Answer answer; std::u16string name; } cases[] = {
        {true, 0, 0, Answer::Ok, u"Count"},   {true, 0, 1, Answer::Ok, u"Счётчик"},
        {true, 2, 1, Answer::Ok, u"Курс"},    {true, 3, 0, Answer::False, u""},
        {false, 1, 0, Answer::Ok, u"Add"},    {false, 2, 1, Answer::Ok, u"Печать"},
        {false, -1, 0, Answer::False, u""},   {false, 3, 1, Answer::False, u""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.index);
        // Starts non-empty so that the False cases prove the name is cleared, unlike the property
        // flags and parameter count, which keep their old values outside the table.
        std::u16string name = u"x";
        EXPECT_EQ(k.property ? c.propertyName(k.index, k.alias, name) : c.methodName(k.index, k.alias, name), k.answer);
        EXPECT_EQ(name, k.name);
    }
    EXPECT_EQ(c.propertyNames().lookup(u"Заголовок"), kTitle);
    EXPECT_EQ(c.methodNames().lookup(u"Print"), kPrint);
    // Shares its first five letters with Печать but is another word; an unknown name gives -1,
    // never a near match.
    EXPECT_EQ(c.methodNames().lookup(u"Печатать"), -1);
}

TEST(MemberTable, CountsAndIndexRange) {
    EXPECT_EQ(kMembers.propertyCount(), 3);
    EXPECT_EQ(kMembers.methodCount(), 3);
    EXPECT_FALSE(kMembers.isProperty(-1));
    EXPECT_TRUE(kMembers.isProperty(2));
    EXPECT_FALSE(kMembers.isProperty(3));
    EXPECT_FALSE(kMembers.isMethod(3));
    EXPECT_EQ(kMembers.property(1).kind, Kind::Text);
    EXPECT_EQ(kMembers.method(1).parameters, 2);
}

TEST(MemberTable, PropertyFlagsComeFromTheTableAndOutsideItNothingIsTouched) {
    Recorder c;
    const struct { long index; Answer answer; bool readable, writable; } cases[] = {
        {0, Answer::Ok, true, true},
        {1, Answer::Ok, true, false},
        {2, Answer::Ok, false, true},
        {3, Answer::False, true, false},    // the out values as they were
        {-1, Answer::False, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.index);
        // Opposite starting values: Rate has to turn both around, while an index outside the table
        // has to leave them as true and false.
        bool readable = true, writable = false;
        EXPECT_EQ(c.isPropertyReadable(k.index, readable), k.answer);
        EXPECT_EQ(c.isPropertyWritable(k.index, writable), k.answer);
        EXPECT_EQ(readable, k.readable);
        EXPECT_EQ(writable, k.writable);
    }
}

TEST(MemberTable, GetAndSetRunOnlyInsideTheTable) {
    Recorder c;
    NoArgs args;
    Value v = Value::ofText("kept");
    EXPECT_EQ(c.getProperty(3, v), Answer::False);
    EXPECT_EQ(c.setProperty(-1, args), Answer::False);
    EXPECT_EQ(v.text, "kept");
    // The range check comes before the hooks: neither refused call left an entry, and the value
    // kept its text.
    EXPECT_TRUE(c.seen.empty());
    EXPECT_EQ(c.getProperty(2, v), Answer::Ok);
    EXPECT_EQ(v.integer, 20);
    // The table's readable and writable flags are for the host to consult.
    EXPECT_EQ(c.setProperty(1, args), Answer::Ok);
    EXPECT_EQ(c.seen, (std::vector<std::string>{"get 2", "set 1"}));
}

TEST(MemberTable, ParameterCountsAndReturnValues) {
    Recorder c;
    const struct { long method; Answer countAnswer; long count; bool returns; } cases[] = {
        {0, Answer::Ok, 0, false}, {1, Answer::Ok, 2, true}, {2, Answer::Ok, 1, false},
        {3, Answer::False, -7, false}, {-1, Answer::False, -7, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.method);
        // No row has a count of -7, so finding it afterwards means the output was not written.
        long count = -7;
        EXPECT_EQ(c.parameterCount(k.method, count), k.countAnswer);
        EXPECT_EQ(count, k.count);
        // Starts as the opposite of what is expected, so the call must write it every time. For
        // indexes 3 and -1 that means true becomes false.
        bool has = !k.returns;
        EXPECT_EQ(c.hasReturnValue(k.method, has), Answer::Ok);   // also outside the table
        EXPECT_EQ(has, k.returns);
    }
}

TEST(MemberTable, ACallOfTheWrongKindOrOutsideTheTableRunsNothing) {
    Recorder c;
    NoArgs args;
    // Method 1 is refused for being a function, 3 and -1 for lying outside the table.
    for (long m : {1L, 3L, -1L}) EXPECT_EQ(c.callProcedure(m, args), Answer::False) << m;
    // Here 0 and 2 are refused as procedures, and the caller's value must survive each refusal.
    for (long m : {0L, 2L, 3L, -1L}) {
        Value v = Value::ofText("untouched");
        EXPECT_EQ(c.callFunction(m, args, v), Answer::False) << m;
        EXPECT_EQ(v.text, "untouched") << m;
    }
    // One recorder served all seven refused calls, so a single one slipping through would show
    // here.
    EXPECT_TRUE(c.seen.empty());

    // The right kind on the same recorder does get through, so the refusals above came from kind
    // and range.
    EXPECT_EQ(c.callProcedure(2, args), Answer::Ok);
    Value v;
    EXPECT_EQ(c.callFunction(1, args, v), Answer::Ok);
    EXPECT_EQ(v.text, "done");
    EXPECT_EQ(c.seen, (std::vector<std::string>{"call 2", "call 1"}));
}

}  // namespace
