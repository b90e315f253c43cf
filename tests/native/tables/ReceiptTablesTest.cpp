// zv-tables' text format and the bytes of the tables it writes: exact
// header, descriptors and records, every row read back by rivona's reader,
// and each refusal with its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/Cp1251.h"
#include "rivona/DbfTable.h"
#include "tools/tables/ReceiptTableFiles.h"
#include "tools/tables/ReceiptText.h"

namespace {

using tables::ReceiptTable;

// Literals in this source are UTF-8 while the parsed receipt holds Windows-1251 bytes, so an
// expected text passes through here before it is compared.
std::string cp1251(const std::string& utf8) { return text::utf8ToCp1251(utf8); }

// The file is opened in binary mode so that its line ends and bytes reach decodeReceiptFile
// unchanged. The checks inside are EXPECT, not ASSERT, because ASSERT can't be used in a function
// that returns a value; a bad sample is therefore reported and the caller carries on with what was
// parsed.
tables::ReceiptText parsedSample() {
    std::ifstream in(ZV_SAMPLE_RECEIPT, std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    std::string text, problem;
    EXPECT_TRUE(tables::decodeReceiptFile(data.str(), text, problem)) << problem;
    const tables::ParsedReceipt parsed = tables::parseReceiptText(text);
    // front() is evaluated only when the expectation fails, which is just when the list has an
    // element.
    EXPECT_TRUE(parsed.Errors.empty()) << parsed.Errors.front();
    return parsed.Receipt;
}

// Reads a little-endian 16-bit number: the bytes A1 00 give 161. The casts matter where char is
// signed, since A1 would otherwise extend to a negative int and spoil the result. The caller must
// make sure that at + 1 lies inside the string.
unsigned u16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

TEST(ReceiptTables, TheSampleBodyIsDbaseThreeInCodePage866WithRightAlignedNumbers) {
    const std::string b = tables::receiptTableBytes(parsedSample(), ReceiptTable::Body, {2027, 1, 3});
    // Version byte 3, then the date as year since 1900, month and day: 2027 - 1900 = 127 = 0x7F.
    EXPECT_EQ(b.substr(0, 4), std::string("\x03\x7F\x01\x03", 4));
    // The length is passed explicitly because the literal holds NUL bytes, at which the plain
    // string constructor would stop.
    EXPECT_EQ(b.substr(4, 4), std::string("\x03\0\0\0", 4));       // 3 records
    const unsigned headerLength = u16(b, 8), recordLength = u16(b, 10);
    // 161 bytes: the 32-byte main header, four descriptors of 32 bytes and the one-byte
    // terminator.
    EXPECT_EQ(headerLength, 32u + 4 * 32 + 1);
    // 78 bytes: the deletion flag takes the first one, then the four fields follow without
    // separators.
    EXPECT_EQ(recordLength, 1u + 51 + 12 + 12 + 2);
    const char* names[] = {"NAME", "PRICE", "KOLVO", "OTDEL"};
    const char types[] = {'C', 'N', 'N', 'N'};
    const int lengths[] = {51, 12, 12, 2}, decimals[] = {0, 2, 3, 0};
    for (int k = 0; k < 4; ++k) {
        const std::string d = b.substr(32 + 32 * static_cast<std::size_t>(k), 32);
        // A field name fills 11 bytes and is padded with NULs: NAME is four letters and seven
        // NULs.
        EXPECT_EQ(d.substr(0, 11), std::string(names[k]) + std::string(11 - std::strlen(names[k]), '\0'));
        EXPECT_EQ(d[11], types[k]);
        EXPECT_EQ(static_cast<unsigned char>(d[16]), lengths[k]);
        EXPECT_EQ(static_cast<unsigned char>(d[17]), decimals[k]);
    }
    EXPECT_EQ(b[headerLength - 1], '\x0D');
    const std::string first = b.substr(headerLength, recordLength);
    // " " then ХЛЕБ РЖАНОЙ in code page 866
    EXPECT_EQ(first.substr(0, 12), std::string("\x20\x95\x8B\x85\x81\x20\x90\x86\x80\x8D\x8E\x89"));
    // Offsets count from the deletion flag: the name takes 1 to 51, PRICE 52 to 63, KOLVO 64 to 75
    // and OTDEL 76 to 77. Numbers are padded with spaces on the left and always carry the decimals
    // of their descriptor, so a quantity of 2 is written as 2.000.
    EXPECT_EQ(first.substr(52, 12), "       12.34");
    EXPECT_EQ(first.substr(64, 12), "       2.000");
    EXPECT_EQ(first.substr(76, 2), " 1");
    const std::string third = b.substr(headerLength + 2 * recordLength, recordLength);
    EXPECT_EQ(third.substr(64, 12), "       1.250");
    EXPECT_EQ(b.back(), '\x1A');
    // 161 + 3 * 78 + 1 = 396: nothing stands between the records, and a single end mark follows
    // the last one.
    EXPECT_EQ(b.size(), headerLength + 3 * recordLength + 1);
}

TEST(ReceiptTables, EveryTableReadsBackThroughTheDriversReader) {
    const tables::ReceiptText receipt = parsedSample();
    ASSERT_EQ(receipt.Header.size(), 3u);
    ASSERT_EQ(receipt.Body.size(), 3u);
    ASSERT_EQ(receipt.Footer.size(), 2u);
    // The three tables take turns in this one file; mode "wb" empties it before each is written.
    const std::string path = ::testing::TempDir() + "zv-tables-readback.dbf";
    rivona::StdioDbfFileSystem files;
    for (const tables::ReceiptTableFile& file : tables::kReceiptTableFiles) {
        SCOPED_TRACE(file.FileName);
        const std::string bytes = tables::receiptTableBytes(receipt, file.Table, {2027, 1, 3});
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        rivona::DbfTable reader(files);
        reader.TableName = path;
        reader.Open();
        std::size_t row = 0;
        // row follows the reader. A row too many makes at() throw, and a row too few is caught by
        // the count after the loop.
        for (reader.First(); !reader.Eof(); reader.Next(), ++row) {
            std::string name = reader.ValueAsString("NAME");
            // Removes the padding of the fixed-width field. For an all-blank name find_last_not_of
            // gives npos, npos + 1 wraps to 0, and the whole string is erased.
            name.erase(name.find_last_not_of(' ') + 1);
            if (file.Table == ReceiptTable::Body) {
                const tables::PurchaseRow& p = receipt.Body.at(row);
                EXPECT_EQ(name, p.Name);
                // The receipt keeps prices as whole hundredths and quantities as whole
                // thousandths: 1234 stands for 12.34 and 1250 for 1.250.
                EXPECT_DOUBLE_EQ(reader.ValueAsFloat("PRICE"), p.PriceHundredths / 100.0);
                EXPECT_DOUBLE_EQ(reader.ValueAsFloat("KOLVO"), p.QuantityThousandths / 1000.0);
                EXPECT_EQ(reader.ValueAsInteger("OTDEL"), p.Department);
            } else {
                const auto& lines = file.Table == ReceiptTable::Header ? receipt.Header : receipt.Footer;
                EXPECT_EQ(name, lines.at(row).Text);
                EXPECT_EQ(reader.ValueAsInteger("WIDE"), lines.at(row).Wide);
            }
        }
        // The reader lets go of the file before the next round rewrites it and before the final
        // remove.
        reader.Close();
        EXPECT_EQ(row, file.Table == ReceiptTable::Body ? 3u : file.Table == ReceiptTable::Header ? 3u : 2u);
    }
    // Fixed values from the sample itself. The loop above only compares the table with the parsed
    // receipt, so a parsing mistake would show up on both sides and pass there.
    EXPECT_EQ(receipt.Header[0].Text, cp1251("ЗЕЛВАР"));
    EXPECT_EQ(receipt.Header[0].Wide, 1);
    EXPECT_EQ(receipt.Body[2].QuantityThousandths, 1250);
    std::remove(path.c_str());
}

TEST(ReceiptTables, ACharacterIsWrittenOnlyWhenTheReaderGivesItBack) {
    int safe = 0;
    // Tries each byte but NUL as a one-character text. A refusal is acceptable here; an accepted
    // byte must come back unchanged from the reader's own conversion.
    for (int c = 1; c < 256; ++c) {
        const std::string one(1, static_cast<char>(c));
        std::string cp866;
        if (!tables::toTable866(one, cp866)) continue;
        ++safe;
        EXPECT_EQ(rivona::DbfTable::Dos866To1251(cp866), one) << "byte " << c;
    }
    // 95 characters from space to tilde, and 32 capital plus 32 small Cyrillic letters. Without
    // this count, a toTable866 that refused everything would pass the loop.
    EXPECT_EQ(safe, 95 + 64);   // printable ASCII and А..я
    for (const char* refused : {"Ё", "ё", "№", "«", "»"}) {
        std::string cp866;
        EXPECT_FALSE(tables::toTable866(cp1251(refused), cp866)) << refused;
    }
}

// The text is converted to Windows-1251 before it is parsed, but the error is compared as it
// stands: messages are UTF-8 even where they quote the input.
struct BadText {
    const char* text;
    const char* error;
};

TEST(ReceiptTables, ARowTheTableCannotHoldIsRefusedWithItsLine) {
    const BadText cases[] = {
        {"[ПОКУПКИ]\nХЛЕБ;12.345;1;1\n", "line 2: price 12.345 has more than 2 decimals"},
        {"[ПОКУПКИ]\nХЛЕБ;12;1.2345;1\n", "line 2: quantity 1.2345 has more than 3 decimals"},
        {"[ПОКУПКИ]\nХЛЕБ;12;1\n", "line 2: a purchase is NAME;PRICE;QUANTITY;DEPARTMENT"},
        {"[ПОКУПКИ]\nХЛЕБ;abc;1;1\n", "line 2: price «abc» is not a number"},
        {"[ПОКУПКИ]\nХЛЕБ;1;1;один\n", "line 2: department «один» is not a whole number the field holds"},
        {"[ПОКУПКИ]\nХЛЕБ;1;1;100\n", "line 2: department «100» is not a whole number the field holds"},
        {"[ЗАГОЛОВОК]\nЁЛКА\n", "line 2: the driver would read «Ё» as another character"},
        {"[ЗАГОЛОВОК]\nЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩ\n", "line 2: «ЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩ» is 18 characters, the field holds 17"},
        {"[ЗАГОЛОВОК]\nМАГАЗИН;2\n", "line 2: WIDE «2» is neither 0 nor 1"},
        {"ХЛЕБ;1;1;1\n", "line 1: a row before the first section"},
        {"# x\n\n[ИТОГ]\n", "line 3: unknown section [ИТОГ]"},
    };
    for (const BadText& c : cases) {
        const tables::ParsedReceipt parsed = tables::parseReceiptText(cp1251(c.text));
        // Exactly one error per text, so a refused row must not set off a second message. ASSERT
        // also guards the Errors[0] below.
        ASSERT_EQ(parsed.Errors.size(), 1u) << c.text;
        // rfind with position 0 can match only at the start, which makes this a starts-with check:
        // a message may go on after the expected part.
        EXPECT_EQ(parsed.Errors[0].rfind(c.error, 0), 0u) << parsed.Errors[0];
    }
    // One character over the 51 of the NAME field in a purchase; header lines have a shorter limit
    // of 17, tried above.
    const tables::ParsedReceipt fiftyTwo =
        tables::parseReceiptText(cp1251("[ПОКУПКИ]\n") + std::string(52, 'A') + ";1;1;1\n");
    ASSERT_EQ(fiftyTwo.Errors.size(), 1u);
    EXPECT_NE(fiftyTwo.Errors[0].find("is 52 characters, the field holds 51"), std::string::npos);
}

TEST(ReceiptTables, NamesMayHoldSemicolonsAndNumbersACommaOrSign) {
    // The last three parts of a purchase are its numbers and what stands before them is the name,
    // so A;B;1,50;2;3 gives the name A;B. The input also has CRLF line ends and Latin section
    // names, which are matched whatever their case.
    const tables::ParsedReceipt parsed =
        tables::parseReceiptText("[Check]\r\nA;B;1,50;2;3\r\nC;-0.5;.5;-1\r\n[CheckKN]\r\nX;Y;1\r\n[checkzg]\r\nZ\r\n");
    ASSERT_TRUE(parsed.Errors.empty()) << parsed.Errors[0];
    ASSERT_EQ(parsed.Receipt.Body.size(), 2u);
    EXPECT_EQ(parsed.Receipt.Body[0].Name, "A;B");
    EXPECT_EQ(parsed.Receipt.Body[0].PriceHundredths, 150);
    EXPECT_EQ(parsed.Receipt.Body[0].QuantityThousandths, 2000);
    EXPECT_EQ(parsed.Receipt.Body[1].PriceHundredths, -50);
    EXPECT_EQ(parsed.Receipt.Body[1].QuantityThousandths, 500);
    EXPECT_EQ(parsed.Receipt.Body[1].Department, -1);
    ASSERT_EQ(parsed.Receipt.Footer.size(), 1u);
    EXPECT_EQ(parsed.Receipt.Footer[0].Text, "X;Y");
    EXPECT_EQ(parsed.Receipt.Footer[0].Wide, 1);
    ASSERT_EQ(parsed.Receipt.Header.size(), 1u);
    const std::string body = tables::receiptTableBytes(parsed.Receipt, ReceiptTable::Body, {2027, 1, 3});
    // The second record's PRICE: header, plus one whole record, plus 52. The whole part of -0.50
    // is zero and has no sign of its own, so this row shows that the minus is not lost.
    EXPECT_EQ(body.substr(u16(body, 8) + u16(body, 10) + 52, 12), "       -0.50");
}

TEST(ReceiptTables, TheFileIsUtf8WithOrWithoutAMarkOrWindows1251) {
    const std::string utf8 = "[ОКОНЧАНИЕ]\nСПАСИБО\n";
    // The same text in three encodings must decode to the same Windows-1251 bytes, with the UTF-8
    // mark dropped.
    for (const std::string& data : {utf8, "\xEF\xBB\xBF" + utf8, cp1251(utf8)}) {
        std::string text, problem;
        ASSERT_TRUE(tables::decodeReceiptFile(data, text, problem)) << problem;
        EXPECT_EQ(text, cp1251(utf8));
    }
    std::string text, problem;
    // The bytes are valid UTF-8, but the character has no place in Windows-1251; the file is
    // refused and the character is not replaced.
    EXPECT_FALSE(tables::decodeReceiptFile("[Check]\nX\xE2\x86\x92Y;1;1;1\n", text, problem));   // an arrow
    EXPECT_NE(problem.find("Windows-1251 has not"), std::string::npos);
}

}  // namespace
