// Opening, walking and closing tables written by python3-dbf.
#include "TableFiles.h"

#include "common/Cp1251.h"

using namespace tbtest;
using rivona::DbfError;

namespace {

std::string cp(const char* utf8) { return text::utf8ToCp1251(utf8); }
// The width counts bytes in code page 1251, so the conversion comes first: "ХЛЕБ" is 8 bytes in
// UTF-8 but 4 in 1251, and a width of 60 adds 56 blanks.
std::string padded(const char* utf8, std::size_t width) {
    std::string s = cp(utf8);
    s.resize(width, ' ');
    return s;
}

// Catches only DbfError; another exception type leaves the helper and fails the test.
template <typename F>
std::string errorOf(F f) {
    try {
        f();
    } catch (const DbfError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST_F(Tables, ADeletedRowIsSkippedAndTheEndKeepsTheLastRow) {
    open("body3.dbf");
    EXPECT_EQ(reader.RecordCount(), 3);
    ASSERT_FALSE(reader.Eof());
    EXPECT_EQ(reader.RecNo(), 0);
    EXPECT_EQ(reader.ValueAsString("NAME"), padded("ХЛЕБ", 60));  // trailing blanks stay
    ASSERT_TRUE(reader.Next());
    // RecNo is the row's position in the file, counted from 0 with deleted rows included, so
    // skipping row 1 goes from 0 to 2.
    EXPECT_EQ(reader.RecNo(), 2);
    EXPECT_EQ(reader.ValueAsString("NAME"), padded("Сыр", 60));
    // A Next that finds no further row sets Eof but leaves the last live row current, and its
    // values can still be read. First then clears Eof.
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.Eof());
    EXPECT_EQ(reader.RecNo(), 2);
    EXPECT_EQ(reader.ValueAsString("NAME"), padded("Сыр", 60));
    EXPECT_DOUBLE_EQ(reader.ValueAsFloat("KOLVO"), 0.25);
    reader.First();
    EXPECT_EQ(reader.RecNo(), 0);
    EXPECT_DOUBLE_EQ(reader.ValueAsFloat("PRICE"), 12.5);
}

TEST_F(Tables, TablesWithoutLiveRowsReadAsEmpty) {
    for (const char* name : {"empty.dbf", "alldeleted.dbf"}) {
        SCOPED_TRACE(name);
        open(name);
        // Deleted rows stay in the count, so alldeleted.dbf reports 2 rows and is at its end at
        // once.
        EXPECT_EQ(reader.RecordCount(), std::string(name) == "empty.dbf" ? 0 : 2);
        EXPECT_TRUE(reader.Eof());
        EXPECT_EQ(reader.RecNo(), -1);
        EXPECT_EQ(reader.ValueAsString("NAME"), "");
        EXPECT_EQ(reader.ValueAsFloat("PRICE"), 0.0);
        EXPECT_EQ(reader.ValueAsInteger("OTDEL"), 0);
        // Without a current row a known field gives an empty or zero value, but an unknown name
        // still raises an error.
        EXPECT_EQ(errorOf([&] { reader.ValueAsString("WIDE"); }), "Field 'WIDE' not found");
        EXPECT_FALSE(reader.Next());
        EXPECT_EQ(column("NAME").size(), 0u);
        reader.Close();
    }
}

TEST_F(Tables, FieldDescriptorsGiveOffsetsLengthsAndFormats) {
    open("body3.dbf");
    const auto& f = reader.Fields();
    ASSERT_EQ(f.size(), 4u);
    struct Expected { const char* name; char type; int offset, length, decimals; const char* format; };
    // Offsets start at 1 because byte 0 of a record is the deletion mark. Each next one adds the
    // previous length: 1 + 60 = 61, 61 + 12 = 73, 73 + 12 = 85. The format has one zero per
    // decimal and is empty without decimals.
    const Expected expected[] = {{"NAME", 'C', 1, 60, 0, ""},
                                 {"PRICE", 'N', 61, 12, 2, "0.00"},
                                 {"KOLVO", 'N', 73, 12, 3, "0.000"},
                                 {"OTDEL", 'N', 85, 2, 0, ""}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(f[i].Name, expected[i].name);
        EXPECT_EQ(f[i].Type, expected[i].type);
        EXPECT_EQ(f[i].Offset, expected[i].offset);
        EXPECT_EQ(f[i].Length, expected[i].length);
        EXPECT_EQ(f[i].Decimals, expected[i].decimals);
        EXPECT_EQ(f[i].DisplayFormat, expected[i].format);
    }
}

TEST_F(Tables, FieldNamesMatchWithoutRegardToCase) {
    open("body3.dbf");
    for (const char* name : {"NAME", "name", "Name", "nAmE"})
        EXPECT_EQ(reader.ValueAsString(name), padded("ХЛЕБ", 60)) << name;
    // Only case is ignored: a prefix, a longer name or a trailing blank does not match. The
    // message repeats the name as the caller wrote it.
    for (const char* name : {"NAM", "NAME ", "NAMES", ""})
        EXPECT_EQ(errorOf([&] { reader.ValueAsString(name); }), std::string("Field '") + name + "' not found");
    EXPECT_EQ(errorOf([&] { reader.ValueAsFloat("price2"); }), "Field 'price2' not found");
    EXPECT_EQ(errorOf([&] { reader.ValueAsInteger("x"); }), "Field 'x' not found");
}

TEST_F(Tables, OpenFailuresRaiseTheirMessages) {
    reader.TableName = (dir / "missing.dbf").string();
    EXPECT_EQ(errorOf([&] { reader.Open(); }), "Open: Table file not found");
    EXPECT_FALSE(reader.Active());
    reader.TableName = dir.string();  // a folder is not a table file
    EXPECT_EQ(errorOf([&] { reader.Open(); }), "Open: Table file not found");
    const std::string held = copy("body3.dbf");
    // A path in this set exists but cannot be opened, which must give a different message from a
    // missing file.
    files.held.insert(held);
    reader.TableName = held;
    EXPECT_EQ(errorOf([&] { reader.Open(); }), "Cannot open file " + held);
    EXPECT_FALSE(reader.Active());
    files.held.clear();
    // The same reader opens the same path once it is released, so a failed Open leaves nothing
    // behind that blocks a retry.
    EXPECT_EQ(errorOf([&] { reader.Open(); }), "(no error)");
    EXPECT_TRUE(reader.Active());
}

TEST_F(Tables, CloseRewritesOnlyAHeaderWithoutRecordLength) {
    struct Case { const char* file; bool rewritten; };
    for (const Case c : {Case{"body3.dbf", false}, Case{"record_length_zero.dbf", true}}) {
        SCOPED_TRACE(c.file);
        open(c.file);
        const fs::path path = reader.TableName;
        // Read after Open, so a difference found later comes from the walk or from Close.
        const std::vector<std::uint8_t> before = fileBytes(path);
        while (reader.Next()) {
        }
        reader.Close();
        EXPECT_FALSE(reader.Active());
        std::vector<std::uint8_t> after = fileBytes(path);
        ASSERT_EQ(after.size(), before.size());
        // The deletion mark and the four field lengths: 87 bytes.
        const int expectedLength = 1 + 60 + 12 + 12 + 2;
        EXPECT_EQ(after[10] | (after[11] << 8), c.rewritten ? expectedLength : before[10] | (before[11] << 8));
        EXPECT_EQ(after[4], 3);  // the record count stays
        // Putting the two length bytes back lets the comparison below cover every other byte of
        // the file.
        after[10] = before[10];
        after[11] = before[11];
        EXPECT_EQ(after, before) << "only the record length may change";
    }
}

TEST_F(Tables, TheReaderMovesFromTableToTable) {
    open("body3.dbf");
    EXPECT_EQ(reader.RecordCount(), 3);
    reader.TableName = copy("receipt/CheckZG.dbf");
    // Open is called while the first table is still active. The field list must be replaced as
    // well, which the failing PRICE lookup below shows.
    reader.Open();  // releases the first table
    EXPECT_EQ(reader.RecordCount(), 3);
    EXPECT_EQ(reader.ValueAsInteger("WIDE"), 2);
    EXPECT_EQ(errorOf([&] { reader.ValueAsString("PRICE"); }), "Field 'PRICE' not found");
    reader.Close();
    reader.Close();  // a second Close does nothing
    // On a closed reader Next raises an error; it does not return false as it does at the end of a
    // table.
    EXPECT_EQ(errorOf([&] { reader.Next(); }), "GetRecord: Invalid record");
}
