// Frames, sums, BCD, the device character set, the key table and the error
// texts.
#include <gtest/gtest.h>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/DeviceText.h"
#include "rivona/zelvar12/Zelvar12Codec.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Zelvar12Keys.h"

using namespace rivona;
using rvtest::cp;

namespace {
Bytes toBytes(const Frame& f) { return Bytes(f.begin(), f.end()); }
}  // namespace

// A frame is six bytes F0, the four arguments, two bytes 0F and the check byte. The middle two
// arguments are an address with its low byte first, so 0x12, 0xF0 stands for 0xF012.
TEST(Zelvar12Frame, TheThreeExampleFramesByteForByte) {
    EXPECT_EQ(toBytes(BuildFrame(0x04, 0x12, 0xF0, 0x01)),
              (Bytes{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x04, 0x12, 0xF0, 0x01, 0x0F, 0x0F, 0xDA}));
    EXPECT_EQ(toBytes(BuildFrame(0x00, 0xFD, 0xFF, 0x02)),
              (Bytes{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x00, 0xFD, 0xFF, 0x02, 0x0F, 0x0F, 0xE3}));
    EXPECT_EQ(toBytes(BuildFrame(0x02, 0x05, 0x01, 0x00)),
              (Bytes{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x02, 0x05, 0x01, 0x00, 0x0F, 0x0F, 0xD9}));
}

TEST(Zelvar12Frame, TheExampleFramesAreWhatTheDriverWrites) {
    rvtest::Rig rig;
    ASSERT_TRUE(rig.dev.Open());
    const auto frames = rig.line.framesToDevice();
    // Stops the test here if frames are missing, as the indexing below would then run past the
    // end.
    ASSERT_GE(frames.size(), 3u);
    // Open: the identification read, then 0xF2FA, then 0xF012.
    EXPECT_EQ(frames[0], (Bytes{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x00, 0xFD, 0xFF, 0x02, 0x0F, 0x0F, 0xE3}));
    EXPECT_EQ(frames[2], (Bytes{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x04, 0x12, 0xF0, 0x01, 0x0F, 0x0F, 0xDA}));
    // Empties the record of the line, so that the first frame seen afterwards belongs to the poll
    // and not to Open.
    rig.line.clearLog();
    bool request = true;
    std::string digits;
    ASSERT_TRUE(rig.dev.PollStatus(request, digits));
    EXPECT_EQ(rig.line.framesToDevice().front(),
              (Bytes{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x02, 0x05, 0x01, 0x00, 0x0F, 0x0F, 0xD9}));
}

// The sum covers the four arguments and the two closing 0F bytes, which add 0x1E, but not the six
// leading F0. For the status poll it is 0x02 + 0x05 + 0x01 + 0x00 + 0x1E = 0x26, which gives the
// check byte 0xD9.
TEST(Zelvar12Frame, CheckByteIsFFMinusTheLowByteOfTheSum) {
    // 0x01 + 0xFF + 0xFF + 0xFF + 0x1E = 0x31C: low byte 0x1C.
    EXPECT_EQ(FrameCheckByte(0x01, 0xFF, 0xFF, 0xFF), 0xFF - 0x1C);
    EXPECT_EQ(FrameCheckByte(0x00, 0x00, 0x00, 0x00), 0xFF - 0x1E);
}

TEST(Zelvar12Codec, SumKeepsTheLowByteOnly) {
    // 0xFF + 0xFF + 0x03 = 0x201, of which 0x01 is kept. An empty block sums to 0.
    EXPECT_EQ(SumLow(Bytes{0xFF, 0xFF, 0x03}), 0x01);
    EXPECT_EQ(SumLow(Bytes{}), 0x00);
}

TEST(Zelvar12Codec, ClockAreaBytesAreDayMonthYearMinutesHours) {
    // Each byte is two BCD digits, so 0x14 is day 14, not 20. Minutes come before hours, the year
    // counts from 2000, and the seconds are set to 0 because the area has no byte for them.
    const std::uint8_t b[kClockAreaBytes] = {0x14, 0x05, 0x24, 0x30, 0x09};
    EXPECT_EQ(ClockAreaTime(b), (DateTime{2024, 5, 14, 9, 30, 0}));
}

TEST(Zelvar12Codec, PackedBcd) {
    // ToBcd takes its width in digits, two to a byte, and pads with zeros on the left. FromBcd and
    // BcdDigits take theirs in bytes.
    EXPECT_EQ(ToBcd(12345678, 8), (Bytes{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(ToBcd(100050, 12), (Bytes{0x00, 0x00, 0x00, 0x10, 0x00, 0x50}));
    const Bytes b{0x00, 0x00, 0x12, 0x34};
    EXPECT_EQ(FromBcd(b.data(), 4), 1234u);
    // The text form keeps the leading zeros that the number 1234 loses.
    EXPECT_EQ(BcdDigits(b.data(), 4), "00001234");
    EXPECT_EQ(ToBcdByte(9), 0x09);
    EXPECT_EQ(ToBcdByte(45), 0x45);
    EXPECT_EQ(FromBcdByte(0x59), 59);
}

TEST(Zelvar12DeviceText, ExamplesOfThePart) {
    EXPECT_EQ(rvtest::bytesOf(ToDeviceText(cp("Хлеб 1"))), (Bytes{0x68, 0x6C, 0x65, 0x62, 0x20, 0x31}));
    // Latin letters are raised to capitals because the device uses the small-letter codes for
    // Cyrillic: an unchanged m, 0x6D, would be the letter М.
    EXPECT_EQ(rvtest::bytesOf(ToDeviceText("milk")), (Bytes{0x4D, 0x49, 0x4C, 0x4B}));
}

// Both cases of a letter share one code, so case is lost on the way to the device. The 32 letters
// take up the codes 0x60 to 0x7F, each used once.
TEST(Zelvar12DeviceText, EveryCyrillicLetterBothCases) {
    const char* upper = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    const char* lower = "абвгдежзийклмнопрстуфхцчшщъыьэюя";
    const Bytes expected{0x61, 0x62, 0x77, 0x67, 0x64, 0x65, 0x76, 0x7A, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70,
                         0x72, 0x73, 0x74, 0x75, 0x66, 0x68, 0x63, 0x7E, 0x7B, 0x7D, 0x7F, 0x79, 0x78, 0x7C, 0x60, 0x71};
    EXPECT_EQ(rvtest::bytesOf(ToDeviceText(cp(upper))), expected);
    EXPECT_EQ(rvtest::bytesOf(ToDeviceText(cp(lower))), expected);
}

TEST(Zelvar12DeviceText, OtherBytesPassUnchanged) {
    // Small Latin letters are left out because they would be raised. Ё and ё have no device code
    // and keep their bytes 0xA8 and 0xB8.
    const std::string other = std::string("0123456789 .,-+*/=%ABCXYZ") + "\xA8\xB8\x01\x7F\x80\xBF";  // Ё, ё, controls
    EXPECT_EQ(ToDeviceText(other), other);
}

TEST(Zelvar12Keys, TheWholeTable) {
    // The key 00 has a code of its own, 0x0A, and is not two presses of 0, which is 0x30. The
    // digit keys tested here use their ASCII codes.
    const std::vector<std::pair<const char*, int>> table = {
        {"00", 0x0A}, {".", 0x0B},  {"1Д", 0x0C}, {"2В", 0x0D}, {"3Т", 0x0E}, {"4С", 0x0F}, {"%", 0x10},
        {"ВТ", 0x11}, {"-", 0x12},  {"+", 0x13},  {"*", 0x14},  {"/", 0x15},  {"=", 0x16},  {"СБ", 0x17},
        {"ФЦ", 0x18}, {"КН", 0x19}, {"КР", 0x1A}, {"КЛ", 0x1B}, {"КЧ", 0x1C}, {"КЗ", 0x1D}, {"НЛ", 0x1E},
        {"ВВ", 0x1F}, {"^", 0x27},  {"0", 0x30},  {"1", 0x31},  {"5", 0x35},  {"9", 0x39}};
    for (const auto& [name, code] : table) {
        // The names are converted first because KeyCode looks them up in code page 1251, while
        // this source holds them in UTF-8.
        const auto c = KeyCode(cp(name));
        ASSERT_TRUE(c.has_value()) << name;
        EXPECT_EQ(*c, code) << name;
    }
    EXPECT_FALSE(KeyCode(cp("ЯЯ")).has_value());
    // A comma separates the keys of a sequence, so this is the point key followed by 00, sent in
    // that order.
    EXPECT_EQ(KeySequenceCodes(".,00"), (std::vector<std::uint8_t>{0x0B, 0x0A}));
    EXPECT_EQ(KeySequenceCodes(kKeysSubtotal), (std::vector<std::uint8_t>{0x17}));
    EXPECT_EQ(KeySequenceCodes(kKeysEnter), (std::vector<std::uint8_t>{0x1F}));
    EXPECT_EQ(KeySequenceCodes(cp("ФЦ,ВВ")), (std::vector<std::uint8_t>{0x18, 0x1F}));
}

TEST(Zelvar12Errors, ExactTexts) {
    EXPECT_EQ(ErrorText(0), cp("Операция успешно завершена."));
    EXPECT_EQ(ErrorText(2), cp("Ошибка интерфейса с ККМ."));
    EXPECT_EQ(ErrorText(6), cp("ККМ не в исходном состоянии режима \"Касса\"."));
    EXPECT_EQ(ErrorText(7),
              cp("Необходимо отключить режим работы со скидками\r\nили включить режим работы \"С запятой\"."));
    EXPECT_EQ(ErrorText(18), cp("База описателей товаров не пуста.\r\nПроведение операции невозможно."));
    EXPECT_EQ(ErrorText(23), cp("Заголовок чека не может содержать более\r\n7(ПО ККМ 2.2.Х) или 3(ПО ККМ 2.3.Х) строк."));
    EXPECT_EQ(ErrorText(30), cp("Недопустимая разрядность цифровой\r\nподписи штрихового кода."));
    EXPECT_EQ(ErrorText(31), cp("Возможно, чек был выведен не полностью."));
    EXPECT_EQ(ErrorText(32), cp("Чек не выведен (возможно неисправно оборудование)."));
    EXPECT_EQ(ErrorText(55), cp("Все возможности снять выручку исчерпаны."));
    EXPECT_EQ(ErrorText(56), cp("Чек записан в ККМ с ошибкой и не выведен.\r\nПовторите печать чека."));
    // These numbers have no text, and ErrorText answers with an empty string for them.
    for (int code = 33; code <= 49; ++code) EXPECT_EQ(ErrorText(code), "") << code;
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                     28, 29, 30, 31, 32, 50, 51, 52, 53, 54, 55})
        EXPECT_FALSE(ErrorText(code).empty()) << code;
    // The text is in code page 1251: "О" is 0xCE.
    EXPECT_EQ(static_cast<unsigned char>(ErrorText(0)[0]), 0xCE);
}

// Scripts see the numbers (GetFrErr): the names the code and the tests use
// must keep them.
TEST(Zelvar12Errors, NamesKeepTheirNumbers) {
    const std::vector<std::pair<int, int>> table = {
        {kErrOk, 0},           {kErrPortInit, 1},      {kErrInterface, 2},       {kErrVersion, 3},
        {kErrFeedLines, 4},    {kErrNoPaper, 5},       {kErrNotIdle, 6},         {kErrDiscountMode, 7},
        {kErrTape, 8},         {kErrDepartment, 12},   {kErrCash, 13},           {kErrPrice, 14},
        {kErrQuantity, 15},    {kErrNameLines, 16},    {kErrPurchasesFull, 17},  {kErrPurchasesNotEmpty, 18},
        {kErrDiscount, 19},    {kErrDrawerCash, 20},   {kErrCashTooLow, 21},     {kErrZeroSum, 22},
        {kErrHeaderLines, 23}, {kErrFooterLines, 24},  {kErrClock, 27},          {kErrOutcomeUnknown, 31},
        {kErrImageMismatch, 56},
    };
    // The numbers are written out in the table, so moving a constant to another value fails here
    // even if the rest of the code agrees with the move.
    for (const auto& [name, number] : table) EXPECT_EQ(name, number);
}

// This is the reverse of a plain integer, where 0 is false: code that changes an Outcome to an int
// must also turn its conditions round. A default Outcome is a success.
TEST(Zelvar12Errors, OutcomesTestTrueOnlyForZero) {
    EXPECT_TRUE(Outcome(kErrOk));
    EXPECT_TRUE(Outcome());
    EXPECT_FALSE(Outcome(kErrNoPaper));
    EXPECT_EQ(Outcome(kErrNoPaper).Code(), 5);
    EXPECT_EQ(ErrorText(Outcome(kErrNoPaper).Code()), cp("Отсутствует бумага в ТПУ."));
    EXPECT_NE(Outcome(kErrNoPaper), Outcome(kErrInterface));
}
