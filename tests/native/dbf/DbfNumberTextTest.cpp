// The text form of numeric fields: every number is written in full with the
// field's decimals, however long that makes it, and the text parses back to
// the number (a text that does not is garbage in a receipt line).
#include "TableFiles.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace tbtest;
using rivona::DbfTable;

namespace {

// A one-row table with one numeric field NAME N(length, decimals) holding `cell`.
std::vector<std::uint8_t> numericNameTable(int length, int decimals, const std::string& cell) {
    std::vector<std::uint8_t> t(32 + 32 + 1, 0);
    t[0] = 0x03;
    t[4] = 1;                                   // one record
    t[8] = 65;                                  // header length
    t[10] = static_cast<std::uint8_t>(1 + length);
    std::memcpy(&t[32], "NAME", 4);
    t[32 + 11] = 'N';
    t[32 + 16] = static_cast<std::uint8_t>(length);
    t[32 + 17] = static_cast<std::uint8_t>(decimals);
    t[64] = 0x0D;
    t.push_back(' ');                           // live row
    std::string field = cell;
    field.insert(0, static_cast<std::size_t>(length) - std::min<std::size_t>(field.size(), length), ' ');
    t.insert(t.end(), field.begin(), field.begin() + length);
    return t;
}

std::string fixedText(double v, int decimals) {
    const int n = std::snprintf(nullptr, 0, "%.*f", decimals, v);
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(&s[0], s.size(), "%.*f", decimals, v);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

}  // namespace

TEST_F(Tables, NumericTextIsWrittenInFullAndParsesBack) {
    struct Case {
        const char* cell;
        int length;
        int decimals;
        std::size_t textLength;   // of the full fixed text
    };
    const Case cases[] = {
        {"12.5", 7, 2, 5},          // an ordinary price
        {"1E70", 10, 2, 74},        // past the 64 characters of a short buffer
        {"-1E70", 10, 2, 75},
        {"1E308", 10, 0, 0},        // no decimals: the shortest form
        {"1.5E-5", 10, 70, 72},     // many decimals
        {"-1.7E308", 10, 255, 566}, // the longest a double and a decimal count can make
        {"0.125", 6, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const fs::path file = dir / "numbers.dbf";
        {
            const std::vector<std::uint8_t> bytes = numericNameTable(c.length, c.decimals, c.cell);
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        reader.TableName = file.string();
        reader.Open();
        ASSERT_FALSE(reader.Eof());
        const double number = reader.ValueAsFloat("NAME");
        const std::string text = reader.ValueAsString("NAME");
        if (c.decimals > 0) {
            EXPECT_EQ(text, fixedText(number, c.decimals));
            EXPECT_EQ(text.size(), c.textLength);
        }
        EXPECT_EQ(text.find_first_not_of("-0123456789.e+"), std::string::npos) << text;
        double back = 0;
        ASSERT_TRUE(DbfTable::ParseNumber(text, back)) << text;
        EXPECT_NEAR(back, number, c.decimals > 0 ? 0.5 * std::pow(10.0, -c.decimals) + std::fabs(number) * 1e-15 : 0.0);
        reader.Close();
    }
}

TEST_F(Tables, NonFiniteNumbersReadAsTheirNames) {
    const struct { const char* cell; const char* text; } cases[] = {{"inf", "inf"}, {"-inf", "-inf"}, {"nan", "nan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const fs::path file = dir / "numbers.dbf";
        {
            const std::vector<std::uint8_t> bytes = numericNameTable(6, 2, c.cell);
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        reader.TableName = file.string();
        reader.Open();
        EXPECT_EQ(reader.ValueAsString("NAME"), c.text);
        reader.Close();
    }
}
