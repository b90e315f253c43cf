// The ЗЕЛВАР-12 simulator itself: its options and stdin commands, the
// printed receipt, the cashier robot, and the pty program driven by the real
// device layer in real time (through a POSIX serial port on the pty).
#include <gtest/gtest.h>

#include <chrono>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "sim/zelvar12/Koi7.h"
#include "platform/posix/DeviceProgram.h"
#include "platform/posix/PosixSystem.h"

using namespace rvtest;
using namespace rivona;

TEST(Zelvar12Sim, Koi7ToUtf8) {
    // The letter codes are those of lower-case Latin, so 68 6C 65 62 ("hleb") comes out as "ХЛЕБ",
    // while space and digit pass through unchanged. 60, 71 and 7F are Cyrillic letters too; the
    // control code 01 and the eight-bit C0 each become one "?", so no byte is dropped.
    const std::uint8_t b[] = {0x68, 0x6C, 0x65, 0x62, 0x20, 0x31, 0x60, 0x71, 0x7F, 0x01, 0xC0};
    EXPECT_EQ(sim::koi7ToUtf8(b, sizeof b), "ХЛЕБ 1ЮЯЪ??");
}

TEST(Zelvar12Sim, CommandLine) {
    auto o = parseSimArguments({"--firmware", "2.2", "--register-number", "42", "--drawer-cash", "12.34", "--discount-mode",
                    "--payment-base", "2048", "--payment-records", "7", "--key-ms", "5", "--wire-baud", "0",
                    "--cashier-after-ms", "1500", "--bad-check", "--fault-count", "3", "--no-paper", "--busy",
                    "--tape-full", "--keys-stuck", "--clock-skew-min", "-90", "--quiet", "--pty-link", "/tmp/x"});
    // Checked first, with the parser's own message in the output, because the field checks below
    // mean little after a refused argument.
    EXPECT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.model.versionByte, 0x22);
    EXPECT_EQ(o.model.registerNumber, 42u);
    EXPECT_EQ(o.model.drawerCashHundredths, 1234u);
    EXPECT_TRUE(o.model.discountMode);
    EXPECT_EQ(o.model.paymentBase, 2048);
    EXPECT_EQ(o.model.paymentRecords, 7);
    EXPECT_EQ(o.model.keyMs, 5u);
    EXPECT_EQ(o.wireBaud, 0u);
    EXPECT_EQ(o.cashierAfterMs, 1500);
    EXPECT_EQ(o.fault, Fault::BadCheck);
    EXPECT_EQ(o.faultCount, 3);
    EXPECT_TRUE(o.noPaper && o.busy && o.tapeFull && o.keysStuck && o.quiet);
    EXPECT_EQ(o.clockSkewMinutes, -90);
    // The version is accepted with or without its dot, and its two digits become the two halves of
    // the byte: "2.2" gave 0x22 above, "21" gives 0x21.
    EXPECT_EQ(parseSimArguments({"--firmware", "21"}).model.versionByte, 0x21);
    EXPECT_EQ(parseSimArguments({}).wireBaud, 10416u);
    // A bad value or an unknown option is reported through the error text, so a caller has to look
    // at it before using the options.
    EXPECT_FALSE(parseSimArguments({"--firmware", "x"}).error.empty());
    EXPECT_FALSE(parseSimArguments({"--payment-base", "7"}).error.empty());
    EXPECT_FALSE(parseSimArguments({"--nonsense"}).error.empty());
    EXPECT_TRUE(parseSimArguments({"--help"}).help);
}

TEST(Zelvar12Sim, ConsoleCommands) {
    // One model takes all the commands in turn and keeps their effects: the status line near the
    // end still says "paper off" because of the command given here. Reordering the commands can
    // change the later answers.
    sim::Zelvar12Model model;
    EXPECT_EQ(sim::runZelvar12ConsoleLine("request", model).lines[0], "OK request pending");
    EXPECT_TRUE(model.requestPending());
    sim::runZelvar12ConsoleLine("paper off", model);
    EXPECT_FALSE(model.paper());
    sim::runZelvar12ConsoleLine("idle off", model);
    EXPECT_EQ(model.internal(0x50), 7);
    sim::runZelvar12ConsoleLine("tape full", model);
    EXPECT_EQ(model.memory(0xF64C), 3);
    sim::runZelvar12ConsoleLine("fault silent 4", model);
    EXPECT_EQ(model.fault(), Fault::Silent);
    EXPECT_EQ(sim::runZelvar12ConsoleLine("memory F082 4", model).lines[0], "MEMORY F082 12 34 56 78");
    // The count is zero because nothing has been printed on this model; a pending request adds no
    // payment record.
    EXPECT_EQ(sim::runZelvar12ConsoleLine("records", model).lines[0], "RECORDS 0 base 0");
    EXPECT_NE(sim::runZelvar12ConsoleLine("status", model).lines[0].find("paper off"), std::string::npos);
    EXPECT_EQ(sim::runZelvar12ConsoleLine("bogus", model).lines[0].rfind("ERROR", 0), 0u);
    EXPECT_TRUE(sim::runZelvar12ConsoleLine("quit", model).quit);
}

TEST(Zelvar12Sim, TheRenderedReceipt) {
    Rig rig;
    rig.open();
    rivona::ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot(cp("Хлеб"), 12.34, 1.5, 2)));
    ASSERT_TRUE(c.AddPurchase(slot(cp("Молоко"), 45, 1, 1)));
    ASSERT_TRUE(c.AddHeaderLine({cp("Привет"), true}));
    ASSERT_TRUE(c.AddFooterLine({cp("Пока"), false}));
    ASSERT_TRUE(c.SetCash(100));
    // Called directly, without StartWaiting or a cashier's press, so the test covers the transfer
    // and the printout but not the poll.
    ASSERT_TRUE(rig.dev.Transfer().TransferAndPrint());
    ASSERT_EQ(rig.model.receipts().size(), 1u);
    const auto block = sim::receiptBlock(rig.model.receipts()[0]);
    // 1.5 x 12.34 = 18.51, plus 45.00 gives 63.51, and 100.00 less that leaves 36.49 in change.
    // The quantity line appears for 1.5 but not for a quantity of 1; the wide header is printed
    // with spaced letters, and the date and time are the rig's base time.
    const std::vector<std::string> expected = {
        "RECEIPT BEGIN 1",
        "| П Р И В Е Т",
        "| ------------------------",
        "| ХЛЕБ",
        "|   1.500 X 12.34",
        "| ОТД 2             =18.51",
        "| МОЛОКО",
        "| ОТД 1             =45.00",
        "| ИТОГ              =63.51",
        "| НАЛИЧНЫМИ        =100.00",
        "| СДАЧА             =36.49",
        "| ПОКА",
        "| 14.05.24 10:30  ЧЕК 0001",
        "RECEIPT END 1 purchases=2 total=63.51",
    };
    EXPECT_EQ(block, expected);
    // The drawer took the cash total.
    EXPECT_EQ(rig.model.memory(0xF641, 6), (Bytes{0x00, 0x00, 0x01, 0x00, 0x63, 0x51}));
}

TEST(Zelvar12Sim, TheCashierRobotPressesAfterTheFirstPollOfEachWait) {
    Rig rig;
    rig.open();
    // The robot lives across both rounds, so the second round shows that it arms itself again for
    // a new wait.
    sim::CashierRobot robot(1000);
    rig.model.onEvent = [&](const std::string&) {};
    std::uint64_t pressedAt = 0;
    rig.model.onEvent = [&](const std::string& e) {
        if (e.rfind("REQUEST ФЦ", 0) == 0) pressedAt = rig.sys.clock().now();
    };
    for (int round = 0; round < 2; ++round) {
        // Needed in each round, since a confirmed print empties the image.
        ASSERT_TRUE(rig.dev.Receipt().AddPurchase(slot("A", 1, 1)));
        rig.dev.StartWaiting();
        const std::uint64_t start = rig.sys.clock().now();
        // The rig's own pumpWhileWaiting does not serve here: the robot has to look at the model
        // after each turn of the message loop. The limit is in virtual milliseconds.
        while (rig.dev.IsWaiting() && rig.sys.clock().now() - start < 10000) {
            rig.sys.pump().processPending();
            robot.observe(rig.model);
        }
        EXPECT_FALSE(rig.dev.IsWaiting()) << round;
        EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk) << round;
        // The difference is unsigned. If no press came in the second round, pressedAt would still
        // hold the first round's time, and the subtraction would wrap to a huge number that the
        // upper limit below rejects.
        EXPECT_GE(pressedAt - start, 1400u) << round;  // first poll at 400 ms, then 1000 ms
        EXPECT_LT(pressedAt - start, 1600u) << round;
    }
    EXPECT_EQ(rig.model.receipts().size(), 2u);
}

TEST(Zelvar12Sim, ModelPacesItsOwnRepliesWhenAsked) {
    // The reply of a one-byte read (ack, byte, check) at 9600 baud from the
    // model's own clock; the line itself runs at the driver's 10416.
    Rig rig;
    rig.open();
    // Set after open(), so the opening exchange is not slowed. At ten bits a byte, 30 bits at 1200
    // baud take the 25 ms.
    rig.model.setReplyBaud(1200);  // slow, to see it: 3 bytes = 25 ms
    const std::uint64_t t0 = rig.sys.clock().now();
    std::uint8_t b = 0;
    ASSERT_TRUE(rig.dev.ReadBlock(0xF012, 1, &b));
    // The 12 ms are the request: 13 bytes of ten bits at 10416 baud take about 12.5 ms. The
    // reply's 25 ms come on top, which would be missing if the model ignored its own rate.
    EXPECT_GE(rig.sys.clock().now() - t0, 12u + 25u);
}

// ---- the pty program, in real time ----

#ifdef ZV_ZELVAR12_SIM
TEST(Zelvar12PtyProgram, TheRealLayerOpensItAndPrintsAReceipt) {
    platform::DeviceProgram simulator;
    // The simulator is a separate process with no model to call from here, so the cashier's press
    // has to come from its own option.
    ASSERT_TRUE(simulator.start({ZV_ZELVAR12_SIM, "--firmware", "2.2", "--register-number", "87654321",
                                 "--cashier-after-ms", "300", "--pace-input"}))
        << simulator.error();
    const std::string pty = simulator.pty();
    // Only port 2 leads to the pty; any other number gets an empty name, so the test also depends
    // on SetPortNumber being passed through.
    platform::PosixSystem system([pty](int n) { return n == 2 ? pty : std::string(); });
    rivona::Zelvar12Device dev(system);
    dev.SetPortNumber(2);
    ASSERT_EQ(dev.Open(), kErrOk);
    // The driver gives the version as decimal 22, unlike the simulator's option byte 0x22.
    EXPECT_EQ(dev.Version(), 22);
    int number = 0;
    ASSERT_TRUE(dev.ReadRegisterNumber(number));
    EXPECT_EQ(number, 87654321);
    rivona::ReceiptImage& c = dev.Receipt();
    // Three lines share the 54 bytes, 18 each; the 35-character name below would not fit in one.
    ASSERT_TRUE(c.SetNameLines(3));  // 54-byte writes in real time
    ASSERT_TRUE(c.AddPurchase(slot(cp("Молоко 3,2% пастеризованное, 1 литр"), 89.9, 2, 4)));
    ASSERT_TRUE(c.AddHeaderLine({cp("Привет"), true}));
    ASSERT_TRUE(c.AddFooterLine({cp("Пока"), false}));
    ASSERT_TRUE(c.SetCash(200));
    dev.StartWaiting();
    const auto start = std::chrono::steady_clock::now();
    while (dev.IsWaiting() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        system.pump().processPending();
        // Waits up to 5 ms for a message, so the loop does not spin at full load while real time
        // passes.
        system.pump().waitForMessage(5);
    }
    EXPECT_FALSE(dev.IsWaiting());
    EXPECT_EQ(dev.TransferOutcome(), kErrOk);
    // The printout arrives from another process and may lag behind the driver's outcome. Waiting
    // for the closing line first means the copy of the output taken next holds the whole receipt.
    ASSERT_TRUE(simulator.waitFor("RECEIPT END 1", 5000)) << simulator.output();
    const std::string out = simulator.output();
    EXPECT_NE(out.find("EVENT REQUEST ФЦ ВВ"), std::string::npos) << out;
    EXPECT_NE(out.find("| МОЛОКО 3,2% ПАСТЕРИЗОВАННОЕ, 1 ЛИТР"), std::string::npos) << out;
    EXPECT_NE(out.find("|   2.000 X 89.90"), std::string::npos) << out;
    // 2 x 89.90 = 179.80.
    EXPECT_NE(out.find("RECEIPT END 1 purchases=1 total=179.80"), std::string::npos) << out;
    EXPECT_LE(dev.Stats().failedAttempts, 3u);  // real time: a loaded machine may cost a retry
    dev.Close();
    EXPECT_TRUE(simulator.send("records"));
    // One purchase leaves one payment record. The console still answers after the device has
    // closed its port.
    EXPECT_TRUE(simulator.waitFor("RECORDS 1 base 0", 3000)) << simulator.output();
}

TEST(Zelvar12PtyProgram, ASilentRegisterGivesUpAfter25Attempts) {
    platform::DeviceProgram simulator;
    ASSERT_TRUE(simulator.start({ZV_ZELVAR12_SIM, "--silent", "--quiet"})) << simulator.error();
    const std::string pty = simulator.pty();
    // The port number is ignored because this test never sets one.
    platform::PosixSystem system([pty](int) { return pty; });
    rivona::Zelvar12Device dev(system);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dev.Open(), kErrInterface);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Exactly 25 frames means Open stops at the first request that uses up its attempts and sends
    // nothing after it.
    EXPECT_EQ(dev.Stats().frames, 25u);
    // Real time is bounded on both sides: at least 1825 ms, so the attempts really wait for an
    // answer, and under 5000 ms, so giving up stays quick.
    EXPECT_GE(ms.count(), 25 * 73);
    EXPECT_LT(ms.count(), 25 * 200);
}
#endif
