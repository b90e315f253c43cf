// The frames: the link header with its inverted check byte, the device
// address, the execute block with its plain sum.
#include <gtest/gtest.h>

#include "KassinTestSupport.h"
#include "kassin/link/LinkFrames.h"

using namespace kassin;
using ktest::hexText;

namespace {

TEST(LinkHeader, CarriesAddressCommandAddressCountAndTheInvertedSum) {
    // 01 + 14 + 01 = 16, and inverted this is E9.
    const HeaderFrame h = BuildHeader(DeviceAddressFor(0), 0x01, 0x0014, 1);
    EXPECT_EQ(hexText(h.data(), h.size()), "00 00 00 01 00 14 01 E9");
    // The address bytes count towards the sum: 12 + 34 + 56 + 05 + BF + 80 = 1E0, of which E0
    // inverted gives 1F.
    const HeaderFrame g = BuildHeader(DeviceAddressFor(123456), 0x05, 0xBF80, 0);
    EXPECT_EQ(hexText(g.data(), g.size()), "12 34 56 05 BF 80 00 1F");
}

TEST(DeviceAddress, TakesTheDigitsTwoAtATimeFromTheUnits) {
    // Three bytes hold six digits, so 1234567 loses its leading 1. A minus sign is dropped as
    // well: -42 gives the same bytes as 42.
    const struct {
        int number;
        const char* bytes;
    } cases[] = {
        {0, "00 00 00"}, {7, "00 00 07"}, {123456, "12 34 56"}, {1234567, "23 45 67"},
        {99, "00 00 99"}, {100, "00 01 00"}, {999999, "99 99 99"}, {-42, "00 00 42"},
    };
    for (const auto& c : cases) {
        const DeviceAddressBytes a = DeviceAddressFor(c.number);
        EXPECT_EQ(hexText(a.data(), a.size()), c.bytes) << c.number;
    }
}

TEST(ExecuteBlock, EndsWithThePlainSum) {
    const ExecuteFrame b = BuildExecuteBlock(0x02, Bcd12Data(12340));
    EXPECT_EQ(hexText(b.data(), b.size()), "02 00 00 00 01 23 40 66");
    // FF + FF + FF + 03 is 300 hex, so the low byte is 00.
    const ExecuteFrame wraps = BuildExecuteBlock(0xFF, ExecuteData{0xFF, 0xFF, 0, 0, 0, 0x03});
    EXPECT_EQ(wraps[7], 0x00) << "the sum is taken modulo 256";
}

TEST(CheckBytes, PlainAndInvertedSums) {
    const std::uint8_t data[] = {0x95, 0xAB, 0xA5, 0xA1};
    // The sum is 286 hex. One byte of it remains, 86, and its inverse is 79.
    EXPECT_EQ(PlainSum(data, 4), 0x86);
    EXPECT_EQ(InvertedSum(data, 4), 0x79);
    // With a length of 0 no data counts: the sum is 00 and its inverse FF.
    EXPECT_EQ(PlainSum(data, 0), 0x00);
    EXPECT_EQ(InvertedSum(data, 0), 0xFF);
}

}  // namespace
