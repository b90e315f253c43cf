// The error table, the reply byte rules and blocks of unsolicited input.
#include <gtest/gtest.h>

#include "DisplayRig.h"
#include "dislet/protocol/DisplayErrors.h"
#include "dislet/protocol/DisplayReplies.h"

namespace dislet::testing {
namespace {

// One command's error: the letter as the status stores it, the code a NAK sets, and the text in
// UTF-8, converted to 1251 for comparison.
struct ErrorRow {
    const char* letter;
    int32_t code;
    const char* text;
};

// Shared by the text table and the reply tests, so both are held to the same pairing. Code 1 is
// missing because no command's NAK produces it.
const ErrorRow kNakRows[] = {
    {"B", 2, "Ошибка изменения скорости"}, {"I", 3, "Ошибка изменения кодовой таблицы"},
    {"C", 4, "Ошибка очистки экрана"},     {"P", 5, "Ошибка установки курсора"},
    {"S", 6, "Ошибка сохранения демо"},    {"D", 7, "Ошибка показа демо"},
};

TEST(DisplayErrors, HaveTheirRussianTextsByteForByte) {
    EXPECT_EQ(errorText(1), cp1251("Ошибка соединения"));
    for (const ErrorRow& row : kNakRows) EXPECT_EQ(errorText(row.code), cp1251(row.text)) << row.code;
    // The codes on either side of the known range, 0 and 8, give an empty text and not a failure.
    EXPECT_EQ(errorText(0), "");
    EXPECT_EQ(errorText(8), "");
}

TEST(DisplayErrors, ConnectionErrorSetsCodeOneWithItsText) {
    DisplayStatus status;
    status.lastError = 4;
    setConnectionError(status);
    EXPECT_EQ(status.lastError, 1);
    EXPECT_EQ(status.errorDescription, cp1251("Ошибка соединения"));
}

TEST(InterpretReply, NakIsChargedToTheLastCommandLetter) {
    for (const ErrorRow& row : kNakRows) {
        DisplayStatus status;
        status.lastCommandLetter = row.letter;
        InterpretReply(status, 0x15);
        EXPECT_EQ(status.lastError, row.code) << row.letter;
        EXPECT_EQ(status.errorDescription, cp1251(row.text)) << row.letter;
        // The letter is not used up, so another NAK would be charged to the same command again.
        EXPECT_EQ(status.lastCommandLetter, row.letter);
    }
}

TEST(InterpretReply, NakAfterALetterWithoutErrorClearsTheError) {
    // The letter must match exactly: lower-case "b" is not B, and "CC" is not C. T and A have no
    // error of their own, and in all these cases both code and text are reset.
    for (const char* letter : {"", "T", "A", "b", "CC"}) {
        DisplayStatus status;
        status.lastCommandLetter = letter;
        status.lastError = 5;
        status.errorDescription = "old";
        InterpretReply(status, 0x15);
        EXPECT_EQ(status.lastError, 0) << '"' << letter << '"';
        EXPECT_EQ(status.errorDescription, "") << '"' << letter << '"';
    }
}

// Unlike a NAK without an error of its own, an ACK leaves the description behind. Success
// therefore has to be read from the code, since the text may belong to an earlier command.
TEST(InterpretReply, AckClearsTheCodeButKeepsTheText) {
    DisplayStatus status;
    status.lastCommandLetter = "I";
    status.lastError = 3;
    status.errorDescription = cp1251("Ошибка изменения кодовой таблицы");
    InterpretReply(status, 0x06);
    EXPECT_EQ(status.lastError, 0);
    EXPECT_EQ(status.errorDescription, cp1251("Ошибка изменения кодовой таблицы"));
}

TEST(InterpretReply, ZeroMeansConnectionError) {
    DisplayStatus status;
    // With P set, a NAK would give 5. The zero gives 1 whatever the command was, because it stands
    // for a missing reply.
    status.lastCommandLetter = "P";
    InterpretReply(status, 0x00);
    EXPECT_EQ(status.lastError, 1);
    EXPECT_EQ(status.errorDescription, cp1251("Ошибка соединения"));
}

TEST(InterpretReply, AnyOtherByteChangesNothing) {
    // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would never
    // end. Zero is left out, as it has a meaning of its own.
    for (int b = 0x01; b <= 0xFF; ++b) {
        if (b == 0x06 || b == 0x15) continue;
        DisplayStatus status;
        status.lastCommandLetter = "C";
        status.lastError = 7;
        status.errorDescription = "kept";
        status.text = "t";
        InterpretReply(status, static_cast<uint8_t>(b));
        EXPECT_EQ(status.lastError, 7) << "byte " << b;
        EXPECT_EQ(status.errorDescription, "kept") << "byte " << b;
        EXPECT_EQ(status.text, "t") << "byte " << b;
        EXPECT_EQ(status.lastCommandLetter, "C") << "byte " << b;
    }
}

// The old text in front proves that a block is appended. A zero ends the block, so one in first
// place adds nothing, while filtered bytes are skipped and the rest goes on.
TEST(HandleDisplayData, AppendsTheUnfilteredBytesBeforeTheFirstZero) {
    const struct {
        const char* name;
        Bytes block;
        std::string appended;
    } cases[] = {
        {"letters", {0x90, 0xE0}, cp1251("Рр")},
        {"cut at zero", {0x41, 0x42, 0x00, 0x43}, "AB"},
        {"zero first", {0x00, 0x41}, ""},
        {"filtered", {0x23, 0x41, 0x13, 0x01, 0x17, 0x42}, "AB"},
        {"replies dropped", {0x06, 0x8F, 0x15}, cp1251("П")},
        {"empty", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayStatus status;
        status.text = "old ";
        HandleDisplayData(status, c.block);
        EXPECT_EQ(status.text, "old " + c.appended);
    }
}

TEST(HandleDisplayData, InterpretsEveryByteBeforeTheFirstZeroInOrder) {
    DisplayStatus status;
    status.lastCommandLetter = "P";
    // The 0x41 after the NAK does not disturb the error: an ordinary character is text and says
    // nothing about a command.
    HandleDisplayData(status, {0x15, 0x41});
    EXPECT_EQ(status.lastError, 5);
    EXPECT_EQ(status.errorDescription, cp1251("Ошибка установки курсора"));

    HandleDisplayData(status, {0x15, 0x06});   // the later ACK wins the code, the text stays
    EXPECT_EQ(status.lastError, 0);
    EXPECT_EQ(status.errorDescription, cp1251("Ошибка установки курсора"));

    // A fresh status, because the one above still carries the cursor error's text and could not
    // show that the description stays empty.
    DisplayStatus cut;
    cut.lastCommandLetter = "P";
    HandleDisplayData(cut, {0x41, 0x00, 0x15});   // the NAK behind the zero is not looked at
    EXPECT_EQ(cut.lastError, 0);
    EXPECT_EQ(cut.errorDescription, "");
    EXPECT_EQ(cut.text, "A");
}

// No bytes at all is not the same as a zero byte: the latter would set a connection error, while
// an empty block leaves even an old error as it was.
TEST(HandleDisplayData, AnEmptyBlockChangesNothing) {
    DisplayStatus status;
    status.lastError = 4;
    status.errorDescription = "e";
    status.text = "t";
    HandleDisplayData(status, {});
    EXPECT_EQ(status.lastError, 4);
    EXPECT_EQ(status.errorDescription, "e");
    EXPECT_EQ(status.text, "t");
}

}  // namespace
}  // namespace dislet::testing
