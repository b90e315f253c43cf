// The four settings in "Rivona22.ini": property writes, Enable/Disable,
// refresh on every property read, PortFromText.
#include "ObjectRig.h"

using namespace rvobj;

TEST(Settings, PortFromTextIsExactAndCaseSensitive) {
    // Anything but the exact texts "COM1" to "COM4" falls back to port 1, including a different
    // case or a blank at either end.
    const std::pair<const char*, int> cases[] = {{"COM1", 1}, {"COM2", 2}, {"COM3", 3}, {"COM4", 4}, {"COM5", 1},
                                                 {"com2", 1}, {" COM2", 1}, {"COM2 ", 1}, {"", 1}, {"COM", 1}};
    for (const auto& [text, port] : cases) EXPECT_EQ(rivona::PortFromText(text), port) << '"' << text << '"';
}

TEST(Settings, PropertyWritesGoToTheFileAtOnce) {
    Rig rig;
    rig.set(Obj::kIsEnabled, I(1));
    EXPECT_EQ(rig.key("IsEnabled"), "1");
    // The number is written as given and only mapped when read: 7 is stored as "COM7", and
    // PortFromText then turns that into 1.
    rig.set(Obj::kNomerPort, I(7));
    EXPECT_EQ(rig.key("PortNumber"), "COM7");
    EXPECT_EQ(rig.property(Obj::kNomerPort).integer, 1) << "COM7 maps to port 1";
    rig.set(Obj::kNomerPort, I(2));
    EXPECT_EQ(rig.key("PortNumber"), "COM2");
    EXPECT_EQ(rig.property(Obj::kNomerPort).integer, 2);
    rig.set(Obj::kPathDBF, T(cp("C:\\Чеки\\")));
    EXPECT_EQ(rig.key("PathToDBF"), cp("C:\\Чеки\\"));
    EXPECT_EQ(rig.property(Obj::kPathDBF).text, cp("C:\\Чеки\\"));
    rig.set(Obj::kLinesCount, I(3));
    EXPECT_EQ(rig.key("LinesCount"), "3");
    // Discount, Credit and KkmNumber are the object's only.
    rig.set(Obj::kDiscount, I(10));
    rig.set(Obj::kCredit, I(1));
    rig.set(Obj::kKkmNumber, I(5));
    EXPECT_EQ(rig.property(Obj::kDiscount).integer, 10);
    EXPECT_EQ(rig.property(Obj::kCredit).integer, 1);
    EXPECT_EQ(rig.property(Obj::kKkmNumber).integer, 5);
    // Neither value may reach the file: the first check looks for the key in the section, the
    // second for the word anywhere in the text.
    EXPECT_EQ(rig.ini().read(rig.section(), "Discount"), std::nullopt);
    EXPECT_EQ(rig.ini().text().find("Credit"), std::string::npos);
}

TEST(Settings, AValueThatDoesNotConvertChangesNothing) {
    Rig rig;
    rig.set(Obj::kLinesCount, I(2));
    // Taken after a valid write, so the test can tell an untouched file and a kept value of 2 from
    // defaults.
    const std::string before = rig.ini().text();
    for (long p = 0; p <= 6; ++p) rig.set(p, Unconvertible());
    rig.set(Obj::kLinesCount, T("два"));
    EXPECT_EQ(rig.ini().text(), before);
    EXPECT_EQ(rig.property(Obj::kLinesCount).integer, 2);
}

TEST(Settings, EveryPropertyReadRefreshesTheFourSettings) {
    Rig rig;
    // LinesCount() returns the object's own copy without refreshing it, which is why the value
    // written below stays unseen until a property is read.
    EXPECT_EQ(rig.object.LinesCount(), 0);
    rig.ini().write(rig.section(), "LinesCount", "2");
    rig.ini().write(rig.section(), "IsEnabled", "1");
    rig.ini().write(rig.section(), "PortNumber", "COM4");
    rig.ini().write(rig.section(), "PathToDBF", "D:\\");
    EXPECT_EQ(rig.object.LinesCount(), 0) << "no read yet";
    // KkmNumber is not kept in the file, yet reading it reloads all four settings.
    rig.property(Obj::kKkmNumber);
    EXPECT_EQ(rig.object.LinesCount(), 2);
    EXPECT_EQ(rig.object.PathDBF(), "D:\\");
    EXPECT_EQ(rig.property(Obj::kIsEnabled).integer, 1);
    EXPECT_EQ(rig.property(Obj::kNomerPort).integer, 4);
    // Integers that are not decimal read as their defaults.
    rig.ini().write(rig.section(), "LinesCount", "2x");
    rig.ini().write(rig.section(), "IsEnabled", "");
    EXPECT_EQ(rig.property(Obj::kLinesCount).integer, 0);
    EXPECT_EQ(rig.property(Obj::kIsEnabled).integer, 0);
    // With the keys gone, the port reads as 1 and the path as empty, not as the values loaded
    // earlier.
    rig.ini().remove(rig.section(), "PortNumber");
    rig.ini().remove(rig.section(), "PathToDBF");
    EXPECT_EQ(rig.property(Obj::kNomerPort).integer, 1);
    EXPECT_EQ(rig.property(Obj::kPathDBF).text, "");
}

TEST(Settings, InitComponentLoadsTheFourSettingsAsAPropertyReadDoes) {
    Rig rig;
    rig.ini().write(rig.section(), "LinesCount", "1");
    rig.ini().write(rig.section(), "IsEnabled", "1");
    rig.ini().write(rig.section(), "PortNumber", "COM4");
    rig.ini().write(rig.section(), "PathToDBF", "D:\\");
    rig.object.onInit({});
    // Checked through the plain accessors first. A property read would reload the settings itself
    // and hide an onInit that loaded nothing.
    EXPECT_EQ(rig.object.LinesCount(), 1);
    EXPECT_EQ(rig.object.PathDBF(), "D:\\");
    const std::string before = rig.ini().text();
    EXPECT_EQ(rig.property(Obj::kIsEnabled).integer, 1);
    EXPECT_EQ(rig.property(Obj::kNomerPort).integer, 4);
    EXPECT_EQ(rig.ini().text(), before) << "loading writes nothing";
    // Discount and Credit are the object's own and start at 0.
    rig.set(Obj::kDiscount, I(5));
    rig.set(Obj::kCredit, I(1));
    // The second onInit finds 5 and 1 in the object and must put both back to 0.
    rig.object.onInit({});
    EXPECT_EQ(rig.property(Obj::kDiscount).integer, 0);
    EXPECT_EQ(rig.property(Obj::kCredit).integer, 0);
}

TEST(Settings, EnableAndDisableWriteOnlyIsEnabled) {
    Rig rig;
    EXPECT_EQ(rig.proc(Obj::kEnable), Answer::Ok);
    EXPECT_EQ(rig.key("IsEnabled"), "1");
    EXPECT_EQ(rig.proc(Obj::kDisable), Answer::Ok);
    EXPECT_EQ(rig.key("IsEnabled"), "0");
    // No frame reached the register: both calls only change the setting.
    EXPECT_TRUE(rig.model.frames().empty());
    EXPECT_EQ(rig.key("LinesCount"), "(missing)");
}

// PathDBF through the property and the file: a text the file cannot hold is
// refused as a value that does not convert (property and file as they
// were), any other reads back byte for byte, and the keys written after it
// stay in "Общие".
TEST(Settings, PathDBFReadsBackIdenticallyOrIsRefused) {
    struct Case {
        const char* what;
        std::string value;  // UTF-8
        bool stored;
    };
    // The refused texts hold a line break, a tab or a NUL. Brackets, equals signs, quotes and
    // outer blanks are kept. The NUL case gives its length, 4, because the literal would otherwise
    // end at the NUL.
    const Case cases[] = {
        {"quotes, CR LF, a section, CR LF", "\"a\"\r\n[b]\r\nc", false},
        {"LF", "C:\\a\nb\\", false},
        {"a tab", "C:\\a\tb\\", false},
        {"NUL", std::string("C:\\\0", 4), false},
        {"a section", "[b]", true},
        {"equals signs", "C:\\a=b\\=", true},
        {"quotes around", "\"C:\\Чеки\\\"", true},
        {"a quote at one end", "'C:\\", true},
        {"blanks around", "  C:\\Чеки\\  ", true},
        {"Russian text", "D:\\Касса №2\\Ёлка\\", true},
        {"empty", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // Stores a known path first, so a refused value has something to leave in place.
        rig.set(Obj::kPathDBF, T(cp("C:\\Старые\\")));
        const std::string value = text::utf8ToCp1251(c.value);
        rig.set(Obj::kPathDBF, T(value));
        // These writes follow the path on purpose: had its line break and "[b]" reached the file,
        // the later keys could end up under a second section.
        rig.set(Obj::kLinesCount, I(2));
        rig.set(Obj::kNomerPort, I(4));
        rig.set(Obj::kIsEnabled, I(1));
        const std::string expected = c.stored ? value : cp("C:\\Старые\\");
        // The accessor shows the object's copy before any refresh; the property read after it
        // reloads from the file, so both places are compared.
        EXPECT_EQ(rig.object.PathDBF(), expected) << "the object's own";
        EXPECT_EQ(rig.property(Obj::kPathDBF).text, expected) << "read back from the file: " << utf8(rig.ini().text());
        EXPECT_EQ(rig.key("PathToDBF"), expected);
        // The keys written after it are still in "Общие", the one section.
        EXPECT_EQ(rig.property(Obj::kLinesCount).integer, 2);
        EXPECT_EQ(rig.property(Obj::kNomerPort).integer, 4);
        EXPECT_EQ(rig.property(Obj::kIsEnabled).integer, 1);
        const std::string text = rig.ini().text();
        // A section starts a line, so "[b]" stored as a value does not match, as it follows its
        // key. The next check wants the only section header at the very first byte.
        EXPECT_EQ(text.find("\n["), std::string::npos) << "one section: " << utf8(text);
        EXPECT_EQ(text.find('['), 0u);
    }
}
