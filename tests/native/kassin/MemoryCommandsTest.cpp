// Status, clock, captions, stored passwords, taxes and the paper feed.
#include <gtest/gtest.h>

#include "KassinTestSupport.h"

using namespace kassin;
using namespace ktest;
using sim::Zelvar15Fault;
using sim::Zelvar15Space;

namespace {

using MemoryCommands = RegisterFixture;

// The start values differ from the results expected in these tests, so a field that was not
// written stands out. For maxDigits -1 would not do, as that is a real result.
struct Status {
    std::string version = "?", fm = "?", serial = "?";
    int fiscal = -9, basePlu = -9, maxDigits = -9, session = -9;
};

int getStatus(RegisterLink& link, Status& s) {
    return GetStatus(link, s.version, s.fm, s.serial, s.fiscal, s.basePlu, s.maxDigits, s.session);
}

TEST_F(MemoryCommands, GetStatusReadsTheIdentityAndStateInOrder) {
    mem().write(Zelvar15Space::Tape, 0xBF80, {0x00, 0x12, 0xAB, 0x0F});
    model.setFmVersion(0x1A);
    Status s;
    EXPECT_EQ(getStatus(link, s), 0);
    EXPECT_EQ(s.serial, "0012AB0F");
    EXPECT_EQ(s.version, "2.3");
    // The version byte is shown as its two hex digits with a dot between them: 1A gives 1.A.
    EXPECT_EQ(s.fm, "1.A");
    EXPECT_EQ(s.fiscal, 0);
    EXPECT_EQ(s.basePlu, 5700);
    EXPECT_EQ(s.maxDigits, 6);
    EXPECT_EQ(s.session, 0);
    // One request or pair per field. The session takes two: two bytes at 0015 first, then one tape
    // byte whose address depends on the tape in use.
    EXPECT_EQ(wire(), (Strings{"R5 BF80 x4", "R1 07FF x1", "FM", "R5 BF90 x1", "R1 07FB x1", "R1 0014 x1",
                               "R1 0015 x2", "R5 0000 x1"}));
}

TEST_F(MemoryCommands, GetStatusDecodesEveryField) {
    // Each setting is moved away from the value of the test above, so each field must change: 00
    // at BF90 reads as fiscal 1, 3F at 07FB as a base of 4096 goods, and 0F at 0014 as no digit
    // limit, -1.
    mem().set(Zelvar15Space::Settings, 0x07FF, 0x1F);
    mem().set(Zelvar15Space::Tape, 0xBF90, 0x00);
    mem().set(Zelvar15Space::Settings, 0x07FB, 0x3F);
    mem().set(Zelvar15Space::Settings, 0x0014, 0x0F);
    tape.setTapeNumber(6, false);
    tape.openShift(sim::ShortDateTime{1, 2, 24, 8, 0, 0});
    Status s;
    EXPECT_EQ(getStatus(link, s), 0);
    EXPECT_EQ(s.version, "1.F");
    EXPECT_EQ(s.fiscal, 1);
    EXPECT_EQ(s.basePlu, 4096);
    EXPECT_EQ(s.maxDigits, -1);
    EXPECT_EQ(s.session, 1);
    // With the other tape number the shift byte is read at 3C80 instead of 0000.
    EXPECT_EQ(wire().back(), "R5 3C80 x1");
}

TEST_F(MemoryCommands, GetStatusKeepsWhatWasReadBeforeALinkFailure) {
    mem().write(Zelvar15Space::Tape, 0xBF80, {0xDE, 0xAD, 0xBE, 0xEF});
    model.setLogListener([this](const std::string& l) {
        // Triggered by the register taking the version request. That reply still gets through, and
        // the next request, FM, is the first without an echo.
        if (l.rfind("read settings @07FF", 0) == 0) model.faults().inject(Zelvar15Fault::Silent);
    });
    Status s;
    // Results are stored as each read ends, not together at the end, so callers that get -1 may
    // hold a mix of new and old values.
    EXPECT_EQ(getStatus(link, s), -1);
    EXPECT_EQ(s.serial, "DEADBEEF");
    EXPECT_EQ(s.version, "2.3");
    EXPECT_EQ(s.fm, "?");
    EXPECT_EQ(s.fiscal, -9);
}

TEST_F(MemoryCommands, GetTimeAndGetDateReadTheClockHeaders) {
    clockAt(9, 3, 5, 23, 5);
    // The clock was set without seconds; 7000 ms later it reads 23:05:07.
    sys.clock().advanceBy(7000);
    int h = 0, m = 0, sec = 0, d = 0, mo = 0, y = 0;
    EXPECT_EQ(GetTime(link, h, m, sec), 0);
    EXPECT_EQ(GetDate(link, d, mo, y), 0);
    EXPECT_EQ((std::vector<int>{h, m, sec, d, mo, y}), (std::vector<int>{23, 5, 7, 9, 3, 5}));
    EXPECT_EQ(wire(), (Strings{"TIME", "DATE"}));
    // One spoilt block is enough to fail the call, unlike ReadMemory with its five cycles. The
    // output keeps its old value and no box appears.
    model.faults().inject(Zelvar15Fault::BadBlockCheck, 1);
    h = -3;
    EXPECT_EQ(GetTime(link, h, m, sec), kNoLink) << "a bad block is not read again";
    EXPECT_EQ(h, -3);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(MemoryCommands, SetTimeSendsHoursAndMinutesOnly) {
    const std::uint64_t start = now();
    EXPECT_EQ(SetTime(link, 14, 7, 59), 0);
    EXPECT_GE(now() - start, 300u);
    // Hours and minutes go as decimal digits in hex places, 14 as byte 14 and 7 as 07. The 59
    // seconds are dropped.
    EXPECT_EQ(wire(), Strings{"X 10 | 00 00 00 00 14 07"});
    EXPECT_EQ(model.now().hour, 14);
    EXPECT_EQ(model.now().minute, 7);
    forget();
    // The hour is not checked before sending: 25 goes out and the refusal is the register's.
    EXPECT_EQ(SetTime(link, 25, 0, 0), 15) << "the register's own code";
    EXPECT_EQ(wire(), Strings{"X 10 | 00 00 00 00 25 00"});
    forget();
    // 266 mod 256 = 10, so the register gets a valid hour and accepts it.
    EXPECT_EQ(SetTime(link, 256 + 10, 30, 0), 0) << "taken modulo 256";
    EXPECT_EQ(wire(), Strings{"X 10 | 00 00 00 00 10 30"});
}

TEST_F(MemoryCommands, SetDateTakesEachValueModulo256) {
    const struct {
        int day, month, year;
        const char* block;
        int code;
    } cases[] = {
        {31, 12, 5, "X 11 | 00 00 00 31 12 05", 0},
        {1, 1, 2005, "X 11 | 00 00 00 01 01 53", 0},   // 2005 mod 256 = 213 -> 0x53
        {30, 2, 24, "X 11 | 00 00 00 30 02 24", 16},
    };
    for (const auto& c : cases) {
        forget();
        EXPECT_EQ(SetDate(link, c.day, c.month, c.year), c.code);
        EXPECT_EQ(wire(), Strings{c.block});
    }
    // The second case set 53: 213 is 21 tens and 3 units, 0x153, and one byte keeps 53. The third
    // was refused with 16 and must not have changed the year to 24.
    EXPECT_EQ(model.now().year, 53);
}

TEST_F(MemoryCommands, GetCaptionReadsSignAndTextAndTrimsTheEnd) {
    const auto put = [this](int purpose, std::uint8_t sign, const std::string& text1251) {
        std::vector<std::uint8_t> bytes{sign};
        for (std::size_t i = 0; i < 16; ++i) bytes.push_back(i < text1251.size() ? sim::deviceCharOf(text1251[i]) : ' ');
        // A caption record is 17 bytes, the sign and 16 characters, so purpose 6 lies at 0043 +
        // 102 = 00A9. Shorter text is filled up with spaces and longer text is cut.
        mem().write(Zelvar15Space::Settings, static_cast<std::uint16_t>(0x0043 + 17 * purpose), bytes);
    };
    put(0, 1, u8("Магазин Ромашка"));
    put(6, 2, u8("Спасибо за покупку"));
    std::string caption = "?";
    int sign = -1;
    EXPECT_EQ(GetCaption(link, 0, caption, sign), 0);
    // The text has 15 characters; the space that filled the sixteenth place is trimmed off.
    EXPECT_EQ(caption, u8("Магазин Ромашка"));
    EXPECT_EQ(sign, 1);
    EXPECT_EQ(GetCaption(link, 6, caption, sign), 0);
    EXPECT_EQ(caption, u8("Спасибо з")) << "sign 2: nine characters";
    EXPECT_EQ(sign, 2);
    EXPECT_EQ(wire(), (Strings{"R1 0043 x17", "R1 00A9 x17"}));
    // Purposes run from 0 to 6. The code 254 has no text of its own and reads as the general
    // error.
    for (int purpose : {-1, 7}) EXPECT_EQ(GetCaption(link, purpose, caption, sign), 254);
    EXPECT_EQ(ErrorDescription(254), u8("Ошибка"));
}

TEST_F(MemoryCommands, SetCaptionWritesTheSignAndSixteenCharactersByteByByte) {
    // The address follows from the purpose: 0043 + 17 = 0054. The text is cut at its sixteenth
    // character, and sign 2 does not shorten what is written, though GetCaption then gives back
    // nine characters only.
    EXPECT_EQ(SetCaption(link, 1, u8("Касса №1, ёлки и палки!"), 0x102), 0);
    const Strings w = wire();
    ASSERT_EQ(w.size(), 17u);
    EXPECT_EQ(w[0], "W2 0054 =02") << "the low byte of the sign";
    EXPECT_EQ(w[1], "W2 0055 =8A");
    EXPECT_EQ(w[16], "W2 0064 =A8");
    const std::string expected = "02 8A A0 E1 E1 A0 20 20 31 2C 20 A5 AB AA A8 20 A8";   // № a space, ё as е
    EXPECT_EQ(hexText(settings(0x0054, 17)), expected);
    forget();
    EXPECT_EQ(SetCaption(link, 1, "ab", 0), 0);
    EXPECT_EQ(hexText(settings(0x0054, 17)), "00 61 62 20 20 20 20 20 20 20 20 20 20 20 20 20 20") << "spaces past the end";
    forget();
    EXPECT_EQ(SetCaption(link, 7, "x", 0), 254);
    EXPECT_TRUE(wire().empty());
    // The sign goes first, so a failure there leaves the text untouched. A failure part of the way
    // through would leave the bytes already written.
    model.faults().inject(Zelvar15Fault::NoWriteAck);
    EXPECT_EQ(SetCaption(link, 2, "x", 0), -1);
    EXPECT_EQ(wire().size(), 10u) << "the sign byte's ten cycles, then no more";
    EXPECT_EQ(alerts.shown, std::vector<LinkAlert>{LinkAlert::WriteError});
}

TEST_F(MemoryCommands, GetPasswordReadsThreeBytesByPurpose) {
    const struct {
        int purpose;
        // Purposes 0 to 3 step by three bytes from 0128, and 4 and 5 from 011F. Others, such as 9
        // and -1, fall back to the address of purpose 0 instead of being refused.
        std::uint16_t address;
    } cases[] = {{0, 0x0128}, {1, 0x012B}, {2, 0x012E}, {3, 0x0131}, {4, 0x011F}, {5, 0x0122}, {9, 0x0128}, {-1, 0x0128}};
    mem().write(Zelvar15Space::Settings, 0x0128, {0x01, 0x02, 0x03});
    mem().write(Zelvar15Space::Settings, 0x011F, {0x00, 0x30, 0x39});
    for (const auto& c : cases) {
        forget();
        int password = -7;
        EXPECT_EQ(GetPassword(link, c.purpose, password), 0);
        char expected[16];
        std::snprintf(expected, sizeof expected, "R1 %04X x3", c.address);
        EXPECT_EQ(wire(), Strings{expected}) << c.purpose;
        const auto b = settings(c.address, 3);
        // High byte first: 01 02 03 is 65536 + 512 + 3 = 66051, and 00 30 39 is 12345.
        EXPECT_EQ(password, b[0] * 65536 + b[1] * 256 + b[2]) << c.purpose;
    }
    int password = 0;
    GetPassword(link, 0, password);
    EXPECT_EQ(password, 66051);
    GetPassword(link, 4, password);
    EXPECT_EQ(password, 12345);
}

// One table of the stored passwords, read both ways: by purpose for
// GetPassword, by address for the exchange log's names.
TEST(StoredPasswords, EachPlaceLooksUpBothWaysAndLiesInTheArea) {
    for (const memory::StoredPassword& p : memory::kStoredPasswordPlaces) {
        EXPECT_EQ(memory::StoredPasswordAddress(p.purpose), p.address) << p.purpose;
        EXPECT_EQ(memory::StoredPasswordPurpose(p.address), p.purpose) << p.purpose;
        EXPECT_GE(p.address, memory::kStoredPasswords) << p.purpose;
        EXPECT_LE(p.address + 3, memory::kStoredPasswordsEnd) << p.purpose;
    }
    for (const std::uint16_t inside : {0x0120, 0x0125, 0x0129, 0x0133})
        EXPECT_EQ(memory::StoredPasswordPurpose(inside), -1) << inside;
    EXPECT_EQ(memory::StoredPasswordPurpose(0x0134), -1);
}

TEST_F(MemoryCommands, GetTaxGivesRateAndKindAndZeroForAnUnsetTax) {
    tape.setTax(1, 18.0, 1);
    tape.setTax(5, -12.5, 1);
    // The largest rate a record can hold: two bits of the two bytes are the kind, and the other 14
    // reach 16383 hundredths.
    tape.setTax(16, 163.83, 0);
    // Stored but not set: the rate reads as 0 while the kind still comes from the record.
    tape.setTax(9, 7.0, 3, false);
    const struct {
        int tax;
        double rate;
        int kind;
    } cases[] = {{1, 18.0, 1}, {5, -12.5, 3}, {16, 163.83, 0}, {9, 0.0, 3}};
    for (const auto& c : cases) {
        forget();
        double rate = -1;
        int kind = -1;
        EXPECT_EQ(GetTax(link, c.tax, rate, kind), 0) << c.tax;
        EXPECT_DOUBLE_EQ(rate, c.rate) << c.tax;
        // A negative rate is stored as its size with the discount bit, worth 2 here: tax 5 with
        // kind 1 reads as 3.
        EXPECT_EQ(kind, c.kind) << c.tax << ": the top two bits, the discount bit among them";
        char record[16];
        // Records are two bytes from tax 1 at 0019, so tax 16 lies at 0037. The second request, at
        // 0011, is the same for each tax.
        std::snprintf(record, sizeof record, "R1 %04X x2", 0x17 + 2 * c.tax);
        EXPECT_EQ(wire(), (Strings{record, "R1 0011 x2"}));
    }
    // Numbers outside 1 to 16 clear the rate but leave the kind as the caller had it.
    for (int tax : {0, 17}) {
        double rate = 5;
        int kind = 7;
        EXPECT_EQ(GetTax(link, tax, rate, kind), 30);
        EXPECT_EQ(rate, 0);
        EXPECT_EQ(kind, 7);
    }
}

TEST_F(MemoryCommands, MovePaperFeedsAndWaits) {
    const std::uint64_t start = now();
    EXPECT_EQ(MovePaper(link), 0);
    EXPECT_GE(now() - start, 250u);
    EXPECT_EQ(wire(), Strings{"PAPER"});
    EXPECT_EQ(model.paperFeeds(), 1u);
    model.faults().inject(Zelvar15Fault::Silent);
    forget();
    EXPECT_EQ(MovePaper(link), kNoLink);
    // Three attempts, as many as SendHeaderNoWait makes, so a dead line is reported quickly.
    EXPECT_EQ(wire(), times(3, {"PAPER"}));
}

TEST(ErrorTexts, EveryCodeHasItsTextAndOthersReadError) {
    EXPECT_EQ(ErrorDescription(-1), ktest::u8("Нет связи"));
    EXPECT_EQ(ErrorDescription(0), ktest::u8("Нет ошибок"));
    EXPECT_EQ(ErrorDescription(18), ktest::u8("Режим \"ПРИНТЕР ЧЕКОВ\" не включен"));
    EXPECT_EQ(ErrorDescription(21), ktest::u8("Прошло 24 часа. Закройте смену"));
    EXPECT_EQ(ErrorDescription(36), ktest::u8("Некорректная контрольная сумма штрихкода"));
    EXPECT_EQ(ErrorDescription(41), ktest::u8("Выбранный порт недоступен"));
    for (int code : {42, 100, 254, -2}) EXPECT_EQ(ErrorDescription(code), ktest::u8("Ошибка")) << code;
    // A code in this range without a text of its own would fall through to the general one and
    // fail here.
    for (int code = -1; code <= 41; ++code) EXPECT_NE(ErrorDescription(code), ktest::u8("Ошибка")) << code;
}

}  // namespace
