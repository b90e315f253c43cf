// The register link over the real Win32 serial port: line settings, read
// time-outs, purges, the speed switch, a status read and one sale, against
// zv-zelvar15-sim on a pty.
#include <gtest/gtest.h>

#include "KassinWineSupport.h"
#include "common/Cp1251.h"

using namespace kassin;

namespace {

// Each test opens the COM port named by its environment variable, runs exchanges through the
// register link and compares the results with what the simulated register is expected to hold.
// REQUIRE_PORT declares the local port number and skips the test when the variable is unset or 0.
// Alerts go to the recorder inside Win32Register, so its list of shown alerts can be checked like
// any other result.
TEST(KassinSerialPath, CheckLinkAndStatus) {
    REQUIRE_PORT("ZV_ZELVAR15_PORT");
    kwine::Win32Register r;
    ASSERT_EQ(r.reg.link.OpenLink(port, 0), 0);
    r.reg.link.SetDeviceAddress(0);
    EXPECT_EQ(r.reg.link.CheckLink(), 0);
    std::string version, fm, serial;
    // All start at -1, so the zeros expected for fiscal and session can only come from GetStatus
    // having written them.
    int fiscal = -1, basePlu = -1, maxDigits = -1, session = -1;
    EXPECT_EQ(GetStatus(r.reg.link, version, fm, serial, fiscal, basePlu, maxDigits, session), 0);
    EXPECT_EQ(serial, "0012AB0F");
    EXPECT_EQ(version, "2.3");
    EXPECT_EQ(fm, "2.1");
    EXPECT_EQ(fiscal, 0);
    EXPECT_EQ(basePlu, 5700);
    EXPECT_EQ(maxDigits, 6);
    EXPECT_EQ(session, 0);
    EXPECT_TRUE(r.alerts.shown.empty());
    EXPECT_EQ(r.reg.link.CloseLink(), 0);
}

TEST(KassinSerialPath, OneSale) {
    REQUIRE_PORT("ZV_ZELVAR15_PORT");
    kwine::Win32Register r;
    ASSERT_EQ(r.reg.link.OpenLink(port, 0), 0);
    SalesCommands& sales = r.reg.sales;
    int mode = 0;
    // The argument is not the mode number: after 1 is sent here, the register reports mode 2.
    ASSERT_EQ(sales.SendModePassword(1), 0);
    ASSERT_EQ(sales.ReadMode(mode), 0);
    EXPECT_EQ(mode, 2);
    ASSERT_EQ(sales.SetPrice(12.34, text::utf8ToCp1251("Хлеб")), 0);
    ASSERT_EQ(sales.SetDepartment(1), 0);
    // 20 is more than the price, yet the sum read below is 12.34: the price is counted, not the
    // amount passed here.
    ASSERT_EQ(sales.CloseCheckDelivery(20), 0);
    double cash = 0;
    ASSERT_EQ(GetSumm(r.reg.link, cash), 0);
    EXPECT_NEAR(cash, 12.34, 1e-9);
    TapeSale sale;
    ASSERT_EQ(r.reg.tape.ReadSale(sale), 0);
    // Number 1 and a sum of exactly one price both need a register with no earlier sales.
    EXPECT_EQ(sale.SaleNumber, 1);
    EXPECT_DOUBLE_EQ(sale.Price, 12.34);
    EXPECT_EQ(sale.Department, 1);
    EXPECT_TRUE(r.alerts.shown.empty());
}

TEST(KassinSerialPath, ReadTimeOutsBoundAFailedCheck) {
    REQUIRE_PORT("ZV_ZELVAR15_PORT");
    kwine::Win32Register r;
    ASSERT_EQ(r.reg.link.OpenLink(port, 0), 0);
    r.reg.link.SetDeviceAddress(99);   // nobody answers
    const ULONGLONG start = kwine::ticks();
    EXPECT_EQ(r.reg.link.CheckLink(), -1);
    const ULONGLONG elapsed = kwine::ticks() - start;
    // Three one-byte reads of 100 ms + 3 ms each: not at once, and not forever.
    EXPECT_GE(elapsed, 250u);
    // The three reads add up to 309 ms; the lower bound of 250 leaves room for coarse ticks, this
    // one for a loaded machine.
    EXPECT_LT(elapsed, 15000u);
    // A failed check must leave the open link usable: with the address put back, the same port
    // answers again.
    r.reg.link.SetDeviceAddress(0);
    EXPECT_EQ(r.reg.link.CheckLink(), 0);
}

TEST(KassinSerialPath, SwitchBaudRateMovesBothEnds) {
    REQUIRE_PORT("ZV_ZELVAR15_PORT");
    kwine::Win32Register r;
    ASSERT_EQ(r.reg.link.OpenLink(port, 0), 0);
    // Index 0 comes last so that the register ends at 57600, the rate at which the tests open the
    // link.
    for (int index : {2, 4, 5, 0}) {   // 19200, 11520 (38400 on a pty), 9600, 57600
        EXPECT_EQ(r.reg.link.SwitchBaudRate(port, index), 0) << index;
        EXPECT_EQ(r.reg.link.CheckLink(), 0) << index;
    }
    // OpenLink changes only this end of the line. The port opens at 19200, but the register cannot
    // follow, so the check fails until the port is reopened at index 0.
    EXPECT_EQ(r.reg.link.OpenLink(port, 2), 0);
    EXPECT_EQ(r.reg.link.CheckLink(), -1) << "the register stayed at 57600";
    EXPECT_EQ(r.reg.link.OpenLink(port, 0), 0);
    EXPECT_EQ(r.reg.link.CheckLink(), 0);
}

TEST(KassinSerialPath, PurgeDropsAQueuedBarcodeAndPollingReadsIt) {
    REQUIRE_PORT("ZV_ZELVAR15_BARCODE_PORT");
    kwine::Win32Register r;
    RegisterLink& link = r.reg.link;
    ASSERT_EQ(link.OpenLink(port, 0), 0);
    // The simulator sends a barcode every 300 ms.
    ULONGLONG start = kwine::ticks();
    while (link.BytesWaiting() < 10 && kwine::ticks() - start < 10000) Sleep(20);
    // With nothing queued, the next check would pass without exercising the purge, so the test
    // stops here.
    ASSERT_GE(link.BytesWaiting(), 10);
    EXPECT_EQ(link.CheckLink(), 0) << "the purge before the header dropped the queued message";
    std::string text;
    start = kwine::ticks();
    // An empty string means that nothing has been received yet, so the loop polls again, for 10 s
    // at most.
    while (text.empty() && kwine::ticks() - start < 10000) {
        text = link.PollUnsolicited();
        Sleep(20);
    }
    EXPECT_EQ(text, "4601234567893");
}

TEST(KassinSerialPath, PollingReadsThePrintRequest) {
    REQUIRE_PORT("ZV_ZELVAR15_PRINT_PORT");
    kwine::Win32Register r;
    ASSERT_EQ(r.reg.link.OpenLink(port, 0), 0);
    std::string text;
    const ULONGLONG start = kwine::ticks();
    while (text.empty() && kwine::ticks() - start < 10000) {
        text = r.reg.link.PollUnsolicited();
        Sleep(20);
    }
    EXPECT_EQ(text, "FF");
}

TEST(KassinSerialPath, PersistentFailuresRecordTheMessageBoxes) {
    REQUIRE_PORT("ZV_ZELVAR15_FAULTY_PORT");
    kwine::Win32Register r;
    RegisterLink& link = r.reg.link;
    ASSERT_EQ(link.OpenLink(port, 0), 0);
    EXPECT_EQ(link.CheckLink(), 0) << "headers are fine on this register";
    EXPECT_FALSE(link.ReadMemory(0x01, 0x0014, 1)) << "every data block has a wrong check byte";
    EXPECT_FALSE(link.WriteMemoryByte(0x02, 0x0100, 0x55)) << "every write is acknowledged wrongly";
    // One alert per failed call, in call order: the read gives InterfaceError, the write
    // WriteError, and the good CheckLink adds none.
    EXPECT_EQ(r.alerts.shown, (std::vector<LinkAlert>{LinkAlert::InterfaceError, LinkAlert::WriteError}));
}

}  // namespace
