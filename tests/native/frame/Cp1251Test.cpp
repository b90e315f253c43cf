/*
 * Checks the conversions between the CP1251 code page, UTF-16 and UTF-8 in both directions: single
 * characters, all 256 byte values, and characters the code page lacks.
 */
#include <gtest/gtest.h>

#include "common/Cp1251.h"

namespace {

TEST(Cp1251, MapsCyrillicAndSpecialBytes) {
    struct Case { unsigned char byte; char16_t unit; };
    const Case cases[] = {
        {0x41, u'A'}, {0xC0, u'А'}, {0xDF, u'Я'}, {0xE0, u'а'}, {0xFF, u'я'},
        {0xA8, u'Ё'}, {0xB8, u'ё'}, {0xB9, u'№'}, {0x88, u'€'}, {0x96, u'–'},
        {0xA0, u'\u00A0'}, {0x98, u'\u0098'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::cp1251ToUtf16(c.byte), c.unit) << std::hex << int(c.byte);
        EXPECT_EQ(text::utf16ToCp1251(c.unit), c.byte) << std::hex << int(c.byte);
    }
}

TEST(Cp1251, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // Holds only because the unassigned 0x98 maps to U+0098 and back, not to a question mark.
    EXPECT_EQ(text::toCp1251(text::fromCp1251(all)), all);
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(text::toCp1251(u"a\u4E2Db\u00E9"), "a?b?");
}

TEST(Cp1251, Utf8RoundTrip) {
    const std::string utf8 = "Привет, Ёжик № 5";
    const std::string cp = text::utf8ToCp1251(utf8);
    // One byte per character: 16, although the UTF-8 form is longer.
    EXPECT_EQ(cp.size(), 16u);
    EXPECT_EQ(static_cast<unsigned char>(cp[0]), 0xCF);
    EXPECT_EQ(text::cp1251ToUtf8(cp), utf8);
}

}  // namespace
