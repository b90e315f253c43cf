// The exchange log's lines (stamp, mark, hex column, description), its
// rotation at the limit, the byte-order mark of each new file, and that a
// file which fails is given up without a trace in what the caller sees; and
// the frame's lines of host calls and property writes around the component.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "common/ExchangeLog.h"
#include "frame/Component.h"
#include "tests/native/support/ExchangeLogLines.h"

namespace {

using common::ExchangeLog;

// The UTF-8 byte-order mark, three bytes long; the tests skip it by its size or by starting a
// search at offset 3.
const std::string kBom = "\xEF\xBB\xBF";
// The stamp, the mark and a space come before the hex column.
constexpr std::size_t kHexAt = 26;

// What a test sets or inspects lives here and not in TestFile, because the log owns the file
// object and a reopen makes a new one. A FileState must outlive its log. The default limit of 1
// MiB is large enough that tests which leave it alone see no rotation.
struct FileState {
    std::string current, previous;
    std::uint64_t limit = 1 << 20;
    bool failWrite = false, failRotate = false;
    int opens = 0, rotations = 0;
    common::LogOrigin origin;
};

class TestFile : public common::LogFile {
public:
    explicit TestFile(FileState& s) : s_(s) {}
    bool append(const std::string& bytes) override {
        if (s_.failWrite) return false;
        s_.current += bytes;
        return true;
    }
    std::uint64_t size() override { return s_.current.size(); }
    bool rotate() override {
        if (s_.failRotate) return false;
        s_.previous = s_.current;
        s_.current.clear();
        ++s_.rotations;
        return true;
    }
    std::uint64_t limit() const override { return s_.limit; }
    common::LocalTime localTime() override { return {2026, 12, 21, 9, 5, 7, 42}; }
    common::LogOrigin origin() override { return s_.origin; }

private:
    FileState& s_;
};

// The switch is read through a pointer at each opening, so a test turns the log on or off by
// changing its bool and calling reopen. Without a switch the file always opens. An attempt that
// yields no file still counts in opens.
common::ExchangeLog::Opener opener(FileState& s, bool* on = nullptr) {
    return [&s, on]() -> std::unique_ptr<common::LogFile> {
        ++s.opens;
        if (on && !*on) return nullptr;
        return std::make_unique<TestFile>(s);
    };
}

// Splits at CRLF after dropping the byte-order mark. A tail without CRLF is returned with a
// visible marker, so that a comparison fails instead of passing over it.
std::vector<std::string> lines(std::string text) {
    if (text.compare(0, kBom.size(), kBom) == 0) text.erase(0, kBom.size());
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            out.push_back(text.substr(at) + "<no CRLF>");
            break;
        }
        const std::string line = text.substr(at, end - at);
        // The mark stands at 26 - 2 = 24: 23 characters of stamp and a space come before it.
        if (line.compare(kHexAt - 2, 2, "# ") != 0) out.push_back(line);   // headers are read apart
        at = end + 2;
    }
    return out;
}

TEST(ExchangeLog, LinesCarryStampMarkHexAndDescription) {
    FileState s;
    common::ExchangeLog log(opener(s));
    ASSERT_TRUE(log.on());
    const std::vector<std::uint8_t> frame{0x1F, 0x00, 0xA0, 0x01};
    log.sent(frame, "read block 0x01A0, 8 bytes, attempt 1");
    log.received(std::vector<std::uint8_t>{0x1F}, "acknowledged");
    log.note("time-out: no echo in 60 ms");
    log.call("ПечатьЧека/PrnCheck(\"150\")");
    ASSERT_EQ(s.current.compare(0, 3, kBom), 0) << "a new file starts with the byte-order mark";
    const auto got = lines(s.current);
    // Pads the bytes to the full hex column, so that the descriptions of sent and received lines
    // start at the same place: "1F 00 A0 01" is 11 characters and gets kHexColumn - 11 blanks.
    // Notes and calls have no hex column. The text must not be longer than the column, since the
    // subtraction is unsigned.
    const auto padded = [](const std::string& hex) { return hex + std::string(ExchangeLog::kHexColumn - hex.size(), ' '); };
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "2026-12-21 09:05:07.042 > " + padded("1F 00 A0 01") + " read block 0x01A0, 8 bytes, attempt 1");
    EXPECT_EQ(got[1], "2026-12-21 09:05:07.042 < " + padded("1F") + " acknowledged");
    EXPECT_EQ(got[2], "2026-12-21 09:05:07.042 ! time-out: no echo in 60 ms");
    EXPECT_EQ(got[3], "2026-12-21 09:05:07.042 = ПечатьЧека/PrnCheck(\"150\")");
}

TEST(ExchangeLog, HiddenBytesNeverReachTheFile) {
    FileState s;
    common::ExchangeLog log(opener(s));
    const std::uint8_t frame[] = {0x10, 0x31, 0x32, 0x33, 0x34, 0x55};
    // Hides 4 bytes from index 1, so 0x31 to 0x34 become ** while the first and last byte stay
    // readable. Six bytes take 6 * 3 - 1 = 17 characters, the length compared below.
    log.sentHiding(frame, sizeof frame, 1, 4, "mode password");
    const auto got = lines(s.current);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].substr(kHexAt, 17), "10 ** ** ** ** 55");
}

TEST(ExchangeLog, LongBlocksAreCutWithTheirLength) {
    FileState s;
    common::ExchangeLog log(opener(s));
    std::vector<std::uint8_t> block(400, 0xAB);   // more than a line shows
    log.received(block, "tape block");
    const auto got = lines(s.current);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find(" AB ... (400 bytes) tape block"), std::string::npos) << got[0];
    // The arithmetic below holds only for a cut line: N shown bytes take 3N - 1 characters, and
    // the length note follows directly, without padding to the column.
    ASSERT_LT(ExchangeLog::kMaxShownBytes, block.size());
    EXPECT_EQ(got[0].size(),
              kHexAt + ExchangeLog::kMaxShownBytes * 3 - 1 + std::string(" ... (400 bytes) tape block").size());
}

TEST(ExchangeLog, RotatesBeforeALineWouldPassTheLimitAndStartsTheNewFileWithAMarkAndAHeader) {
    FileState s;
    s.limit = 700;   // the header's four lines and about ten lines of 38 bytes
    common::ExchangeLog log(opener(s));
    for (int i = 0; i < 30; ++i) log.note("line " + std::to_string(i));
    ASSERT_GE(s.rotations, 2);
    EXPECT_LE(s.previous.size(), s.limit);
    EXPECT_LE(s.current.size(), s.limit);
    for (const std::string* file : {&s.previous, &s.current}) {
        ASSERT_EQ(file->compare(0, 3, kBom), 0);
        EXPECT_EQ(file->find(kBom, 3), std::string::npos) << "one byte-order mark, at the start";
        const logtest::LogText read = logtest::readLog(*file);
        ASSERT_EQ(read.headers.size(), 1u) << *file;
        EXPECT_EQ(read.headers[0].before, 0u) << "the header comes first";
    }
    // The kept lines go on from one file to the next without a gap, up to the last.
    std::vector<std::string> kept = logtest::logLines(s.previous);
    for (const std::string& l : logtest::logLines(s.current)) kept.push_back(l);
    ASSERT_FALSE(kept.empty());
    const int first = std::stoi(kept.front().substr(std::string("! line ").size()));
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], "! line " + std::to_string(first + int(i)));
    EXPECT_EQ(kept.back(), "! line 29");
}

TEST(ExchangeLog, AFailedWriteOrRotationGivesTheFileUpUntilReopen) {
    for (const bool rotation : {false, true}) {
        FileState s;
        // The header's four lines carry 4 * 26 = 104 bytes in stamps and marks alone, already past
        // 100, so the notes after the first one call for a rotation.
        s.limit = 100;
        common::ExchangeLog log(opener(s));
        log.note("first line");
        if (rotation) s.failRotate = true; else s.failWrite = true;
        for (int i = 0; i < 5; ++i) log.note("a line that takes the file past its limit " + std::to_string(i));
        EXPECT_FALSE(log.on());
        s.failRotate = s.failWrite = false;
        log.reopen();
        EXPECT_TRUE(log.on());
        log.note("after reopen");
        EXPECT_NE(s.current.find("after reopen"), std::string::npos);
    }
}

TEST(ExchangeLog, ReopenFollowsTheSwitch) {
    FileState s;
    bool on = false;
    common::ExchangeLog log(opener(s, &on));
    EXPECT_FALSE(log.on());
    log.note("never written");
    on = true;
    log.reopen();
    EXPECT_TRUE(log.on());
    on = false;
    log.reopen();
    EXPECT_FALSE(log.on());
    // A line offered while the log is off is dropped, not kept for later. The opener ran once at
    // the start and once for each reopen, and the attempts that gave no file are counted too.
    EXPECT_EQ(s.current.find("never written"), std::string::npos);
    EXPECT_EQ(s.opens, 3);
}

// An exception from the opener is treated like a null file: the constructor completes and the log
// is simply off.
TEST(ExchangeLog, AnOpenerThatThrowsLeavesTheLogOff) {
    common::ExchangeLog log([]() -> std::unique_ptr<common::LogFile> { throw std::runtime_error("no"); });
    EXPECT_FALSE(log.on());
    log.note("nothing");  // must not crash
}

// Each logging method also takes a callable that yields the description, so callers can skip
// building text that nobody will read. The counter shows it: five calls build nothing while the
// log is off, and five texts, one per line, while it is on.
TEST(ExchangeLog, ALazyLineIsBuiltOnlyWhileTheLogIsOn) {
    FileState s;
    bool on = false;
    common::ExchangeLog log(opener(s, &on));
    int built = 0;
    const auto text = [&built] {
        ++built;
        return std::string("records 2 -> 3");
    };
    const std::uint8_t bytes[] = {0x1F, 0x00};
    log.note(text);
    log.sent(bytes, 2, text);
    log.received(bytes, 2, text);
    log.call(text);
    log.sentHiding(bytes, 2, 1, 1, text);
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(s.current.empty());

    on = true;
    log.reopen();
    log.note(text);
    log.sent(bytes, 2, text);
    log.received(bytes, 2, text);
    log.call(text);
    log.sentHiding(bytes, 2, 1, 1, text);
    EXPECT_EQ(built, 5);
    const std::vector<std::string> got = lines(s.current);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_NE(got[0].find(" ! records 2 -> 3"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find(" > 1F 00"), std::string::npos) << got[1];
    EXPECT_NE(got[2].find(" < 1F 00"), std::string::npos) << got[2];
    EXPECT_NE(got[3].find(" = records 2 -> 3"), std::string::npos) << got[3];
    EXPECT_NE(got[4].find(" > 1F ** "), std::string::npos) << got[4];

    // Nothing to say: no line at all.
    log.note([] { return std::string(); });
    log.call([] { return std::string(); });
    EXPECT_EQ(lines(s.current).size(), 5u);
}

// --- the header ---

common::LogOrigin kassinOrigin() {
    common::LogOrigin o;
    o.driver = "kassin";
    o.version = "1.2.0.0";
    o.library = "C:\\Zelvar\\kassin.dll";
    o.processId = 4242;
    o.executable = "C:\\1Cv77\\BIN\\1cv7s.exe";
    return o;
}

TEST(ExchangeLogHeader, AFreshFileStartsWithTheWritersHeaderAndTheSettingsInForce) {
    FileState s;
    s.origin = kassinOrigin();
    common::ExchangeLog log(opener(s));
    std::string port = "COM3";
    // The settings are given as a function, which the log calls when it writes a header and not at
    // this point. The function holds port by reference, so port must outlive its last use by the
    // log.
    log.describeSettings([&port] { return port + ", 57600 baud, device 000001"; });
    log.note("COM3 opened at 57600 baud");
    log.note("second line");
    ASSERT_EQ(s.current.compare(0, 3, kBom), 0);
    const logtest::LogText read = logtest::readLog(s.current);
    ASSERT_EQ(read.headers.size(), 1u) << s.current;
    const logtest::Header& h = read.headers[0];
    // The before field counts the log lines that precede the header, so 0 puts it at the top of
    // the file.
    EXPECT_EQ(h.before, 0u);
    EXPECT_EQ(h.driver, "kassin, file version 1.2.0.0");
    EXPECT_EQ(h.library, "C:\\Zelvar\\kassin.dll");
    EXPECT_EQ(h.process, "4242, C:\\1Cv77\\BIN\\1cv7s.exe");
    EXPECT_EQ(h.settings, "COM3, 57600 baud, device 000001");
    EXPECT_EQ(read.lines, (std::vector<std::string>{"! COM3 opened at 57600 baud", "! second line"}));
    // The header lines carry the first line's stamp.
    EXPECT_EQ(lines(s.current).front(), "2026-12-21 09:05:07.042 ! COM3 opened at 57600 baud");
    EXPECT_EQ(s.current.substr(3, 26), "2026-12-21 09:05:07.042 # ");
}

TEST(ExchangeLogHeader, ARotatedFileStartsWithAHeaderOfTheSettingsAtTheRotation) {
    FileState s;
    s.limit = 1000;
    s.origin = kassinOrigin();
    common::ExchangeLog log(opener(s));
    int baud = 9600;
    log.describeSettings([&baud] { return "COM3, " + std::to_string(baud) + " baud"; });
    log.note("before");
    // Changed after the first header is written, so the old file must still say 9600 and the new
    // one 57600: the settings are asked for again at each header.
    baud = 57600;
    // Stops right at the first rotation, so the new file holds its header and the one line that
    // caused it. The bound of 100 ends the loop if no rotation comes.
    for (int i = 0; s.rotations == 0 && i < 100; ++i) log.note("line " + std::to_string(i));
    ASSERT_EQ(s.rotations, 1);
    const logtest::LogText before = logtest::readLog(s.previous), after = logtest::readLog(s.current);
    ASSERT_EQ(before.headers.size(), 1u);
    EXPECT_EQ(before.headers[0].settings, "COM3, 9600 baud");
    ASSERT_EQ(after.headers.size(), 1u) << s.current;
    EXPECT_EQ(after.headers[0].before, 0u) << "not mid-exchange: the header comes first";
    EXPECT_EQ(after.headers[0].settings, "COM3, 57600 baud");
    EXPECT_EQ(after.headers[0].driver, "kassin, file version 1.2.0.0");
    ASSERT_EQ(after.lines.size(), 1u);
    EXPECT_LE(s.previous.size(), s.limit);
}

// A reopen writes nothing by itself: the header goes out with the next line. Three reopens thus
// give two headers, one before a and one before c, and the second has 2 lines ahead of it.
TEST(ExchangeLogHeader, EachReopenWritesAHeaderBeforeItsFirstLineOnly) {
    FileState s;
    s.origin = kassinOrigin();
    common::ExchangeLog log(opener(s));
    log.reopen();
    log.reopen();   // nothing written meanwhile: one header only
    log.note("a");
    log.note("b");
    log.reopen();
    log.note("c");
    const logtest::LogText read = logtest::readLog(s.current);
    ASSERT_EQ(read.headers.size(), 2u) << s.current;
    EXPECT_EQ(read.headers[0].before, 0u);
    EXPECT_EQ(read.headers[1].before, 2u);
    EXPECT_EQ(read.lines, (std::vector<std::string>{"! a", "! b", "! c"}));
    EXPECT_EQ(s.current.find(kBom, 3), std::string::npos) << "a header in the middle gets no byte-order mark";
}

// The first two rows differ in how the settings are absent: no function was given, or it returned
// an empty string. In the third, CR and LF each become one blank, so "COM1\r\n[x]" ends up with
// two blanks and cannot split the header line.
TEST(ExchangeLogHeader, WhatIsNotKnownIsSaidSoAndTheSettingsStayOnOneLine) {
    struct Case {
        const char* name;
        bool withSettings;
        std::string settings;
        std::string expected;
    };
    const Case cases[] = {
        {"no settings given", false, "", "unknown"},
        {"settings empty", true, "", "unknown"},
        {"a line break in the settings", true, "COM1\r\n[x]", "COM1  [x]"},
    };
    for (const Case& c : cases) {
        FileState s;   // no origin: nothing known of the writer
        common::ExchangeLog log(opener(s));
        if (c.withSettings) log.describeSettings([&c] { return c.settings; });
        log.note("line");
        const logtest::LogText read = logtest::readLog(s.current);
        ASSERT_EQ(read.headers.size(), 1u) << c.name;
        EXPECT_EQ(read.headers[0].driver, "unknown, file version unknown") << c.name;
        EXPECT_EQ(read.headers[0].library, "unknown") << c.name;
        EXPECT_EQ(read.headers[0].process, "0, unknown") << c.name;
        EXPECT_EQ(read.headers[0].settings, c.expected) << c.name;
        EXPECT_EQ(read.lines, (std::vector<std::string>{"! line"})) << c.name;
    }
}

// The exception stays inside the log: the header is written with unknown settings, and the line
// that called for it is not lost.
TEST(ExchangeLogHeader, SettingsThatThrowLeaveTheHeaderAndTheLine) {
    FileState s;
    common::ExchangeLog log(opener(s));
    log.describeSettings([]() -> std::string { throw std::runtime_error("no"); });
    log.note("line");
    const logtest::LogText read = logtest::readLog(s.current);
    ASSERT_EQ(read.headers.size(), 1u);
    EXPECT_EQ(read.headers[0].settings, "unknown");
    EXPECT_EQ(read.lines, (std::vector<std::string>{"! line"}));
}

// --- the frame's call lines ---

using frame::Answer;
using frame::Value;
using Kind = Value::Kind;

// A member's index is its position in these tables: 1 is Password here and Login below, and Logged
// relies on both numbers to name its secrets.
constexpr frame::PropertyInfo kProperties[] = {{u"Price", u"Цена", Kind::Real, true, true},
                                               {u"Password", u"Пароль", Kind::Text, true, true}};
constexpr frame::MethodInfo kMethods[] = {{u"PrnCheck", u"ПечатьЧека", 2, true}, {u"Login", u"Войти", 1, false}};
constexpr frame::MemberTable kMembers(kProperties, kMethods);

// Offers text alone. Since toInteger and toReal refuse, the frame logs even the real-valued Price
// in quotes, as "12.5".
class TextArgs : public frame::Args {
public:
    explicit TextArgs(std::vector<std::string> values) : values_(std::move(values)) {}
    bool toInteger(int, int32_t&) const override { return false; }
    bool toReal(int, double&) const override { return false; }
    bool toText(int i, std::string& out) const override {
        if (i >= static_cast<int>(values_.size())) return false;
        out = values_[static_cast<std::size_t>(i)];
        return true;
    }
    void put(int, const Value&) override {}

private:
    std::vector<std::string> values_;
};

// A component whose hooks do almost nothing, so the call and property lines tested below come from
// the frame around them. Its call sends one byte through the same log, which shows where the
// exchange falls between the opening and the closing line.
class Logged : public frame::Component {
public:
    explicit Logged(common::ExchangeLog& log) : Component(kMembers), log_(log) {}
    common::ExchangeLog* exchangeLog() override { return &log_; }
    int error = 0;

protected:
    std::string outcomeForLog() override { return "error " + std::to_string(error); }
    bool isSecretProperty(long index) const override { return index == 1; }
    bool isSecretParameter(long method, int) const override { return method == 1; }
    Answer get(long, Value&) override { return Answer::Ok; }
    Answer set(long, const frame::Args&) override { return Answer::Ok; }
    Answer call(long method, frame::Args&, Value& result) override {
        log_.sent(std::vector<std::uint8_t>{0x42}, "the device's part");
        // Method 0 leaves an error and a result for the closing line, which is built after the
        // call; method 1 touches neither, so its closing line shows no result and error 0.
        if (method == 0) {
            error = 31;
            result = Value::ofInteger(0);
        }
        return Answer::Ok;
    }

private:
    common::ExchangeLog& log_;
};

std::vector<std::string> descriptions(const FileState& s) { return logtest::logLines(s.current); }

// A component whose log is on from the start.
struct LoggedCalls : ::testing::Test {
    // The order of these members matters: log opens its file on s, and object keeps a reference to
    // log, so each must be constructed after the one it uses and destroyed before it.
    FileState s;
    common::ExchangeLog log{opener(s)};
    Logged object{log};
};

TEST_F(LoggedCalls, ACallIsLoggedAroundItsExchangesWithArgumentsResultAndError) {
    // The host's arguments are in code page 1251 while the log is UTF-8, so the match on got[0]
    // also checks the conversion.
    TextArgs args({text::utf8ToCp1251("150,50"), text::utf8ToCp1251("Хлеб")});
    Value result;
    ASSERT_EQ(object.callFunction(0, args, result), Answer::Ok);
    const auto got = descriptions(s);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "= ПечатьЧека/PrnCheck(\"150,50\", \"Хлеб\")");
    EXPECT_EQ(got[1].substr(0, 4), "> 42");
    EXPECT_EQ(got[2], "= ПечатьЧека/PrnCheck -> 0, error 31");
}

TEST_F(LoggedCalls, SecretsAreNeverWritten) {
    TextArgs password({"314159"});
    ASSERT_EQ(object.setProperty(1, password), Answer::Ok);
    ASSERT_EQ(object.callProcedure(1, password), Answer::Ok);
    EXPECT_EQ(s.current.find("314159"), std::string::npos) << s.current;
    const auto got = descriptions(s);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "= set Пароль/Password = ***");
    EXPECT_EQ(got[2], "= Войти/Login(***)");
}

TEST_F(LoggedCalls, APropertyWriteIsLoggedWithItsValue) {
    TextArgs price({"12.5"});
    ASSERT_EQ(object.setProperty(0, price), Answer::Ok);
    const auto got = descriptions(s);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "= set Цена/Price = \"12.5\"");
    EXPECT_EQ(got[1], "= set Цена/Price done, error 0");
}

// Each control byte is written as \x and two hex digits. A raw CR LF would have split the opening
// line in two and spoilt the match below.
TEST_F(LoggedCalls, ControlBytesInAnArgumentCannotBreakTheLine) {
    TextArgs args({"a\r\nb", "\x01"});
    Value result;
    ASSERT_EQ(object.callFunction(0, args, result), Answer::Ok);
    const auto got = descriptions(s);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "= ПечатьЧека/PrnCheck(\"a\\x0D\\x0Ab\", \"\\x01\")");
}

// The log is off when the frame would write the opening line, so that line comes after the call,
// behind the exchange already logged, with a remark saying why. The secret argument is masked
// there as well.
TEST(ExchangeLogCalls, ACallThatStartsTheLogGetsItsLinesAfterwards) {
    FileState s;
    bool on = false;
    common::ExchangeLog log(opener(s, &on));
    struct Opening : Logged {
        Opening(common::ExchangeLog& log, bool& on) : Logged(log), log_(log), on_(on) {}
        Answer call(long method, frame::Args& params, Value& result) override {
            on_ = true;
            log_.reopen();   // as a driver does when it opens its port
            return Logged::call(method, params, result);
        }
        common::ExchangeLog& log_;
        bool& on_;
    } object(log, on);
    TextArgs args({"5"});
    ASSERT_EQ(object.callProcedure(1, args), Answer::Ok);
    const auto got = descriptions(s);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].substr(0, 4), "> 42");
    EXPECT_EQ(got[1], "= Войти/Login(***) (the log started during the call)");
    EXPECT_EQ(got[2], "= Войти/Login -> error 0");
}

TEST(ExchangeLogCalls, APropertyWriteThatStartsTheLogGetsItsLinesAfterwards) {
    FileState s;
    bool on = false;
    common::ExchangeLog log(opener(s, &on));
    struct Opening : Logged {
        Opening(common::ExchangeLog& log, bool& on) : Logged(log), log_(log), on_(on) {}
        // Replaces the silent set of Logged with one that turns the log on and writes a note. The
        // note therefore comes first, and the frame adds the value "3" and the closing line behind
        // it.
        Answer set(long, const frame::Args&) override {
            on_ = true;
            log_.reopen();   // a port number written opens the port
            log_.note("port opened");
            return Answer::Ok;
        }
        common::ExchangeLog& log_;
        bool& on_;
    } object(log, on);
    TextArgs price({"3"});
    ASSERT_EQ(object.setProperty(0, price), Answer::Ok);
    const auto got = descriptions(s);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "! port opened");
    EXPECT_EQ(got[1], "= set Цена/Price = \"3\" (the log started during the write)");
    EXPECT_EQ(got[2], "= set Цена/Price done, error 0");
}

// With no file from the opener, callFunction still runs the component's call and answers as usual,
// and nothing reaches the file.
TEST(ExchangeLogCalls, WithTheLogOffNothingIsAskedOfTheComponent) {
    FileState s;
    bool on = false;
    common::ExchangeLog log(opener(s, &on));
    Logged object(log);
    TextArgs args({"1", "2"});
    Value result;
    ASSERT_EQ(object.callFunction(0, args, result), Answer::Ok);
    EXPECT_TRUE(s.current.empty());
    EXPECT_EQ(result.integer, 0);
}

}  // namespace
