// Field values: numbers with blanks, in a comma locale, integer rounding,
// texts read as numbers, code page 866 to 1251, dates and logicals.
#include "TableFiles.h"

#include <clocale>
#include <cstdlib>
#include <optional>

#include "common/Cp1251.h"

using namespace tbtest;
using rivona::DbfError;
using rivona::DbfTable;

namespace {

std::string cp(const char* utf8) { return text::utf8ToCp1251(utf8); }

// A value read, or the reader's error.
template <typename T>
struct Read {
    // Stays empty when the read raised an error. After a success the error text is empty instead,
    // so comparing it with an expected message also catches a value that should have been refused.
    std::optional<T> value;
    std::string error;
};

// The caller names T, as in read<int>, and F is deduced from the lambda. Catching the error here
// lets one row's remaining checks go on.
template <typename T, typename F>
Read<T> read(F f) {
    Read<T> r;
    try {
        r.value = f();
    } catch (const DbfError& e) {
        r.error = e.what();
    }
    return r;
}

}  // namespace

// numbers.dbf, row by row: NAME, VAL N(7,2), HALF N(6,1), BIG N(14,0), TXT C(8).
TEST_F(Tables, NumbersTextsAndRoundingRowByRow) {
    struct Row {
        std::optional<double> val;        // ValueAsFloat("VAL")
        const char* valText;              // ValueAsString("VAL")
        int halfInteger;                  // ValueAsInteger("HALF")
        std::optional<int> big;           // ValueAsInteger("BIG"); nothing: out of range
        std::optional<double> txtFloat;   // ValueAsFloat("TXT"); nothing: not a number
        std::optional<int> txtInteger;    // ValueAsInteger("TXT")
    };
    // HALF shows that ties round to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2,
    // 0.5 gives 0 and 1.5 gives 2. BIG shows both int limits accepted and 2^31, one above the
    // upper limit, refused. Blanks in a numeric field read as 0, but an empty TXT is an error.
    // Text is not rounded either: "4.25" reads as a float and is refused as an integer.
    const Row rows[] = {
        {12.5, "12.50", 2, 0, 42, 42},                                      // "  12.50", 2.5, "  42  "
        {0.0, "", 4, std::nullopt, 4.25, std::nullopt},                     // blanks, 3.5, 2^31, "4.25"
        {-7.25, "-7.25", -2, -2147483647 - 1, std::nullopt, std::nullopt},  // -2.5, "x1"
        {0.01, "0.01", 0, 2147483647, std::nullopt, std::nullopt},          // 0.5, ""
        {99.99, "99.99", 2, 0, -17, -17},                                   // 1.5, blank BIG, "-17"
    };
    open("numbers.dbf");
    int n = 0;
    for (reader.First(); !reader.Eof(); reader.Next(), ++n) {
        // Stops before the index passes the five expected rows if the reader delivers too many.
        ASSERT_LT(n, 5);
        const Row& e = rows[n];
        SCOPED_TRACE("row " + std::to_string(n));
        EXPECT_DOUBLE_EQ(reader.ValueAsFloat("VAL"), *e.val);
        EXPECT_EQ(reader.ValueAsString("VAL"), e.valText);
        EXPECT_EQ(reader.ValueAsInteger("HALF"), e.halfInteger);
        const auto big = read<int>([&] { return reader.ValueAsInteger("BIG"); });
        if (e.big)
            EXPECT_EQ(big.value, e.big) << big.error;
        else
            EXPECT_EQ(big.error, "Field 'BIG' value is out of the integer range");
        // The start of this message is not compared, only the part that tells a float refusal from
        // the integer refusal below.
        const auto tf = read<double>([&] { return reader.ValueAsFloat("TXT"); });
        if (e.txtFloat)
            EXPECT_EQ(tf.value, e.txtFloat) << tf.error;
        else
            EXPECT_NE(tf.error.find("is not a valid floating point value"), std::string::npos) << tf.error;
        const auto ti = read<int>([&] { return reader.ValueAsInteger("TXT"); });
        if (e.txtInteger)
            EXPECT_EQ(ti.value, e.txtInteger) << ti.error;
        else
            EXPECT_NE(ti.error.find("is not a valid integer value"), std::string::npos) << ti.error;
    }
    // Too few rows would otherwise pass unnoticed, since the loop checks only what it is given.
    EXPECT_EQ(n, 5);
}

TEST_F(Tables, NumbersReadTheSameInACommaLocale) {
    ::setenv("LOCPATH", ZV_LOCPATH, 1);
    // LOCPATH has to be set before this call, because the C library looks there while loading the
    // locale.
    const char* set = std::setlocale(LC_ALL, "ru_RU.UTF-8");
    ASSERT_NE(set, nullptr) << "the comma locale was not built into " ZV_LOCPATH " (Debian package locales)";
    // Proves that the comma is really in force; with a point the reads below would pass without
    // testing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    open("numbers.dbf");
    const double val = reader.ValueAsFloat("VAL");
    const std::string valText = reader.ValueAsString("VAL");
    const int half = reader.ValueAsInteger("HALF");
    // Moves to row 1, whose TXT is "4.25": a parser that followed the locale would stop at the
    // point.
    reader.Next();
    const double txt = reader.ValueAsFloat("TXT");
    // The locale belongs to the whole process, so the values are collected first and it is put
    // back before they are checked and before later tests run.
    std::setlocale(LC_ALL, "C");
    EXPECT_DOUBLE_EQ(val, 12.5);
    EXPECT_EQ(valText, "12.50");
    EXPECT_EQ(half, 2);
    EXPECT_DOUBLE_EQ(txt, 4.25);
}

TEST_F(Tables, NumberParseIgnoresBlanksAndTakesOnlyAPoint) {
    struct Case { const char* text; std::optional<double> value; };
    // Blanks, tabs and carriage returns are dropped at the ends only, so "1 2" is refused. So are
    // a comma, a doubled sign, and a sign or point without digits.
    const Case cases[] = {{"  12.50", 12.5}, {"12.50  ", 12.5}, {"\t-3\r", -3.0}, {"+2.5", 2.5}, {"1e3", 1000.0},
                          {"", std::nullopt}, {"   ", std::nullopt}, {"12,50", std::nullopt}, {"1 2", std::nullopt},
                          {"*****", std::nullopt}, {"++1", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt}};
    for (const Case& c : cases) {
        // None of the expected values is -99, so a parse that reports success without storing a
        // number is caught.
        double v = -99;
        const bool ok = DbfTable::ParseNumber(c.text, v);
        EXPECT_EQ(ok, c.value.has_value()) << '"' << c.text << '"';
        if (ok && c.value) {
            EXPECT_DOUBLE_EQ(v, *c.value) << '"' << c.text << '"';
        }
    }
}

TEST_F(Tables, CyrillicTextComesFromCodePage866) {
    const std::vector<std::uint8_t> file = fileBytes(fs::path(ZV_TABLES) / "cyrillic.dbf");
    // The header length is also the offset of the first record. The extra 1 below skips its
    // deletion mark, and the four bytes compared are "ХЛЕБ" in code page 866. Checking them first
    // separates a badly written table from a reader that converts wrongly.
    const std::size_t first = file[8] | (file[9] << 8);
    ASSERT_EQ(std::vector<std::uint8_t>(file.begin() + first + 1, file.begin() + first + 5),
              (std::vector<std::uint8_t>{0x95, 0x8B, 0x85, 0x81}))
        << "the writer did not write code page 866";
    open("cyrillic.dbf");
    // The field is 10 bytes wide, so 4 letters are followed by 6 blanks.
    EXPECT_EQ(reader.ValueAsString("NAME"), cp("ХЛЕБ") + std::string(6, ' '));
    EXPECT_EQ(reader.ValueAsString("MIXED"), cp("рядом") + std::string(5, ' '));
    reader.Next();
    // Ё (0xF0) passes unchanged: in 1251 that byte is "р".
    EXPECT_EQ(reader.ValueAsString("NAME"), "\xF0" + cp("лка") + std::string(6, ' '));
    EXPECT_EQ(reader.ValueAsString("MIXED"), cp("абвгдежзий"));
    reader.Next();
    EXPECT_EQ(reader.ValueAsString("NAME"), "\xB3" + cp("стол") + std::string(5, ' '));  // box drawing unchanged
    reader.Close();
    // Declares the table's text to be in 1251 already, so the same bytes must come back
    // unconverted. It is set while the reader is closed, ahead of the next open.
    reader.CharSet = rivona::DbfCharSet::Cp1251;
    open("cyrillic.dbf");
    EXPECT_EQ(reader.ValueAsString("NAME"), std::string("\x95\x8B\x85\x81") + std::string(6, ' '));
}

TEST_F(Tables, EveryByteOfCodePage866) {
    // The letters of code page 866 at 0x80..0xAF and 0xE0..0xEF, in order.
    const std::u16string letters = u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп" u"рстуфхцчшщъыьэюя";
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string converted = DbfTable::Dos866To1251(all);
    // Advances only on letter bytes, because the letters sit in two separate ranges with other
    // characters at 0xB0..0xDF between them.
    std::size_t letter = 0;
    for (int b = 0; b < 256; ++b) {
        // The ranges hold 48 and 16 codes, together the 64 letters listed. Every other byte, 0xF0
        // and above included, must come through unchanged.
        const bool isLetter = (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF);
        const unsigned char expected =
            isLetter ? text::utf16ToCp1251(letters[letter++]) : static_cast<unsigned char>(b);
        EXPECT_EQ(static_cast<unsigned char>(converted[b]), expected) << "byte " << b;
    }
    // Confirms that the list and the ranges agree, so no letter was left untested.
    EXPECT_EQ(letter, letters.size());
}

TEST_F(Tables, DatesAndLogicals) {
    open("kinds.dbf");
    struct Row { const char* l1Text; int l1; };
    // The third row's logical is blank. As an integer it reads 0 just like False, so only the
    // empty text tells the two apart.
    const Row rows[] = {{"True", 1}, {"False", 0}, {"", 0}};
    int n = 0;
    for (reader.First(); !reader.Eof(); reader.Next(), ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(reader.ValueAsString("D1"), "");   // a blank date has no value
        EXPECT_EQ(reader.ValueAsFloat("D1"), 0.0);
        EXPECT_EQ(reader.ValueAsString("L1"), rows[n].l1Text);
        EXPECT_EQ(reader.ValueAsInteger("L1"), rows[n].l1);
    }
    EXPECT_EQ(n, 3);
}
