// The value codecs: packed BCD, the register's character set, EAN-13 check
// digits and the rounded product.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "KassinTestSupport.h"
#include "kassin/link/Bcd.h"
#include "kassin/link/DeviceCharset.h"
#include "kassin/link/Ean13.h"
#include "kassin/link/RoundedProduct.h"
#include "kassin/link/ScaledInteger.h"

using namespace kassin;
using ktest::hexText;

namespace {

// Shows the packed bytes in storage order, so the units pair comes first in the text.
std::string bcdText(std::int64_t v) {
    const Bcd12 b = PackBcd12(v);
    return hexText(b.data(), b.size());
}

// Each byte holds one pair of decimal digits, taken from the right: 12340 splits into 40, 23 and
// 01. For negative input the digits themselves are negative, because C++ division truncates toward
// zero: -12 gives tens -1 and units -2, and -1 * 16 - 2 = -18, which is 0xEE as a byte.
TEST(PackBcd12, DigitsTwoAByteFromTheUnits) {
    const struct {
        std::int64_t value;
        const char* bytes;   // byte 0 first
    } cases[] = {
        {0, "00 00 00 00 00 00"},
        {1234567, "67 45 23 01 00 00"},
        {999999999999, "99 99 99 99 99 99"},
        {1000000000000, "00 00 00 00 00 00"},   // digits above the twelfth are dropped
        {12340, "40 23 01 00 00 00"},
        {-1, "FF 00 00 00 00 00"},              // signed division and remainder
        {-12, "EE 00 00 00 00 00"},
    };
    for (const auto& c : cases) EXPECT_EQ(bcdText(c.value), c.bytes) << c.value;
}

// The same digits as PackBcd12 but in reverse byte order, so the units pair is the last of the six
// bytes. BcdData keeps just that pair: of 1234567 only 67 remains.
TEST(PackBcd12, ExecuteBlocksCarryItMostSignificantFirst) {
    const ExecuteData d = Bcd12Data(1234567);
    EXPECT_EQ(hexText(d.data(), d.size()), "00 00 01 23 45 67");
    const ExecuteData low = BcdData(1234567);
    EXPECT_EQ(hexText(low.data(), low.size()), "00 00 00 00 00 67");
    const ExecuteData minusOne = Bcd12Data(-1);
    EXPECT_EQ(hexText(minusOne.data(), minusOne.size()), "00 00 00 00 00 FF");
}

// The reduction modulo 256 comes before the digits are split: 2005 becomes 213, then 21 * 16 + 3 =
// 339, whose low byte is 0x53. Splitting 2005 directly would give 200 * 16 + 5, low byte 0x85.
// From 100 to 159 the tens no longer fit a decimal digit, so 100 gives 0xA0.
TEST(ByteBcd, ConvertsTwoDigitsAndTakesTheValueModulo256) {
    const struct {
        int value;
        std::uint8_t bcd;
    } cases[] = {{0, 0x00}, {9, 0x09}, {10, 0x10}, {59, 0x59}, {99, 0x99}, {100, 0xA0},
                 {213, 0x53}, {2005, 0x53}, {256, 0x00}, {5, 0x05}};
    for (const auto& c : cases) EXPECT_EQ(ByteToBcd(c.value), c.bcd) << c.value;
    // The round trip holds for 0 to 99, the range in which both nibbles stay decimal digits.
    for (int v = 0; v <= 99; ++v) EXPECT_EQ(BcdToByte(ByteToBcd(v)), v);
    EXPECT_EQ(BcdToByte(0xFF), 165);   // high nibble * 10 + low nibble, also for non-BCD
}

TEST(DeviceCharset, FromDeviceCharMapsTheCyrillicRangesAndBlanksTheRest) {
    const struct {
        std::uint8_t code;
        const char* utf8;
    } cases[] = {
        {0x00, "\0"}, {0x41, "A"}, {0x7F, "\x7F"},
        {0x80, "А"}, {0x8F, "П"}, {0x9F, "Я"}, {0xA0, "а"}, {0xAF, "п"},
        {0xB0, " "}, {0xDF, " "},
        {0xE0, "р"}, {0xEF, "я"},
        {0xF0, " "}, {0xFF, " "},
    };
    for (const auto& c : cases) {
        // Code 0 needs its own expected value: read as a C string, "\0" is empty, while the
        // converted character is a string of length one.
        const std::string expected = c.code == 0 ? std::string(1, '\0') : ktest::u8(c.utf8);
        EXPECT_EQ(std::string(1, FromDeviceChar(c.code)), expected) << std::hex << int(c.code);
    }
}

// The letters sit in two separate runs, with а to п from 0xA0 and р to я from 0xE0, so one fixed
// offset cannot map the lower case. Characters without a place of their own become a blank (0x20),
// except Ё and ё, which share the codes of Е and е and so cannot be converted back.
TEST(DeviceCharset, ToDeviceCharPutsLettersWhereCodePage866HasThem) {
    const struct {
        const char* utf8;
        std::uint8_t code;
    } cases[] = {
        {"A", 0x41}, {"\x7F", 0x7F}, {"А", 0x80}, {"Я", 0x9F}, {"а", 0xA0}, {"п", 0xAF},
        {"р", 0xE0}, {"я", 0xEF}, {"ё", 0xA5}, {"Ё", 0x85}, {"№", 0x20}, {"«", 0x20},   // no Ё: Е, е
    };
    for (const auto& c : cases) EXPECT_EQ(ToDeviceChar(ktest::u8(c.utf8)[0]), c.code) << c.utf8;
    // Every 1251 letter survives the round trip.
    for (int c = 0xC0; c <= 0xFF; ++c)
        EXPECT_EQ(static_cast<std::uint8_t>(FromDeviceChar(ToDeviceChar(static_cast<char>(c)))), c) << c;
}

// For 460123456789 the odd positions add up to 24 and the even ones to 31; 24 + 3 * 31 = 117, and
// 3 more reach the next multiple of ten.
TEST(Ean13CheckDigit, WeighsOddPositionsOneAndEvenPositionsThree) {
    const struct {
        const char* digits;
        int check;
    } cases[] = {
        {"460123456789", 3}, {"000046012345", 5}, {"000000000460", 2}, {"000000000000", 0},
        {"400638133393", 1}, {"590123412345", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(Ean13CheckDigit(c.digits), c.check) << c.digits;
    EXPECT_EQ(Ean13CheckDigit("4601234567893"), 3) << "only the first 12 characters count";
    EXPECT_EQ(Ean13CheckDigit("0000000000A0"), 0) << "a hex nibble counts as 0";
}

// The doubles nearest to 1.005 and 2.675 lie slightly below those decimals, yet 1.01 and 2.68 are
// expected: the rounding has to treat the value as the decimal it was written as. Negative values
// mirror the positive ones.
TEST(RoundedProduct, RoundsHalfAwayFromZeroOnTheThirdDecimal) {
    const struct {
        double a, b, product;
    } cases[] = {
        {10.05, 3, 30.15}, {0.125, 1, 0.13}, {-0.125, 1, -0.13}, {10.05, 1.5, 15.08},
        {0.124, 1, 0.12},  {-0.124, 1, -0.12}, {100, 0.9, 90},  {1.005, 1, 1.01},
        {2.675, 1, 2.68},  {0.0049, 1, 0},     {123.456, 2, 246.91}, {-2.675, 1, -2.68},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundedProduct(c.a, c.b), c.product) << c.a << " x " << c.b;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The limit applies to the rounded result and is inclusive. 999999999999.6 is refused when
// rounding to nearest, since it becomes 1000000000000, but accepted when cut toward zero.
// 335544.31 * 100 = 33554431 is exactly 0x1FFFFFF and passes; one hundredth more does not.
TEST(ScaledInteger, RefusesWhatIsNotFiniteOrTooLargeAndRoundsTheRest) {
    // Twenty nines need more digits than a double has, so strtod returns 1e20, which is beyond the
    // range of a 64-bit integer.
    const double n20 = std::strtod("99999999999999999999", nullptr);   // a valid N(20,0)
    const struct {
        double value, scale;
        Rounding rounding;
        std::int64_t limit;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {1e20, 1000, Rounding::NearestEven, kMaxTwelveDigits, std::nullopt},
        {n20, 1, Rounding::TowardZero, kMaxTwelveDigits, std::nullopt},
        {n20, 1, Rounding::TowardZero, kMaxScaledLimit, std::nullopt},   // beyond even the widest limit
        {kInf, 1000, Rounding::NearestEven, kMaxTwelveDigits, std::nullopt},
        {-kInf, 1000, Rounding::TowardZero, kMaxTwelveDigits, std::nullopt},
        {kNan, 1000, Rounding::NearestEven, kMaxTwelveDigits, std::nullopt},
        {1e300, 1e300, Rounding::NearestEven, kMaxScaledLimit, std::nullopt},   // the product overflows
        {-1e20, 1, Rounding::TowardZero, kMaxScaledLimit, std::nullopt},
        {999999999.999, 1000, Rounding::NearestEven, kMaxTwelveDigits, 999999999999},   // the largest twelve digits
        {-999999999.999, 1000, Rounding::NearestEven, kMaxTwelveDigits, -999999999999},
        {1e9, 1000, Rounding::NearestEven, kMaxTwelveDigits, std::nullopt},   // thirteen digits
        {999999999999.4, 1, Rounding::NearestEven, kMaxTwelveDigits, 999999999999},
        {999999999999.6, 1, Rounding::NearestEven, kMaxTwelveDigits, std::nullopt},   // rounds up past the limit
        {999999999999.6, 1, Rounding::TowardZero, kMaxTwelveDigits, 999999999999},
        {12.3456, 1000, Rounding::NearestEven, kMaxTwelveDigits, 12346},
        {12.3456, 1000, Rounding::TowardZero, kMaxTwelveDigits, 12345},
        {-12.3456, 1000, Rounding::TowardZero, kMaxTwelveDigits, -12345},
        {2.5, 1, Rounding::NearestEven, kMaxTwelveDigits, 2},   // a half to the even neighbour
        {3.5, 1, Rounding::NearestEven, kMaxTwelveDigits, 4},
        {9e18, 1, Rounding::NearestEven, kMaxScaledLimit, kMaxScaledLimit},
        {9.3e18, 1, Rounding::NearestEven, std::numeric_limits<std::int64_t>::max(), std::nullopt},   // capped
        {335544.31, 100, Rounding::NearestEven, 0x1FFFFFF, 0x1FFFFFF},
        {335544.32, 100, Rounding::NearestEven, 0x1FFFFFF, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScaledInteger(c.value, c.scale, c.rounding, c.limit), c.expected)
            << c.value << " x " << c.scale << " within " << c.limit;
    }
}

TEST(ScaledBcd12Data, PacksWhatFitsInTwelveDigitsAndRefusesTheRest) {
    // Gives a refused value the text "none", so both outcomes can be compared as strings.
    const auto text = [](const std::optional<ExecuteData>& d) { return d ? hexText(d->data(), d->size()) : "none"; };
    EXPECT_EQ(text(ScaledBcd12Data(1234.567, 1000, Rounding::NearestEven)), "00 00 01 23 45 67");
    EXPECT_EQ(text(ScaledBcd12Data(999999999.999, 1000, Rounding::NearestEven)), "99 99 99 99 99 99");
    // With scale 1000 the value 1e9 is the smallest round case that needs thirteen digits.
    // PackBcd12 alone would drop the top digit and give zeros, so the refusal has to come before
    // packing.
    for (double bad : {1e9, 1e20, std::strtod("99999999999999999999", nullptr), kInf, -kInf, kNan})
        EXPECT_EQ(text(ScaledBcd12Data(bad, 1000, Rounding::NearestEven)), "none") << bad;
}

// Rounding to hundredths goes through an integer, so products too large for one, infinities and
// NaN must bypass it and come back as they are.
TEST(RoundedProduct, ComesBackUnroundedWhereIntegersCannotHoldIt) {
    EXPECT_TRUE(std::isinf(RoundedProduct(1.0, HUGE_VAL)));
    EXPECT_DOUBLE_EQ(RoundedProduct(1e15, 1e6), 1e21);
    // NaN does not compare equal even to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(RoundedProduct(NAN, 1)));
    EXPECT_TRUE(std::isinf(RoundedProduct(-kInf, 2)));
    EXPECT_DOUBLE_EQ(RoundedProduct(1e20, 1), 1e20);
    EXPECT_DOUBLE_EQ(RoundedProduct(-1e20, 1), -1e20);
    EXPECT_DOUBLE_EQ(RoundedProduct(9e14 - 0.125, 1), 9e14 - 0.12) << "still rounded just inside";
}

}  // namespace
