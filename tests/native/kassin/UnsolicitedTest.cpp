// What the register sends by itself: barcode messages (accepted from its own
// device number, or from any when the number is 0) and the print request.
#include <gtest/gtest.h>

#include "KassinTestSupport.h"
#include "kassin/link/UnsolicitedMessage.h"
#include "kassin/link/UnsolicitedScan.h"

using namespace kassin;
using namespace ktest;

namespace {

struct Unsolicited : RegisterFixture {
    void arrive(std::uint32_t ms = 20) { sys.clock().advanceBy(ms); }
    // Puts raw bytes on the wire from the register's end.
    void deviceSends(const Bytes& bytes) {
        line.send(bytes);
        arrive();
    }
};

TEST_F(Unsolicited, NothingWaitingReadsNothing) {
    const std::uint64_t start = now();
    EXPECT_EQ(link.PollUnsolicited(), "");
    EXPECT_TRUE(line.log().empty());
    EXPECT_EQ(now() - start, 0u) << "only the queue was looked at";
}

TEST_F(Unsolicited, BarcodeMessagesGiveTheDigitsWithTheirCheckDigit) {
    const struct {
        int registerNumber;   // the link's device number
        int sender;
        const char* digits;
        const char* text;
    } cases[] = {
        {0, 0, "460123456789", "4601234567893"},
        {0, 77, "460123456789", "4601234567893"},   // number 0 accepts every sender
        {77, 77, "460123456789", "4601234567893"},
        {123456, 123456, "000046012345", "460123455"},   // leading zeros go
        {77, 78, "460123456789", ""},                    // another device's
    };
    for (const auto& c : cases) {
        link.SetDeviceAddress(c.registerNumber);
        model.sendBarcode(c.digits, c.sender);
        arrive();
        EXPECT_EQ(link.PollUnsolicited(), c.text) << c.registerNumber << " <- " << c.sender;
        EXPECT_EQ(link.BytesWaiting(), 0);
    }
}

TEST_F(Unsolicited, TheMessageBytesAreTheSendersAddressAndTwelveBcdDigits) {
    deviceSends(Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x46, 0x01, 0x23, 0x45,
                      static_cast<std::uint8_t>(~(0x46 + 0x01 + 0x23 + 0x45))});
    EXPECT_EQ(link.PollUnsolicited(), "460123455");
}

// A message with its check byte right: address, six digit bytes, check byte.
Bytes withCheck(Bytes nine) {
    unsigned sum = 0;
    for (std::uint8_t b : nine) sum += b;
    nine.push_back(static_cast<std::uint8_t>(~sum));
    return nine;
}

TEST_F(Unsolicited, NoiseWhoseDigitsAreNotDecimalIsNoBarcode) {
    // Ten bytes of line noise whose check byte happens to match: a nibble A-F
    // anywhere among the digits makes them no barcode, whoever sent them.
    const struct {
        int registerNumber;
        Bytes message;
    } cases[] = {
        {0, {0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}},   // once read as "123456789ABC5"
        {0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x46, 0x01, 0x23, 0x4A}},   // the last nibble
        {0, {0x00, 0x00, 0x00, 0xA0, 0x00, 0x46, 0x01, 0x23, 0x45}},   // the first nibble
        {0, {0x00, 0x00, 0x00, 0x46, 0x0F, 0x12, 0x34, 0x56, 0x78}},   // a low nibble in the middle
        {0, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0, {0x12, 0x34, 0x56, 0x46, 0x01, 0x23, 0x45, 0x67, 0x8E}},   // any sender for number 0
        {5, {0x00, 0x00, 0x05, 0x46, 0x01, 0x23, 0xC5, 0x67, 0x89}},   // from this device itself
    };
    for (const auto& c : cases) {
        link.SetDeviceAddress(c.registerNumber);
        const Bytes message = withCheck(c.message);
        deviceSends(message);
        model.sendBarcode("460123456789", c.registerNumber);   // a real one follows
        arrive();
        EXPECT_EQ(link.PollUnsolicited(), "") << hexText(message);
        EXPECT_EQ(link.BytesWaiting(), 10) << "only the noise was taken: " << hexText(message);
        EXPECT_EQ(link.PollUnsolicited(), "4601234567893") << "the good message after " << hexText(message);
        EXPECT_EQ(link.BytesWaiting(), 0);
    }
}

TEST_F(Unsolicited, EveryDecimalDigitStillMakesABarcode) {
    deviceSends(withCheck({0x00, 0x00, 0x00, 0x98, 0x76, 0x54, 0x32, 0x10, 0x99}));
    EXPECT_EQ(link.PollUnsolicited(), "9876543210999");
}

TEST_F(Unsolicited, TheFollowingPurgeDropsWhatIsNoMessageAndKeepsAWholeOne) {
    // After an accepted message the port is purged; a whole message behind
    // it is the register's too and waits for the next poll.
    model.sendBarcode("460123456789");
    model.sendBarcode("590123412345");
    line.send(Bytes{0x12, 0x34});
    arrive();
    EXPECT_EQ(link.BytesWaiting(), 22);
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
    EXPECT_EQ(link.BytesWaiting(), 0);
    EXPECT_EQ(link.KeptMessages(), 1u);
    EXPECT_EQ(link.PollUnsolicited(), "5901234123457");
    EXPECT_EQ(link.PollUnsolicited(), "");
}

TEST_F(Unsolicited, AMessageFromAnotherDeviceIsIgnoredAndNothingIsPurged) {
    link.SetDeviceAddress(5);
    model.sendBarcode("460123456789", 7);
    model.sendBarcode("460123456789", 5);
    arrive();
    EXPECT_EQ(link.PollUnsolicited(), "");
    EXPECT_EQ(link.BytesWaiting(), 10) << "the next message stays";
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
}

TEST_F(Unsolicited, ALoneFFIsThePrintRequest) {
    model.sendPrintRequest();
    arrive();
    const std::uint64_t start = now();
    EXPECT_EQ(link.PollUnsolicited(), "FF");
    EXPECT_LE(now() - start, 130u) << "the 10-byte read ends on its time-out";
}

TEST_F(Unsolicited, GarbageIsNeitherABarcodeNorAPrintRequest) {
    deviceSends(Bytes{0x12, 0x34});
    EXPECT_EQ(link.PollUnsolicited(), "");
    Bytes spoilt{0x00, 0x00, 0x00, 0x00, 0x00, 0x46, 0x01, 0x23, 0x45, 0x00};
    deviceSends(spoilt);
    EXPECT_EQ(link.PollUnsolicited(), "") << "a wrong check byte";
    deviceSends(Bytes{0xFF, 0x01, 0x02});
    EXPECT_EQ(link.PollUnsolicited(), "FF") << "a short block that starts with 0xFF";
}

}  // namespace

namespace {

// The frame search itself, on bytes as they came off the line.
TEST(UnsolicitedScan, FramesAmongStrayBytesAtTheFrontAndInsideABlock) {
    using kassin::LineBytes;
    const DeviceAddressBytes any{0, 0, 0}, fifteen{0x00, 0x00, 0x15};
    // 460123456789 from device 0, and the same from device 15.
    const LineBytes m0 = withCheck({0x00, 0x00, 0x00, 0x46, 0x01, 0x23, 0x45, 0x67, 0x89});
    const LineBytes m15 = withCheck({0x00, 0x00, 0x15, 0x46, 0x01, 0x23, 0x45, 0x67, 0x89});

    LineBytes stray{0x12, 0x34};
    stray.insert(stray.end(), m15.begin(), m15.end());
    stray.push_back(0x56);
    const kassin::StraySplit split = kassin::SplitStray(stray, fifteen);
    ASSERT_EQ(split.messages.size(), 1u);
    EXPECT_EQ(split.messages[0], m15);
    EXPECT_EQ(split.rest, (LineBytes{0x12, 0x34, 0x56}));
    EXPECT_TRUE(kassin::SplitStray(stray, DeviceAddressBytes{0x00, 0x00, 0x16}).messages.empty())
        << "another device's message is no frame for this link";

    std::vector<LineBytes> found;
    LineBytes front = m0;
    front.push_back(0xE9);
    EXPECT_EQ(kassin::LeadingMessages(front, any, found), 10u);
    EXPECT_EQ(kassin::LeadingMessages(LineBytes{0xE9, 0x00}, any, found), 0u);

    // A block of zeros (24 data bytes and the check byte FF) with a message
    // after 8 of them: for a link that takes any sender, a frame shifted over
    // the zeros in front of the message is valid too and leaves a block that
    // checks right but holds message bytes. The bytes cannot tell the two
    // apart, so nothing is taken (the read is asked again). With a sender
    // number the shifted frames are no frames for this link.
    const LineBytes shifted = withCheck({0x00, 0x00, 0x00, 0x64, 0x77, 0x24, 0x12, 0x99, 0x33});
    ASSERT_EQ(shifted.back(), 0x22);
    LineBytes block(24, 0x00);
    block.push_back(0xFF);
    const auto amidBlock = [&](const LineBytes& message) {
        LineBytes bytes(block.begin(), block.begin() + 8);
        bytes.insert(bytes.end(), message.begin(), message.end());
        bytes.insert(bytes.end(), block.begin() + 8, block.end());
        return bytes;
    };
    const LineBytes amid = amidBlock(shifted);
    const auto fits = [](const LineBytes& b) { return kassin::InvertedSum(b.data(), 24) == b[24]; };
    LineBytes reply;
    found.clear();
    EXPECT_FALSE(kassin::TakeMessagesOutOfReply(amid, 25, any, fits, reply, found));
    EXPECT_TRUE(found.empty());
    const LineBytes shifted15 = withCheck({0x00, 0x00, 0x15, 0x64, 0x77, 0x24, 0x12, 0x99, 0x33});
    ASSERT_TRUE(kassin::TakeMessagesOutOfReply(amidBlock(shifted15), 25, fifteen, fits, reply, found));
    EXPECT_EQ(reply, block);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], shifted15);

    EXPECT_TRUE(kassin::MayHoldMessage(amid, any));
    EXPECT_FALSE(kassin::MayHoldMessage(block, any)) << "nine zeros and FF are no barcode, FF begins none";
    EXPECT_TRUE(kassin::MayHoldMessage(LineBytes{0xFF, 0x00}, fifteen)) << "00 may begin 00 00 15";
    EXPECT_FALSE(kassin::MayHoldMessage(LineBytes{0x00, 0x01}, fifteen));
    EXPECT_TRUE(kassin::MayHoldMessage(LineBytes{0x7A, 0x00, 0x00}, fifteen));
    EXPECT_TRUE(kassin::MayHoldMessage(LineBytes{0x7A, 0x12}, any));
}

}  // namespace
