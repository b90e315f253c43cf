// The display's text encoding both ways, the filtered bytes and hex texts.
#include <gtest/gtest.h>

#include <set>

#include "DisplayRig.h"
#include "dislet/protocol/DisplayText.h"
#include "sim/display/Cp866Glyphs.h"

namespace dislet::testing {
namespace {

// cp1251() turns the UTF-8 source text into the single-byte text that the conversion takes. The
// letters 0xC0 to 0xEF move down by 0x40 and 0xF0 to 0xFF by 0x10: П goes from 0xCF to 0x8F, р
// from 0xF0 to 0xE0.
TEST(ToDisplayText, SendsCyrillicWordsInDisplayPositions) {
    const struct {
        const char* utf8;
        Bytes display;
    } cases[] = {
        {"Привет", {0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2}},
        {"Ёлка", {0x85, 0xAB, 0xAA, 0xA0}},        // no Ё on the display: Е
        {"ёж", {0xA5, 0xA6}},                      // and е for ё
        {"ЁЕёе", {0x85, 0x85, 0xA5, 0xA5}},
        {"Цена: 12,50", {0x96, 0xA5, 0xAD, 0xA0, ':', ' ', '1', '2', ',', '5', '0'}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(ToDisplayText(cp1251(c.utf8)), bytesText(c.display));
    }
}

TEST(ToDisplayText, EveryCyrillicLetterShowsAsItselfOnTheDisplay) {
    // These 64 codes are А to я in code page 1251. Ё and ё lie outside the block, at 0xA8 and
    // 0xB8, and are covered by the words above.
    for (int b = 0xC0; b <= 0xFF; ++b) {
        const std::string letter(1, static_cast<char>(b));
        const std::string sent = ToDisplayText(letter);
        ASSERT_EQ(sent.size(), 1u);
        // The expected letter comes from the simulator's glyph table, so the check does not repeat
        // the arithmetic of the conversion.
        EXPECT_EQ(sim::cp866Glyph(static_cast<uint8_t>(sent[0])), text::cp1251ToUtf8(letter)) << "byte " << b;
    }
}

TEST(ToDisplayText, PassesEveryOtherByteUnchanged) {
    // The loop starts at 1 because a zero byte ends the text and would give an empty result.
    for (int b = 0x01; b < 0xC0; ++b) {
        if (b == 0xA8 || b == 0xB8) continue;   // Ё and ё: sent as Е and е (above)
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(ToDisplayText(one), one) << "byte " << b;
    }
}

TEST(FromDisplayText, TurnsDisplayPositionsBackIntoLetters) {
    EXPECT_EQ(FromDisplayText(bytesText({0x90, 0xE0})), cp1251("Рр"));
    EXPECT_EQ(FromDisplayText(bytesText({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2})), cp1251("Привет"));
    // The way there and back is exact for these letters. It could not be for Ё, which is sent as Е
    // and comes back as Е.
    for (int b = 0xC0; b <= 0xFF; ++b) {
        const std::string letter(1, static_cast<char>(b));
        EXPECT_EQ(FromDisplayText(ToDisplayText(letter)), letter) << "byte " << b;
    }
}

TEST(FromDisplayText, PassesBytesOutsideTheLetterPositionsUnchanged) {
    for (int b = 0x01; b <= 0xFF; ++b) {
        // The two skipped ranges are where the letters sit on the display. 0xC0 is outside them,
        // so it stays 0xC0 here, although ToDisplayText turns the same byte into 0x80.
        if ((b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF)) continue;
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(FromDisplayText(one), one) << "byte " << b;
    }
}

TEST(DisplayTextConversions, EndAtTheFirstZeroByte) {
    // The string is longer than its text: the 'b' and 0xE0 behind the zero must be dropped. 0x90
    // shows the direction, as it stays 0x90 on the way to the display and becomes 0xD0 on the way
    // back.
    const std::string withZero = bytesText({'a', 0x90, 0x00, 'b', 0xE0});
    EXPECT_EQ(ToDisplayText(withZero), bytesText({'a', 0x90}));
    EXPECT_EQ(FromDisplayText(withZero), bytesText({'a', 0xD0}));
    EXPECT_EQ(ToDisplayText(std::string(1, '\0')), "");
}

TEST(FilteredBytes, AreExactlyTheSevenControlAndSignBytes) {
    const std::set<int> filtered = {0x00, 0x01, 0x06, 0x13, 0x15, 0x17, 0x23};
    // Going through all 256 values catches an extra filtered byte as well as a missing one.
    for (int b = 0; b <= 0xFF; ++b)
        EXPECT_EQ(isFilteredByte(static_cast<uint8_t>(b)), filtered.count(b) == 1) << "byte " << b;
}

// A strange character still takes up a digit's place: "5 " is 0x50 while " 5" is 0x05, and "-1" is
// 0x01 rather than a negative number. Longer texts keep the low eight bits, so "12345" gives 0x45
// and "100" gives 0x00.
TEST(HexTextToByte, ReadsHexadecimalTextsCountingStrangeCharactersAsZero) {
    const struct {
        const char* text;
        uint8_t byte;
    } cases[] = {
        {"41", 0x41}, {"7", 0x07},   {"G1", 0x01}, {"ff", 0xFF}, {"FF", 0xFF}, {"aB", 0xAB},
        {"0A", 0x0A}, {"a", 0x0A},   {"", 0x00},   {"zz", 0x00}, {" 5", 0x05}, {"5 ", 0x50},
        {"100", 0x00}, {"1FF", 0xFF}, {"12345", 0x45}, {"-1", 0x01},
    };
    for (const auto& c : cases) EXPECT_EQ(HexTextToByte(c.text), c.byte) << '"' << c.text << '"';
}

}  // namespace
}  // namespace dislet::testing
