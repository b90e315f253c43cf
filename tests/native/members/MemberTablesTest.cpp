// What each driver's extension object tells the host about its members —
// names in both languages, kinds, access, parameter counts, return values,
// which method GetMethodName leaves out — equals the frozen tables of
// tests/dist/member-tables.tsv line by line: a member keeps its index and
// all it answers, and a new one can only come after the frozen ones.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "dislet/DisplayObject.h"
#include "kassin/KassinObject.h"
#include "kassin/link/LinkAlerts.h"
#include "rivona/RivonaObject.h"
#include "sim/core/VirtualSystem.h"

namespace {

using frame::Answer;
using Lines = std::vector<std::string>;

// The fixture's lines of one driver.
Lines frozen(const std::string& driver) {
    std::ifstream file(ZV_MEMBER_TABLES_TSV);
    Lines out;
    for (std::string line; std::getline(file, line);)
        if (line.rfind(driver + "\t", 0) == 0) out.push_back(line);
    return out;
}

std::string utf8(const std::u16string& s) { return text::cp1251ToUtf8(text::toCp1251(s)); }
const char* bit(bool on) { return on ? "1" : "0"; }

const char* kindName(frame::Value::Kind k) {
    switch (k) {
    case frame::Value::Kind::Integer: return "Integer";
    case frame::Value::Kind::Real: return "Real";
    case frame::Value::Kind::Text: return "Text";
    case frame::Value::Kind::Empty: break;
    }
    return "Empty";
}

std::string row(const std::string& driver, const char* member, long index, int base, const std::u16string& english,
                const std::u16string& russian) {
    return driver + "\t" + member + "\t" + std::to_string(index) + "\t" + std::to_string(base + index) + "\t" +
           utf8(english) + "\t" + utf8(russian);
}

// The component's answers to the host's questions, as the fixture's lines;
// each name also finds its own index.
Lines answers(const std::string& driver, const frame::Component& c) {
    Lines out;
    long i = 0;
    for (std::u16string english; c.propertyName(i, 0, english) == Answer::Ok; ++i) {
        std::u16string russian;
        bool readable = false, writable = false;
        EXPECT_EQ(c.propertyName(i, 1, russian), Answer::Ok);
        EXPECT_EQ(c.isPropertyReadable(i, readable), Answer::Ok);
        EXPECT_EQ(c.isPropertyWritable(i, writable), Answer::Ok);
        EXPECT_EQ(c.propertyNames().lookup(english), i);
        EXPECT_EQ(c.propertyNames().lookup(russian), i);
        out.push_back(row(driver, "property", i, frame::kPropertyNameBase, english, russian) + "\t" +
                      kindName(c.members().property(i).kind) + "\t" + bit(readable) + "\t" + bit(writable));
    }
    bool flag = false;
    EXPECT_EQ(c.isPropertyReadable(i, flag), Answer::False) << "the names end where the table ends";
    i = 0;
    for (long parameters = -1; c.parameterCount(i, parameters) == Answer::Ok; ++i) {
        std::u16string english, russian;
        const bool listed = c.methodName(i, 0, english) == Answer::Ok;
        EXPECT_EQ(c.methodName(i, 1, russian) == Answer::Ok, listed);
        if (!listed) {
            EXPECT_EQ(english + russian, u"") << "an unlisted name answers empty";
            english = c.methodNames().name(i, 0);   // LookupMethod still finds it
            russian = c.methodNames().name(i, 1);
        }
        bool returns = false;
        EXPECT_EQ(c.hasReturnValue(i, returns), Answer::Ok);
        EXPECT_EQ(c.methodNames().lookup(english), i);
        EXPECT_EQ(c.methodNames().lookup(russian), i);
        out.push_back(row(driver, "method", i, frame::kMethodNameBase, english, russian) + "\t" +
                      std::to_string(parameters) + "\t" + bit(returns) + "\t" + bit(listed));
    }
    std::u16string none = u"x";
    EXPECT_EQ(c.methodName(i, 0, none), Answer::False) << "the names end where the table ends";
    return out;
}

// The answers' lines that the frozen ones cover: per kind of member the
// first as many as the fixture holds.
Lines covered(const Lines& answered, const Lines& frozenLines) {
    Lines out;
    for (const char* member : {"\tproperty\t", "\tmethod\t"}) {
        std::size_t frozenCount = 0, taken = 0;
        for (const std::string& l : frozenLines) frozenCount += l.find(member) != std::string::npos;
        for (const std::string& l : answered)
            if (l.find(member) != std::string::npos && taken < frozenCount) out.push_back(l), ++taken;
    }
    return out;
}

TEST(MemberTables, RivonaAnswersAsFrozen) {
    sim::VirtualSystem system;
    rivona::StdioDbfFileSystem files;
    rivona::RivonaProcess process(system, files);
    const rivona::RivonaObject object(process);
    ASSERT_EQ(frozen("rivona").size(), 7u + 13);
    EXPECT_EQ(covered(answers("rivona", object), frozen("rivona")), frozen("rivona"));
}

TEST(MemberTables, DisletAnswersAsFrozen) {
    sim::VirtualSystem system;
    const dislet::DisplayObject object(system);
    ASSERT_EQ(frozen("dislet").size(), 8u + 15);
    EXPECT_EQ(covered(answers("dislet", object), frozen("dislet")), frozen("dislet"));
}

TEST(MemberTables, KassinAnswersAsFrozen) {
    sim::VirtualSystem system;
    kassin::RecordingLinkAlerts alerts;
    kassin::KassinModule module(system, alerts);
    const kassin::KassinObject object(system, module);
    ASSERT_EQ(frozen("kassin").size(), 44u + 31);
    EXPECT_EQ(covered(answers("kassin", object), frozen("kassin")), frozen("kassin"));
}

}  // namespace
