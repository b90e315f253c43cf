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

// The flags are readable, then writable: row 0 allows both, row 1 reading, row 2 writing.
constexpr PropertyInfo kProperties[] = {
    {Kind::Integer, true, true},
    {Kind::Text, true, false},
    {Kind::Real, false, true},
};
// Parameter count, then whether a value is returned: method 1 is the one function, 0 and 2 are
// procedures.
constexpr MethodInfo kMethods[] = {
    {0, false},
    {2, true},
    {1, false},
};
constexpr frame::MemberTable kMembers(kProperties, kMethods);

// Every conversion fails; that is enough here because Recorder never looks at its arguments.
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
    Answer get(long index, Value& out) override {
        seen.push_back("get " + std::to_string(index));
        // Ten times the index, so the value shows which index arrived: property 2 gives 20.
        out = Value::ofInteger(static_cast<int32_t>(index) * 10);
        return Answer::Ok;
    }
    Answer set(long index, const frame::Args&) override {
        seen.push_back("set " + std::to_string(index));
        return Answer::Ok;
    }
    Answer call(long method, frame::Args&, Value& result) override {
        seen.push_back("call " + std::to_string(method));
        result = Value::ofText("done");
        return Answer::Ok;
    }
};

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
        // The start values are opposite, true and false, and the last two cases expect exactly
        // these back: outside the table the answer is False and neither variable is written.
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
    // Holds a text so that a refused read which wrote to it would show.
    Value v = Value::ofText("kept");
    EXPECT_EQ(c.getProperty(3, v), Answer::False);
    EXPECT_EQ(c.setProperty(-1, args), Answer::False);
    EXPECT_EQ(v.text, "kept");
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
        // -7 can be no real count, so seeing it again means that the variable was left alone.
        long count = -7;
        EXPECT_EQ(c.parameterCount(k.method, count), k.countAnswer);
        EXPECT_EQ(count, k.count);
        // Starts as the opposite of what is expected, so the method has to write it. Outside the
        // table it answers Ok and false, where parameterCount answers False and writes nothing.
        bool has = !k.returns;
        EXPECT_EQ(c.hasReturnValue(k.method, has), Answer::Ok);   // also outside the table
        EXPECT_EQ(has, k.returns);
    }
}

TEST(MemberTable, ACallOfTheWrongKindOrOutsideTheTableRunsNothing) {
    Recorder c;
    NoArgs args;
    // Method 1 exists but returns a value, so calling it as a procedure is refused just like the
    // indexes 3 and -1 outside the table.
    for (long m : {1L, 3L, -1L}) EXPECT_EQ(c.callProcedure(m, args), Answer::False) << m;
    // The reverse: 0 and 2 are procedures, so callFunction refuses them and leaves the result as
    // it was.
    for (long m : {0L, 2L, 3L, -1L}) {
        Value v = Value::ofText("untouched");
        EXPECT_EQ(c.callFunction(m, args, v), Answer::False) << m;
        EXPECT_EQ(v.text, "untouched") << m;
    }
    EXPECT_TRUE(c.seen.empty());

    // The matching kinds still get through, so the empty record above is due to the refusals.
    EXPECT_EQ(c.callProcedure(2, args), Answer::Ok);
    Value v;
    EXPECT_EQ(c.callFunction(1, args, v), Answer::Ok);
    EXPECT_EQ(v.text, "done");
    EXPECT_EQ(c.seen, (std::vector<std::string>{"call 2", "call 1"}));
}

}  // namespace
