/*
 * Checks a table of two-language names, in which one string holds an English name, a comma and a
 * Russian name. The first test covers the split: alias 0 takes the text before the first comma,
 * the other alias values tried take the text after it. The remaining tests share a five-entry
 * fixture and check that lookup turns a name in either language into the index of its entry, or
 * -1.
 */
#include <gtest/gtest.h>

#include "frame/NameTable.h"

namespace {

using frame::NameTable;
using frame::SplitAliasName;

TEST(SplitAliasName, TakesTextBeforeAndAfterTheFirstComma) {
    struct Case { std::u16string entry; long alias; std::u16string expected; };
    const Case cases[] = {
        {u"PrnCheck,ПечатьЧека", 0, u"PrnCheck"},
        {u"PrnCheck,ПечатьЧека", 1, u"ПечатьЧека"},
        {u"PrnCheck,ПечатьЧека", 7, u"ПечатьЧека"},
        {u"PrnCheck,ПечатьЧека", -1, u"ПечатьЧека"},
        {u"NoComma", 0, u"NoComma"},
        {u"NoComma", 1, u""},
        {u"A,B,C", 0, u"A"},
        {u"A,B,C", 1, u"B,C"},
        {u",Русское", 0, u""},
        {u"English,", 1, u""},
        {u"", 0, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitAliasName(c.entry, c.alias), c.expected) << "alias " << c.alias;
}

class NameTableLookup : public ::testing::Test {
protected:
    // Positions matter because lookup returns an index: "Twin" repeats at 1 and 3, "Lone" at 2 has
    // no comma, and "Connect" stands before the comma in entry 0 and after it in entry 4.
    NameTable table{{u"Connect,Соединить", u"Twin,Первый", u"Lone", u"Twin,Второй", u"Other,Connect"}};
};

TEST_F(NameTableLookup, FindsEitherLanguageExactly) {
    EXPECT_EQ(table.lookup(u"Соединить"), 0);
    EXPECT_EQ(table.lookup(u"Lone"), 2);
    EXPECT_EQ(table.lookup(u"Второй"), 3);
}

TEST_F(NameTableLookup, IsCaseSensitiveAndWholeName) {
    for (const char16_t* miss : {u"connect", u"CONNECT", u"соединить", u"Connect ", u"Conn", u"lone"})
        EXPECT_EQ(table.lookup(miss), -1);
}

TEST_F(NameTableLookup, EmptyNameMatchesTheEmptyRussianNameOfAnEntryWithoutComma) {
    EXPECT_EQ(table.lookup(u""), 2);
    EXPECT_EQ(NameTable({u"A,B", u"C,D"}).lookup(u""), -1);
}

TEST_F(NameTableLookup, LaterMatchWins) {
    // "Twin" names entries 1 and 3; "Connect" is entry 0's English and entry 4's Russian name.
    EXPECT_EQ(table.lookup(u"Twin"), 3);
    EXPECT_EQ(table.lookup(u"Connect"), 4);
}

TEST_F(NameTableLookup, NamesOutsideTheTableAreEmpty) {
    EXPECT_EQ(table.name(0, 0), u"Connect");
    EXPECT_EQ(table.name(0, 1), u"Соединить");
    EXPECT_EQ(table.name(2, 1), u"");
    EXPECT_EQ(table.name(5, 0), u"");
    EXPECT_EQ(table.name(-1, 0), u"");
    EXPECT_FALSE(table.contains(5));
    EXPECT_TRUE(table.contains(4));
}

}  // namespace
