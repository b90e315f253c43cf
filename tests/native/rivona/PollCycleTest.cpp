// the 400 ms poll timer and the waiting cycle, run through the
// virtual message pump as the extension object's wait loop runs it.
#include <gtest/gtest.h>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/Zelvar12Errors.h"

using namespace rvtest;
using namespace rivona;

namespace {

int polls(const Rig& rig) {
    int n = 0;
    for (const auto& f : rig.model.frames())
        if (f.command == 0x02 && f.address() == 0x0105) ++n;
    return n;
}

void fillOne(rivona::ReceiptImage& c) {
    ASSERT_TRUE(c.AddPurchase(slot(cp("Сок"), 55.5, 2, 3)));
    c.ClearHeader();
    ASSERT_TRUE(c.AddHeaderLine({cp("Привет"), true}));
    c.ClearFooter();
    ASSERT_TRUE(c.AddFooterLine({cp("Пока"), true}));
    ASSERT_TRUE(c.SetCash(200));
}

}  // namespace

TEST(PollCycle, WaitingPollsEvery400msUntilTheCashierAsks) {
    Rig rig;
    rig.open();
    fillOne(rig.dev.Receipt());
    rig.dev.StartWaiting();
    EXPECT_TRUE(rig.dev.IsWaiting());
    rig.sys.pump().post([&] { rig.model.pressCashierRequest(); }, 2100);
    const std::uint64_t t0 = rig.sys.clock().now();
    rig.pumpWhileWaiting();
    EXPECT_FALSE(rig.dev.IsWaiting());
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk);
    // Each tick restarts the timer 400 ms after it ends (about 435 ms from
    // tick to tick): four or five ticks saw no request before the one that did.
    EXPECT_GE(polls(rig), 5);
    EXPECT_LE(polls(rig), 6);
    EXPECT_GT(rig.sys.clock().now() - t0, 2100u);
    ASSERT_EQ(rig.model.receipts().size(), 1u);
    EXPECT_EQ(rig.model.receipts()[0].purchases.size(), 1u);
    EXPECT_EQ(rig.model.receipts()[0].totalHundredths, 11100);
    EXPECT_FALSE(rig.model.requestPending());
    EXPECT_EQ(rig.dev.Receipt().PurchaseCount(), 0);
    // The request was taken: six 0 bytes to KeyBuffer, 2 to RequestByte,
    // then the lock, then the transfer; the keyboard is unlocked at the end.
    const auto& w = rig.model.writes();
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[0].address, 0xF39F);
    EXPECT_EQ(w[0].bytes, Bytes(6, 0));
    EXPECT_EQ(w[1].address, 0xF39D);
    EXPECT_EQ(w[1].bytes, Bytes{2});
    EXPECT_EQ(w[2].address, 0xF37A);
    EXPECT_EQ(w[2].bytes, Bytes{0x0B});
    EXPECT_EQ(w[w.size() - 3].address, 0xF595);  // UnlockKeyboard on 2.3: 1, RunByte 0, 0
    EXPECT_EQ(w[w.size() - 2].address, 0xF37A);
    EXPECT_EQ(w[w.size() - 2].bytes, Bytes{0});
    EXPECT_FALSE(rig.dev.KeyboardLocked());
    EXPECT_FALSE(rig.model.keyboardLocked());
}

TEST(PollCycle, AKeyboardLockedBeforeStaysLocked) {
    Rig rig(firmware(0x22));
    rig.open();
    fillOne(rig.dev.Receipt());
    ASSERT_TRUE(rig.dev.LockKeyboard());
    rig.model.pressCashierRequest();
    rig.dev.StartWaiting();
    rig.pumpWhileWaiting();
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk);
    EXPECT_EQ(rig.model.receipts().size(), 1u);
    EXPECT_TRUE(rig.dev.KeyboardLocked());
    for (const auto& w : rig.model.writes()) EXPECT_FALSE(w.space == Space::Internal && w.address == 0x4D);
    EXPECT_EQ(rig.model.writes().back().address, 0xF718);  // relocked after "ВВ"
    EXPECT_EQ(rig.model.writes().back().bytes, Bytes{0x01});
}

TEST(PollCycle, DigitsOtherThanZeroDoNotStartTheTransfer) {
    Rig rig;
    rig.open();
    fillOne(rig.dev.Receipt());
    rig.model.setStatusOverride(2, "000000001500");
    rig.dev.StartWaiting();
    for (int i = 0; i < 3000; ++i) rig.sys.pump().processPending();
    EXPECT_TRUE(rig.dev.IsWaiting());
    EXPECT_GE(polls(rig), 5);
    EXPECT_TRUE(rig.model.writes().empty());
    rig.model.setStatusOverride(1, "000000000000");
    for (int i = 0; i < 1000; ++i) rig.sys.pump().processPending();
    EXPECT_TRUE(rig.dev.IsWaiting());
    EXPECT_TRUE(rig.model.writes().empty());
    rig.dev.StopWaiting();
    EXPECT_FALSE(rig.dev.IsWaiting());
    const int seen = polls(rig);
    for (int i = 0; i < 2000; ++i) rig.sys.pump().processPending();
    EXPECT_EQ(polls(rig), seen);  // no tick after StopWaiting
}

TEST(PollCycle, AFailingPollKeepsWaitingWithoutAnOutcome) {
    Rig rig;
    rig.open();
    rig.model.setFault(Fault::Silent, 9, 0x02);  // three ticks of three silent polls
    rig.model.pressCashierRequest();
    fillOne(rig.dev.Receipt());
    rig.dev.StartWaiting();
    for (int i = 0; i < 1300; ++i) rig.sys.pump().processPending();
    EXPECT_TRUE(rig.dev.IsWaiting());
    EXPECT_FALSE(rig.dev.TransferOutcome());  // no transfer yet
    rig.pumpWhileWaiting();
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk);
    EXPECT_EQ(rig.model.receipts().size(), 1u);
}

TEST(PollCycle, AFailureToClearTheKeyBufferWaitsWithoutAnOutcome) {
    Rig rig;
    rig.open();
    fillOne(rig.dev.Receipt());
    rig.model.pressCashierRequest();
    rig.model.setFault(Fault::Silent, 25, 0x01);  // the KeyBuffer write of the first tick
    rig.dev.StartWaiting();
    rig.sys.pump().waitForMessage(1000);
    rig.sys.pump().processPending();  // the first tick
    EXPECT_TRUE(rig.dev.IsWaiting());
    EXPECT_FALSE(rig.dev.TransferOutcome());  // no transfer yet
    EXPECT_TRUE(rig.model.requestPending());
    rig.pumpWhileWaiting();  // the next tick takes the request
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk);
    EXPECT_EQ(rig.model.receipts().size(), 1u);
}

TEST(PollCycle, AFailedTransferEndsTheWaitWithItsCode) {
    Rig rig;
    rig.open();
    fillOne(rig.dev.Receipt());
    rig.model.setPaper(false);
    rig.model.pressCashierRequest();
    rig.dev.StartWaiting();
    rig.pumpWhileWaiting();
    EXPECT_FALSE(rig.dev.IsWaiting());
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrNoPaper);  // the unlock succeeded, so the transfer's code
    EXPECT_FALSE(rig.dev.KeyboardLocked());
    EXPECT_EQ(rig.dev.Receipt().PurchaseCount(), 1);  // the image stays
    EXPECT_TRUE(rig.model.receipts().empty());
}

TEST(PollCycle, AFailedUnlockAfterAFailedTransferLeaves2) {
    Rig rig;
    rig.open();
    fillOne(rig.dev.Receipt());
    rig.model.setPaper(false);
    rig.model.pressCashierRequest();
    // Writes before the unlock: KeyBuffer, RequestByte, the lock, "СБ" (4)
    // and the relock after it: 8; the unlock's first write then fails.
    rig.model.setFault(Fault::Silent, -1, 0x01, 8);
    rig.dev.StartWaiting();
    rig.pumpWhileWaiting();
    EXPECT_FALSE(rig.dev.IsWaiting());
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrInterface);
    EXPECT_TRUE(rig.dev.KeyboardLocked());
}

TEST(PollCycle, StartWaitingAfterAFailureTriesAgain) {
    Rig rig;
    rig.open();
    fillOne(rig.dev.Receipt());
    rig.model.setPaper(false);
    rig.model.pressCashierRequest();
    rig.dev.StartWaiting();
    rig.pumpWhileWaiting();
    ASSERT_EQ(rig.dev.TransferOutcome(), kErrNoPaper);
    rig.model.setPaper(true);
    rig.model.pressCashierRequest();
    rig.dev.StartWaiting();
    rig.pumpWhileWaiting();
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk);
    EXPECT_EQ(rig.model.receipts().size(), 1u);
}
