// rivona_wine_tests.exe: rivona's device layer on the real Win32 serial path
// under Wine, against zv-zelvar12-sim on a pty (tests/wine/test_rivona_link.py
// starts the simulators and maps the COM ports):
//   ZV_ZELVAR12_PORT              the simulated register (firmware ZV_ZELVAR12_VERSION,
//                                 number ZV_ZELVAR12_NUMBER, cashier after 300 ms)
//   ZV_ZELVAR12_SILENT_PORT       a register that never answers
//   ZV_ZELVAR12_UNAVAILABLE_PORT  a COM port that exists but cannot be opened
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/Cp1251.h"
#include "platform/win32/Win32SerialPort.h"
#include "platform/win32/Win32System.h"
#include "rivona/zelvar12/ReceiptImage.h"
#include "rivona/zelvar12/ReceiptTransfer.h"
#include "rivona/zelvar12/Zelvar12Device.h"

namespace {

int envInt(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : 0;
}

#define REQUIRE_PORT(var)                                             \
    const int port = envInt(var);                                     \
    do {                                                              \
        if (!port) GTEST_SKIP() << var << " (a COM number) is not set"; \
    } while (0)

}  // namespace

TEST(RivonaWin32Link, OpensIdentifiesAndReadsTheRegisterNumber) {
    REQUIRE_PORT("ZV_ZELVAR12_PORT");
    platform::Win32System sys;
    rivona::Zelvar12Device dev(sys);
    dev.SetPortNumber(port);
    ASSERT_EQ(dev.Open(), rivona::kErrOk);
    EXPECT_EQ(dev.Version(), envInt("ZV_ZELVAR12_VERSION"));
    EXPECT_FALSE(dev.IntegerMode());
    EXPECT_FALSE(dev.DiscountMode());
    int number = 0;
    ASSERT_EQ(dev.ReadRegisterNumber(number), rivona::kErrOk);
    EXPECT_EQ(number, envInt("ZV_ZELVAR12_NUMBER"));
    // The real port took every setting (SetupComm, SetCommState, SetCommTimeouts).
    auto* win = dynamic_cast<platform::Win32SerialPort*>(&dev.Port());
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->portNumber(), port);
    EXPECT_GT(win->reportedBaud(), 0u);
    EXPECT_EQ(win->lineSettings(), rivona::Zelvar12Device::LinkSettings());
    // With those time-outs the exchanges go through at the first attempt
    // (four frames: identity, two settings, the number); a loaded machine
    // may cost a retry, which the 25-attempt rule absorbs.
    EXPECT_LE(dev.Stats().failedAttempts, 2u);
    EXPECT_GE(dev.Stats().frames, 4u);
    dev.Close();
    EXPECT_FALSE(dev.IsOpen());
    ASSERT_EQ(dev.Open(), rivona::kErrOk) << "reopen";
    dev.Close();
}

TEST(RivonaWin32Link, TransfersAndPrintsAReceipt) {
    REQUIRE_PORT("ZV_ZELVAR12_PORT");
    platform::Win32System sys;
    rivona::Zelvar12Device dev(sys);
    dev.SetPortNumber(port);
    ASSERT_EQ(dev.Open(), rivona::kErrOk);
    rivona::ReceiptImage& c = dev.Receipt();
    ASSERT_TRUE(c.SetNameLines(2));
    ASSERT_TRUE(c.AddPurchase({text::utf8ToCp1251("Хлеб"), 25.5, 2, 1}));
    ASSERT_TRUE(c.AddPurchase({text::utf8ToCp1251("Молоко пастеризованное"), 79.9, 1, 2}));
    ASSERT_TRUE(c.AddPurchase({"Tea", 120, 0.5, 3}));
    ASSERT_TRUE(c.AddHeaderLine({text::utf8ToCp1251("Привет"), true}));
    ASSERT_TRUE(c.AddFooterLine({text::utf8ToCp1251("Пока"), false}));
    ASSERT_TRUE(c.SetCash(500));
    ASSERT_EQ(dev.Transfer().TransferAndPrint(), rivona::kErrOk);
    EXPECT_EQ(c.PurchaseCount(), 0);
    dev.Close();
}

TEST(RivonaWin32Link, ThePollTimerWaitsForTheCashierUnderTheMessagePump) {
    REQUIRE_PORT("ZV_ZELVAR12_PORT");
    platform::Win32System sys;
    rivona::Zelvar12Device dev(sys);
    dev.SetPortNumber(port);
    ASSERT_EQ(dev.Open(), rivona::kErrOk);
    ASSERT_TRUE(dev.Receipt().AddPurchase({"Coffee", 99, 1, 4}));
    dev.StartWaiting();  // the simulated cashier presses ФЦ, ВВ 300 ms after the first poll
    const ULONGLONG start = GetTickCount64();
    while (dev.IsWaiting() && GetTickCount64() - start < 20000) {
        sys.pump().processPending();
        sys.pump().waitForMessage(50);
    }
    EXPECT_FALSE(dev.IsWaiting());
    EXPECT_EQ(dev.TransferOutcome(), rivona::kErrOk);
    EXPECT_GE(GetTickCount64() - start, 700u);  // the first tick at 400 ms, the press 300 ms later
    EXPECT_EQ(dev.Receipt().PurchaseCount(), 0);
    dev.Close();
}

TEST(RivonaWin32Link, ASilentRegisterFailsWith2After25Attempts) {
    REQUIRE_PORT("ZV_ZELVAR12_SILENT_PORT");
    platform::Win32System sys;
    rivona::Zelvar12Device dev(sys);
    dev.SetPortNumber(port);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(dev.Open(), rivona::kErrInterface);
    const ULONGLONG ms = GetTickCount64() - start;
    EXPECT_FALSE(dev.IsOpen());
    EXPECT_EQ(dev.Stats().frames, 25u);
    // Each attempt: 50 ms for the acknowledgement, then the read time-out (3 + 20 ms).
    EXPECT_GE(ms, 25u * 70u);
    EXPECT_LT(ms, 25u * 400u);
}

TEST(RivonaWin32Link, AnUnavailablePortFailsWith1) {
    REQUIRE_PORT("ZV_ZELVAR12_UNAVAILABLE_PORT");
    platform::Win32System sys;
    rivona::Zelvar12Device dev(sys);
    dev.SetPortNumber(port);
    EXPECT_EQ(dev.Open(), rivona::kErrPortInit);
    EXPECT_FALSE(dev.IsOpen());
}
