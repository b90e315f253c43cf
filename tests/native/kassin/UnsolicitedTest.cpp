// What the register sends by itself: barcode messages (accepted from its own
// device number, or from any when the number is 0) and the print request.
#include <gtest/gtest.h>

#include "KassinTestSupport.h"
#include "kassin/link/UnsolicitedMessage.h"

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
    // BCD data with hex nibbles come through as hex digits (a nibble A-F counts 0 in the check digit).
    deviceSends(Bytes{0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,
                      static_cast<std::uint8_t>(~(0x12 + 0x34 + 0x56 + 0x78 + 0x9A + 0xBC))});
    EXPECT_EQ(link.PollUnsolicited(), "123456789ABC5");
}

TEST_F(Unsolicited, AnAcceptedMessagePurgesWhatFollowsIt) {
    model.sendBarcode("460123456789");
    model.sendBarcode("590123412345");
    arrive();
    EXPECT_EQ(link.BytesWaiting(), 20);
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
    EXPECT_EQ(link.BytesWaiting(), 0);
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
