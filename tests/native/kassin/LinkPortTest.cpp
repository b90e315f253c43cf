// The link's port operations: open with the register line, the clamping of
// OpenLink, closing, the speed switch, the link check, queued bytes, purge.
#include <gtest/gtest.h>

#include <climits>

#include "KassinTestSupport.h"
#include "kassin/link/BaudRates.h"
#include "kassin/link/LinkLine.h"

using namespace kassin;
using namespace ktest;

namespace {

// No port exists or is open when a test starts: each test attaches or adds the ports it needs,
// because opening is itself under test. The link is built from the system and the alerts, so it is
// declared after them and destroyed before them.
struct LinkPort : ::testing::Test {
    sim::VirtualSystem sys;
    sim::Zelvar15Model model;
    RecordingLinkAlerts alerts;
    RegisterLink link{sys, alerts};
};

TEST_F(LinkPort, OpenPortAppliesTheRegisterLineAndLeavesTheOtherFlags) {
    sim::SimulatedLine& com3 = sys.ports().attach(3, model);
    ASSERT_TRUE(link.OpenPort(3, 57600));
    EXPECT_TRUE(link.PortOpen());
    EXPECT_EQ(link.PortNumber(), 3);
    platform::LineSettings expected;
    expected.baud = 57600;
    expected.xonLim = 1;
    expected.xoffLim = 1;
    expected.inQueue = 512;
    expected.outQueue = 512;
    expected.timeouts.readInterval = 30;
    expected.timeouts.readTotalMultiplier = 3;
    expected.timeouts.readTotalConstant = 100;
    expected.timeouts.writeTotalMultiplier = 10;
    expected.timeouts.writeTotalConstant = 10;
    // The whole structure is compared, so a field not assigned above has to keep its LineSettings
    // default.
    EXPECT_EQ(RegisterLineSettings(57600), expected);
    // What the port got: 8N1, XonLim/XoffLim 1; DTR, RTS and flow control as the port had them.
    const platform::LineSettings seen = com3.lineSettings();
    EXPECT_EQ(seen.baud, 57600u);
    EXPECT_EQ(seen.dataBits, 8);
    EXPECT_EQ(seen.parity, platform::Parity::None);
    EXPECT_EQ(seen.stopBits, platform::StopBits::One);
    EXPECT_EQ(seen.xonLim, std::optional<std::uint16_t>(1));
    EXPECT_EQ(seen.xoffLim, std::optional<std::uint16_t>(1));
    EXPECT_EQ(seen.dtr, std::optional<bool>(true)) << "the port's own default stays";
    EXPECT_EQ(seen.ctsFlow, std::optional<bool>(false));
    EXPECT_EQ(seen.timeouts, expected.timeouts);
}

TEST_F(LinkPort, OpenPortRefusesNumbersOutside1To99AndMissingPorts) {
    // Port 99 exists here, so its success marks the upper limit, while 100 fails by range. Port 5
    // is in range and fails because nothing is attached there.
    sys.ports().attach(99, model);
    for (int n : {0, -1, 100}) EXPECT_FALSE(link.OpenPort(n, 9600)) << n;
    EXPECT_FALSE(link.OpenPort(5, 9600)) << "no such port";
    EXPECT_TRUE(link.OpenPort(99, 9600));
    // The link still holds COM99 from the line above; a second open has to try the port again and
    // report the failure.
    sys.ports().line(99).setAvailable(false);
    EXPECT_FALSE(link.OpenPort(99, 9600)) << "a port in use";
}

TEST_F(LinkPort, OpenLinkClampsThePortAndTheSpeedIndex) {
    sim::SimulatedLine& com1 = sys.ports().attach(1, model);
    // COM9 has no register behind it. Opening still succeeds, since it needs no answer from the
    // far end.
    sys.ports().add(9);
    const struct {
        int port, index;
        int openedPort;
        std::uint32_t baud;
    } cases[] = {
        {1, 0, 1, 57600}, {1, 4, 1, 11520}, {1, 5, 1, 9600}, {1, 6, 1, 57600}, {1, -1, 1, 57600},
        {0, 2, 1, 19200}, {10, 1, 1, 28800}, {9, 3, 9, 14400},
    };
    // A port outside 1 to 9 becomes 1, not the nearest limit: 10 opens COM1. An index outside 0 to
    // 5 becomes 0, so 6 and -1 both give 57600. The speeds follow 57600 / (index + 1), for example
    // 57600 / 4 = 14400 for index 3. The cases run without CloseLink between them, so OpenLink
    // also has to replace an open port.
    for (const auto& c : cases) {
        EXPECT_EQ(link.OpenLink(c.port, c.index), 0) << c.port << "/" << c.index;
        EXPECT_EQ(link.PortNumber(), c.openedPort);
        EXPECT_EQ(link.PortNumber() == 1 ? com1.lineSettings().baud : sys.ports().line(9).lineSettings().baud, c.baud);
    }
    EXPECT_EQ(BaudRateTable[4], 11520u);
    // The last case left the link on COM9, so this removes the port it is using.
    sys.ports().remove(9);
    EXPECT_EQ(link.OpenLink(9, 0), -1);
    EXPECT_FALSE(link.PortOpen()) << "the old port was closed first";
}

TEST_F(LinkPort, CloseLinkAnswersMinusOneWithoutAnOpenPort) {
    sys.ports().attach(1, model);
    EXPECT_EQ(link.CloseLink(), -1);
    ASSERT_EQ(link.OpenLink(1, 0), 0);
    EXPECT_EQ(link.CloseLink(), 0);
    EXPECT_FALSE(link.PortOpen());
    EXPECT_EQ(link.CloseLink(), -1);
}

TEST_F(LinkPort, CheckLinkIsEchoedOnlyByTheAddressedRegister) {
    sim::SimulatedLine& com1 = sys.ports().attach(1, model);
    model.setDeviceNumber(123456);
    ASSERT_EQ(link.OpenLink(1, 0), 0);
    link.SetDeviceAddress(123456);
    EXPECT_EQ(link.CheckLink(), 0);
    EXPECT_EQ(requests(com1), Strings{"CHECK"});
    // The address goes first as two decimal digits per byte, 123456 as 12 34 56. The check byte is
    // the inverted low byte of the sum of the first seven: 12 + 34 + 56 = 9C, inverted 63.
    EXPECT_EQ(hexText(com1.framesToDevice()[0]), "12 34 56 00 00 00 00 63");
    com1.clearLog();
    link.SetDeviceAddress(7);
    const std::uint64_t start = sys.clock().now();
    EXPECT_EQ(link.CheckLink(), -1);
    EXPECT_EQ(requests(com1), times(3, {"CHECK"})) << "3 attempts";
    // One read of a single byte times out after 100 + 1 x 3 = 103 ms, so three attempts take 309
    // ms.
    EXPECT_EQ(sys.clock().now() - start, 3u * 103) << "each waits the read time-out, no pauses";
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(LinkPort, SwitchBaudRateTellsTheRegisterThenReopens) {
    sim::SimulatedLine& com1 = sys.ports().attach(1, model);
    ASSERT_EQ(link.OpenLink(1, 0), 0);
    EXPECT_EQ(link.SwitchBaudRate(1, 2), 0);
    // The count byte is 0xFF - 2 = 0xFD.
    EXPECT_EQ(requests(com1), Strings{"SPEED xFD"});
    EXPECT_EQ(com1.lineSettings().baud, 19200u);
    EXPECT_EQ(model.speedIndex(), 2);
    EXPECT_EQ(link.CheckLink(), 0) << "both ends at 19200";
    com1.clearLog();
    // Index 7: the count byte is computed before the clamping; the register
    // refuses it and stays, the port reopens at 57600.
    EXPECT_EQ(link.SwitchBaudRate(1, 7), 0);
    EXPECT_EQ(requests(com1), Strings{"SPEED xF8"});
    EXPECT_EQ(com1.lineSettings().baud, 57600u);
    // The register still listens at 19200 while the port is now at 57600, which is why the check
    // below gets no echo.
    EXPECT_EQ(model.speedIndex(), 2);
    EXPECT_EQ(link.CheckLink(), -1) << "the register did not follow to 57600";
}

// Any index gives one count byte, 0xFF - index in its low byte, the
// extremes of an int included; the port reopens at the clamped speed.
TEST_F(LinkPort, SwitchBaudRateSendsTheLowByteOf0xFFLessAnyIndex) {
    sim::SimulatedLine& com1 = sys.ports().attach(1, model);
    const struct {
        int index;
        const char* sent;
        std::uint32_t baud;
    } cases[] = {
        {0, "SPEED xFF", 57600},
        {5, "SPEED xFA", 9600},
        {255, "SPEED x00", 57600},
        {256, "SPEED xFF", 57600},
        {-1, "SPEED x00", 57600},
        {-256, "SPEED xFF", 57600},
        {INT_MAX, "SPEED x00", 57600},
        {-2147483392, "SPEED xFF", 57600},   // 0xFF - index is INT_MAX
        {-2147483393, "SPEED x00", 57600},   // the first index where it would not fit an int
        {INT_MIN + 1, "SPEED xFE", 57600},
        {INT_MIN, "SPEED xFF", 57600},
    };
    // Only the low byte of the difference is sent: 255 - 256 = -1 gives FF, and 255 - INT_MAX =
    // -2147483392, or 0x80000100, gives 00.
    for (const auto& c : cases) {
        // An accepted index such as 5 moves the register to another speed. Without this reset the
        // next case would talk to it at 57600 unheard, and the command would be repeated for want
        // of an echo.
        model.setSpeedIndex(0);
        ASSERT_EQ(link.OpenLink(1, 0), 0);
        com1.clearLog();
        EXPECT_EQ(link.SwitchBaudRate(1, c.index), 0) << c.index;
        EXPECT_EQ(requests(com1), Strings{c.sent}) << c.index;
        EXPECT_EQ(com1.lineSettings().baud, c.baud) << c.index;
    }
}

TEST_F(LinkPort, SwitchBaudRateOnASilentLineStillReopens) {
    sim::SimulatedLine& com1 = sys.ports().attach(1, model);
    ASSERT_EQ(link.OpenLink(1, 0), 0);
    model.faults().inject(sim::Zelvar15Fault::Silent);
    EXPECT_EQ(link.SwitchBaudRate(1, 4), 0) << "the outcome of the command does not matter";
    EXPECT_EQ(requests(com1), times(3, {"SPEED xFB"}));
    EXPECT_EQ(com1.lineSettings().baud, 11520u);
    // One opening by OpenLink and one by SwitchBaudRate. The command fails after three attempts,
    // yet the result tells only whether the port reopened, as the -1 for COM5 below shows.
    EXPECT_EQ(com1.opens(), 2u);
    EXPECT_EQ(link.SwitchBaudRate(5, 0), -1) << "no COM5";
}

TEST_F(LinkPort, BytesWaitingCountsTheInputQueueAndPurgePortEmptiesIt) {
    sys.ports().attach(1, model);
    ASSERT_EQ(link.OpenLink(1, 0), 0);
    EXPECT_EQ(link.BytesWaiting(), 0);
    model.sendBarcode("460123456789");
    // Ten bytes of ten bits each take under 2 ms at 57600, so the whole message has arrived after
    // 5 ms.
    sys.clock().advanceBy(5);
    EXPECT_EQ(link.BytesWaiting(), 10);
    link.PurgePort();
    EXPECT_EQ(link.BytesWaiting(), 0);
}

}  // namespace
