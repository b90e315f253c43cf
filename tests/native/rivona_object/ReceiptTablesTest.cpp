// LoadBody, LoadHeader and LoadFooter against tables written by python3-dbf.
#include "ObjectRig.h"

#include <cstring>
#include <fstream>

using namespace rvobj;

namespace {

// Strips the blanks that pad a name at its end, so the tests can compare it with the bare text. A
// name of blanks alone comes out empty.
std::string nameOf(const rivona::ReceiptImage& image, int i) {
    std::string n = image.Purchase(i).Name;
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}

// One load step as the failure tests drive it: the table it reads, the code recorded when that
// table cannot be opened, and the call itself.
struct Step {
    const char* file;
    int openCode;
    std::function<bool(Obj&)> run;
};

// The order matters: the read-code test below picks entries 0, 1 and 2 for the codes 107, 108 and
// 109. The body step passes no mode, so the image keeps the one it has.
const Step kSteps[] = {
    {"Check.dbf", 100, [](Obj& o) { return o.LoadBody(std::nullopt); }},
    {"CheckZG.dbf", 104, [](Obj& o) { return o.LoadHeader(); }},
    {"CheckKN.dbf", 105, [](Obj& o) { return o.LoadFooter(); }},
};

}  // namespace

TEST(ReceiptTables, TheBodySkipsDeletedRowsAndTakesEachLiveRowOnce) {
    Rig rig;
    rig.tables("receipt");
    // The load steps use the path the object holds, and this property read is what brings it in
    // from the settings file.
    rig.property(Obj::kPathDBF);
    ASSERT_TRUE(rig.object.LoadBody(1));
    const rivona::ReceiptImage& image = rig.image();
    ASSERT_EQ(image.PurchaseCount(), 2);
    EXPECT_EQ(nameOf(image, 0), cp("ХЛЕБ"));
    EXPECT_DOUBLE_EQ(image.Purchase(0).Price, 12.34);
    EXPECT_DOUBLE_EQ(image.Purchase(0).Quantity, 1.5);
    EXPECT_EQ(image.Purchase(0).Department, 2);
    EXPECT_EQ(nameOf(image, 1), cp("СОК"));
    EXPECT_DOUBLE_EQ(image.Purchase(1).Price, 10.5);
    EXPECT_DOUBLE_EQ(image.Purchase(1).Quantity, 2);
    EXPECT_EQ(image.Purchase(1).Department, 8);
    EXPECT_FALSE(rig.process.Reader.Active());
    // Has to be checked before the second load, which opens the table again.
    EXPECT_EQ(rig.files.opened, (std::vector<std::string>{rig.folder() + "Check.dbf"}));
    // An empty body table empties the image.
    rig.table("empty.dbf", "Check.dbf");
    ASSERT_TRUE(rig.object.LoadBody(1));
    EXPECT_EQ(image.PurchaseCount(), 0);
}

// A stored line is a width digit followed by the text. WIDE 2 and -1 give '2', while 0 and an
// empty field give '1'. Each substr(0, 8) takes that digit and seven one-byte cp1251 characters.
TEST(ReceiptTables, HeaderAndFooterLinesWithTheirWidth) {
    Rig rig;
    rig.tables("receipt");
    rig.property(Obj::kPathDBF);
    rig.takePort();  // identifies firmware 2.3: three header lines
    ASSERT_TRUE(rig.object.LoadHeader());
    ASSERT_TRUE(rig.object.LoadFooter());
    const rivona::ReceiptImage& image = rig.image();
    ASSERT_EQ(image.HeaderCount(), 3);
    EXPECT_EQ(image.HeaderLine(0).substr(0, 8), "2" + cp("МАГАЗИН"));  // WIDE 2
    EXPECT_EQ(image.HeaderLine(1).substr(0, 8), "1" + cp("КАССА 1"));  // WIDE 0
    EXPECT_EQ(image.HeaderLine(2)[0], '1');                            // WIDE empty
    ASSERT_EQ(image.FooterCount(), 1);
    EXPECT_EQ(image.FooterLine(0).substr(0, 8), "2" + cp("СПАСИБО"));  // WIDE -1
    EXPECT_FALSE(rig.process.Reader.Active());
}

TEST(ReceiptTables, LinesBeyondTheImageAreDroppedAndTheStepSucceeds) {
    for (std::uint8_t firmware : {0x22, 0x23}) {
        sim::Zelvar12Options o;
        o.versionByte = firmware;
        Rig rig(o);
        rig.table("manylines.dbf", "CheckZG.dbf");
        rig.table("manylines.dbf", "CheckKN.dbf");
        rig.property(Obj::kPathDBF);
        // Comes before the header is loaded, because the firmware identified here decides how many
        // header lines the image takes: 7 for 0x22, 3 for 0x23.
        rig.takePort();
        ASSERT_TRUE(rig.object.LoadHeader());
        ASSERT_TRUE(rig.object.LoadFooter());
        const int headerLimit = firmware == 0x22 ? 7 : 3;
        ASSERT_EQ(rig.image().HeaderCount(), headerLimit);
        // Table row i + 1 must be line i, so the rows kept are the first ones. substr(1, 8) passes
        // over the width digit and takes the seven bytes of "СТРОКА " plus the row's digit.
        for (int i = 0; i < headerLimit; ++i)
            EXPECT_EQ(rig.image().HeaderLine(i).substr(1, 8), cp("СТРОКА ") + std::to_string(i + 1));
        EXPECT_EQ(rig.image().FooterCount(), 3);
        EXPECT_EQ(rig.errorCode(), 0) << "the image's refusal is not recorded";
    }
}

TEST(ReceiptTables, ATableThatCannotBeOpenedGivesTheStepsCode) {
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.file);
        Rig rig;
        rig.tables("receipt");
        rig.property(Obj::kPathDBF);
        // Fills the image first, so the counts after the failed open can show that the old
        // purchases and header lines survive it.
        ASSERT_TRUE(rig.object.LoadBody(1));
        ASSERT_TRUE(rig.object.LoadHeader());
        const std::string path = rig.folder() + step.file;
        // Held open by another program: the image keeps what it held.
        rig.files.held.insert(path);
        EXPECT_FALSE(step.run(rig.object));
        EXPECT_EQ(rig.errorCode(), step.openCode);
        EXPECT_EQ(rig.errorText(), Obj::CodeText(step.openCode));
        EXPECT_EQ(rig.image().PurchaseCount(), 2);
        EXPECT_EQ(rig.image().HeaderCount(), 3);
        // Missing, and a header the reader rejects.
        rig.files.held.clear();
        // The hold was lifted just before, so this failure comes from the file's absence and not
        // from the earlier lock.
        fs::remove(path);
        EXPECT_FALSE(step.run(rig.object));
        EXPECT_EQ(rig.errorCode(), step.openCode);
        rig.table("zero_length.dbf", step.file);
        EXPECT_FALSE(step.run(rig.object));
        EXPECT_EQ(rig.errorCode(), step.openCode);
        EXPECT_FALSE(rig.process.Reader.Active());
    }
    // The loop compares errorText() with CodeText() and would pass with any wording, so the three
    // texts are pinned here.
    EXPECT_EQ(Obj::CodeText(100), cp("Ошибка открытия файла тела чека (Check.dbf)"));
    EXPECT_EQ(Obj::CodeText(104), cp("Ошибка открытия файла заголовка чека (CheckZG.dbf)"));
    EXPECT_EQ(Obj::CodeText(105), cp("Ошибка открытия файла конца чека (CheckKN.dbf)"));
}

TEST(ReceiptTables, ThePathIsJoinedWithoutASeparator) {
    Rig rig;
    rig.tables("receipt");
    // Written before the property read that loads it. Folder and file name are simply run
    // together: a folder "/tmp/x" would give "/tmp/xCheck.dbf", which is not there, hence code
    // 100.
    rig.ini().write(rig.section(), "PathToDBF", rig.dir.string());  // no final separator
    rig.property(Obj::kPathDBF);
    EXPECT_FALSE(rig.object.LoadBody(1));
    EXPECT_EQ(rig.errorCode(), 100);
    EXPECT_EQ(rig.files.opened.back(), rig.dir.string() + "Check.dbf");
}

TEST(ReceiptTables, ARefusedPurchaseEndsTheBodyWithTheImagesCode) {
    Rig rig;
    rig.tables("refused");
    rig.property(Obj::kPathDBF);
    EXPECT_FALSE(rig.object.LoadBody(1));
    EXPECT_EQ(rig.errorCode(), 12);
    EXPECT_EQ(rig.errorText(), cp("Недопустимый номер отдела."));
    // The row accepted before the refusal stays in the image; a failed body step does not roll
    // back.
    ASSERT_EQ(rig.image().PurchaseCount(), 1);
    EXPECT_EQ(nameOf(rig.image(), 0), cp("ХЛЕБ"));
    EXPECT_FALSE(rig.process.Reader.Active());
}

// Each case loads good tables, then replaces one of them. A body that opens but cannot be read has
// already lost the two old purchases: 0 remain without the field, 1 when row 2 is the bad one.
// Failed header and footer steps leave all counts as they were.
TEST(ReceiptTables, AMissingFieldOrAnUnreadableValueEndsTheStepWithItsReadCode) {
    struct Case { const char* source; const char* as; int code; int purchasesAfter; };
    const Case cases[] = {
        {"nofield.dbf", "Check.dbf", 107, 0},     // no OTDEL
        {"badvalue.dbf", "Check.dbf", 107, 1},    // PRICE "дорого" in row 2
        {"linenowide.dbf", "CheckZG.dbf", 108, 2},
        {"linenowide.dbf", "CheckKN.dbf", 109, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + std::string(" as ") + c.as);
        Rig rig;
        rig.tables("receipt");
        rig.property(Obj::kPathDBF);
        ASSERT_TRUE(rig.object.LoadBody(1));
        ASSERT_TRUE(rig.object.LoadHeader());
        ASSERT_TRUE(rig.object.LoadFooter());
        rig.table(c.source, c.as);
        const Step& step = c.code == 107 ? kSteps[0] : c.code == 108 ? kSteps[1] : kSteps[2];
        EXPECT_FALSE(step.run(rig.object));
        EXPECT_EQ(rig.errorCode(), c.code);
        EXPECT_EQ(rig.errorText(), Obj::CodeText(c.code));
        // Guards the comparison above, which two empty texts would also satisfy.
        EXPECT_FALSE(rig.errorText().empty());
        EXPECT_EQ(rig.image().PurchaseCount(), c.purchasesAfter);
        EXPECT_EQ(rig.image().HeaderCount(), 3) << "a failed header step leaves the header";
        EXPECT_EQ(rig.image().FooterCount(), 1);
        EXPECT_FALSE(rig.process.Reader.Active());
    }
}

// LoadBody offers the mode to the image before it replaces the purchases, so the old rows still
// block the change. A refused mode does not fail the step: the rows are loaded under the old mode.
TEST(ReceiptTables, ANewModeTakesEffectOnlyOnceTheImageIsEmpty) {
    Rig rig;
    rig.tables("receipt");
    rig.property(Obj::kPathDBF);
    ASSERT_EQ(rig.image().NameLines(), 1);
    ASSERT_TRUE(rig.object.LoadBody(1));
    ASSERT_TRUE(rig.object.LoadBody(2));  // purchases still held: refused
    EXPECT_EQ(rig.image().NameLines(), 1);
    EXPECT_EQ(rig.image().PurchaseCount(), 2);
    rig.image().ClearPurchases();
    ASSERT_TRUE(rig.object.LoadBody(2));
    EXPECT_EQ(rig.image().NameLines(), 2);
    ASSERT_TRUE(rig.object.LoadBody(std::nullopt));
    EXPECT_EQ(rig.image().NameLines(), 2);
    // Emptied so that only the value 5 itself can be the reason for the refusal.
    rig.image().ClearPurchases();
    ASSERT_TRUE(rig.object.LoadBody(5));  // refused by the image, not examined
    EXPECT_EQ(rig.image().NameLines(), 2);
}

namespace {

// A body table of one row: NAME C(10), PRICE N(20,2), KOLVO N(20,3), OTDEL N(2,0).
std::vector<std::uint8_t> oneRowBody(const std::string& price, const std::string& quantity) {
    struct Field { const char* name; char type; int length, decimals; std::string value; };
    const Field fields[] = {{"NAME", 'C', 10, 0, "A"}, {"PRICE", 'N', 20, 2, price}, {"KOLVO", 'N', 20, 3, quantity},
                            {"OTDEL", 'N', 2, 0, "1"}};
    // With four fields the header is 32 + 128 + 1 = 161 bytes and the record 53, counting its
    // deletion mark. Both fit in one byte, so only the low bytes at offsets 8 and 10 are set and
    // the high ones stay 0.
    const int n = 4, headerLength = 32 + 32 * n + 1, recordLength = 1 + 10 + 20 + 20 + 2;
    std::vector<std::uint8_t> t(static_cast<std::size_t>(headerLength), 0);
    t[0] = 0x03;
    t[4] = 1;
    t[8] = static_cast<std::uint8_t>(headerLength);
    t[10] = static_cast<std::uint8_t>(recordLength);
    // Closes the field descriptors. It must be set before anything is appended, while back() is
    // still the header's last byte.
    t.back() = 0x0D;
    // A blank deletion mark makes the row a live one.
    t.push_back(' ');
    for (int k = 0; k < n; ++k) {
        const Field& f = fields[k];
        // Taken anew for each field and not used after the insert below, which may move the
        // vector's storage.
        std::uint8_t* d = &t[static_cast<std::size_t>(32 + 32 * k)];
        std::memcpy(d, f.name, std::strlen(f.name));
        d[11] = static_cast<std::uint8_t>(f.type);
        d[16] = static_cast<std::uint8_t>(f.length);
        d[17] = static_cast<std::uint8_t>(f.decimals);
        // Text is padded on the right, numbers on the left. A number must not exceed its field
        // length, or the subtraction wraps around; the longest one used, twenty nines, fills its
        // 20 characters exactly.
        std::string cell = f.value;
        if (f.type == 'C') cell.resize(static_cast<std::size_t>(f.length), ' ');
        else cell.insert(0, static_cast<std::size_t>(f.length) - cell.size(), ' ');
        t.insert(t.end(), cell.begin(), cell.end());
    }
    return t;
}

}  // namespace

// Numbers the table reader accepts but the register's fields cannot take end
// the body step with the image's codes: 14 for the price, 15 for the quantity.
TEST(ReceiptTables, NumbersTooLargeOrNotFiniteAreRefusedWithTheImagesCodes) {
    struct Case { const char* price; const char* quantity; int code; };
    // The row with 1E308 in both fields expects 14, so the price is judged before the quantity.
    // The last row is the control that must load.
    const Case cases[] = {
        {"1e20", "1", 14},
        {"99999999999999999999", "1", 14},
        {"inf", "1", 14},
        {"-inf", "1", 14},
        {"nan", "1", 14},
        {"1E308", "1E308", 14},
        {"1", "1e20", 15},
        {"1", "99999999999999999999", 15},
        {"1", "inf", 15},
        {"1", "nan", 15},
        {"1", "1000000", 15},
        {"12.34", "1.5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("PRICE ") + c.price + ", KOLVO " + c.quantity);
        Rig rig;
        rig.property(Obj::kPathDBF);
        {
            const std::vector<std::uint8_t> bytes = oneRowBody(c.price, c.quantity);
            // Binary mode matters where text mode expands line feeds: the NAME length of 10 is the
            // byte 0x0A. The enclosing block closes the stream, so the table is complete on disk
            // before LoadBody opens it.
            std::ofstream out(rig.dir / "Check.dbf", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        EXPECT_EQ(rig.object.LoadBody(1), c.code == 0);
        EXPECT_EQ(rig.errorCode(), c.code);
        if (c.code != 0) {
            EXPECT_EQ(rig.errorText(), rivona::ErrorText(c.code));
        }
        EXPECT_EQ(rig.image().PurchaseCount(), c.code == 0 ? 1 : 0);
        EXPECT_FALSE(rig.process.Reader.Active());
    }
}
