// The receipt transfer on a line that misbehaves: answers that come late
// and turn up during later exchanges, writes the register echoes but loses,
// and prints whose outcome cannot be read back. What counts is what the
// register printed and what the driver reported.
#include <gtest/gtest.h>

#include <optional>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/Zelvar12Errors.h"

using namespace rvtest;
using namespace rivona;

namespace {

constexpr std::uint8_t kWriteCommand = 0x01;
constexpr std::uint8_t kPaymentReadCommand = 0x07;
constexpr std::uint8_t kKeyEnterCode = 0x1F;

int lowSum(const Bytes& bytes) {
    int sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return sum & 0xFF;
}

// A price (in hundredths, quantity 1) whose 9 bytes sum to the same low byte
// as the first 9 bytes of the frame that writes them: F0 x 6, 01 and the
// address. A register still waiting for the data of an earlier attempt takes
// that frame for the data, and its echo then looks right for the real data.
// These prices make such a slip invisible to the echo, as a real line does
// now and then by chance.
std::uint64_t slipPrice(std::uint16_t address) {
    const int frameSum = lowSum(Bytes{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, kWriteCommand,
                                      static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8)});
    for (std::uint64_t price = 100;; ++price)
        if (lowSum(ToBcd(price * 1000000000ULL + 1000, 18)) == frameSum) return price;
}

// 40 purchases without names (the most a receipt holds), so that a late
// answer lands among price writes for up to 1.7 s.
std::vector<std::uint64_t> fillForty(ReceiptImage& c, std::uint16_t priceArea) {
    std::vector<std::uint64_t> prices;
    EXPECT_TRUE(c.SetNameLines(0));
    for (int i = 0; i < 40; ++i) {
        prices.push_back(slipPrice(static_cast<std::uint16_t>(priceArea + 9 * i)));
        EXPECT_TRUE(c.AddPurchase(slot("", static_cast<double>(prices.back()) / 100.0, 1, 1 + i % 8)));
    }
    return prices;
}

bool ranEnter(const Rig& rig) {
    for (const Bytes& keys : rig.model.keySequences())
        for (std::uint8_t k : keys)
            if (k == kKeyEnterCode) return true;
    return false;
}

}  // namespace

// The echo of the first price write (9 bytes), or the acknowledgement of its
// frame, arrives 0.3 to 1.8 s late, in the middle of a later price write.
// Taken for that write's acknowledgement, it made the driver retry at once,
// pair the retry with the late write's own acknowledgement, and move on
// while the register had stored the retry's frame as the price: a wrong
// receipt reported as printed. The line must be quiet before a retry.
TEST(VerifiedTransfer, AnswersArrivingLateAreDrainedBeforeTheRetry) {
    struct Case {
        Fault fault;
        std::uint8_t versionByte;
        std::uint32_t lateMs;
    };
    std::vector<Case> cases;
    for (std::uint32_t ms : {315, 701, 1104, 1508, 1671, 1800}) cases.push_back({Fault::LateEcho, 0x23, ms});
    for (std::uint32_t ms : {316, 702, 1106, 1510, 1672, 1800}) cases.push_back({Fault::LateEcho, 0x22, ms});
    for (std::uint32_t ms : {300, 704, 1108, 1512, 1685, 1800}) cases.push_back({Fault::LateAck, 0x23, ms});
    for (std::uint32_t ms : {300, 704, 1108, 1512, 1685, 1800}) cases.push_back({Fault::LateAck, 0x22, ms});
    for (const Case& k : cases) {
        const std::string what = std::string(k.fault == Fault::LateEcho ? "late echo" : "late acknowledgement") +
                                 " on " + (k.versionByte == 0x22 ? "2.2" : "2.3") + ", " + std::to_string(k.lateMs) + " ms";
        Rig rig(firmware(k.versionByte));
        rig.open();
        ReceiptImage& c = rig.dev.Receipt();
        const std::uint16_t priceArea = rig.model.map().priceArea;
        const std::vector<std::uint64_t> prices = fillForty(c, priceArea);
        std::vector<Bytes> image;
        for (int i = 0; i < 40; ++i) image.push_back(c.PriceQuantityBytes(i));
        rig.model.setLateReply(k.lateMs);
        rig.model.setFault(k.fault, 1, kWriteCommand, 0, priceArea);

        EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk) << what;
        if (rig.model.receipts().size() != 1u || rig.model.receipts()[0].purchases.size() != 40u) {
            ADD_FAILURE() << what << ": " << rig.model.receipts().size() << " receipts printed";
            continue;
        }
        const sim::PrintedReceipt& r = rig.model.receipts()[0];
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(r.purchases[i].price, prices[i]) << what << ", purchase " << i + 1;
            EXPECT_EQ(rig.model.memory(static_cast<std::uint16_t>(priceArea + 9 * i), 9), image[i])
                << what << ", purchase " << i + 1;
        }
        EXPECT_GE(rig.dev.Stats().failedAttempts, 1u) << what;  // the late byte did cost an attempt
    }
}

// A write the register echoes correctly but does not store: only the
// read-back before "ВВ" sees it. Nothing is printed, the image stays filled,
// the code tells the cashier to try again, and the next attempt prints.
TEST(VerifiedTransfer, AWriteLostAfterItsEchoStopsThePrint) {
    struct Block {
        const char* what;
        std::uint16_t (*address)(const sim::Zelvar12SimMap&);
        bool afterInternalBytes = false;  // written after 2.2's internal receipt bytes
    };
    const Block blocks[] = {
        {"first kind byte", [](const sim::Zelvar12SimMap& m) { return m.kindArea; }},
        {"second kind byte", [](const sim::Zelvar12SimMap& m) { return static_cast<std::uint16_t>(m.kindArea + 1); }},
        {"first price", [](const sim::Zelvar12SimMap& m) { return m.priceArea; }},
        {"second quantity", [](const sim::Zelvar12SimMap& m) { return static_cast<std::uint16_t>(m.priceArea + 17); }},
        {"first name", [](const sim::Zelvar12SimMap& m) { return static_cast<std::uint16_t>(m.nameArea + 1); }},
        {"second name", [](const sim::Zelvar12SimMap& m) { return static_cast<std::uint16_t>(m.nameArea + 18); }},
        {"header line 2", [](const sim::Zelvar12SimMap& m) { return static_cast<std::uint16_t>(m.headerArea + 20); }},
        {"end of header", [](const sim::Zelvar12SimMap& m) { return static_cast<std::uint16_t>(m.headerArea + 36); }},
        {"footer line", [](const sim::Zelvar12SimMap& m) { return static_cast<std::uint16_t>(m.footerArea + 5); }},
        {"end of footer", [](const sim::Zelvar12SimMap& m) { return static_cast<std::uint16_t>(m.footerArea + 18); }},
        {"header end mark", [](const sim::Zelvar12SimMap& m) { return m.headerEndMark; }},
        {"cash", [](const sim::Zelvar12SimMap& m) { return static_cast<std::uint16_t>(m.cashTendered + 3); }},
        {"no-cash-amount flag", [](const sim::Zelvar12SimMap& m) { return m.noCashAmountFlag; }},
        {"receipt flag 1", [](const sim::Zelvar12SimMap& m) { return m.receiptFlag1; }},
        {"discount kind", [](const sim::Zelvar12SimMap& m) { return m.discountKind; }},
        {"return flag", [](const sim::Zelvar12SimMap& m) { return m.returnFlag; }},
        {"name lines", [](const sim::Zelvar12SimMap& m) { return m.nameLinesByte; }},
        {"receipt flag 2", [](const sim::Zelvar12SimMap& m) { return m.receiptFlag2; }},
        {"purchase count", [](const sim::Zelvar12SimMap& m) { return m.purchaseCount; }},
        {"receipt flag 3", [](const sim::Zelvar12SimMap& m) { return m.receiptFlag3; }},
        {"non-cash flag", [](const sim::Zelvar12SimMap& m) { return m.nonCashFlag; }, true},
        {"command byte", [](const sim::Zelvar12SimMap& m) { return m.commandByte; }, true},
    };
    for (std::uint8_t versionByte : {0x23, 0x22}) {
        for (const Block& b : blocks) {
            const std::string what = std::string(b.what) + (versionByte == 0x22 ? " on 2.2" : " on 2.3");
            Rig rig(firmware(versionByte));
            rig.open();
            ReceiptImage& c = rig.dev.Receipt();
            ASSERT_TRUE(c.SetNameLines(1));
            ASSERT_TRUE(c.AddPurchase(slot(cp("Хлеб белый"), 12.34, 1.5, 2)));
            ASSERT_TRUE(c.AddPurchase(slot("milk", 45.00, 1, 8)));
            ASSERT_TRUE(c.AddHeaderLine({cp("Привет"), true}));
            ASSERT_TRUE(c.AddHeaderLine({cp("Касса 1"), false}));
            ASSERT_TRUE(c.AddFooterLine({cp("Пока"), false}));
            ASSERT_TRUE(c.SetCash(1000.50));
            const std::uint16_t address = b.address(rig.model.map());
            rig.model.setMemory(address, Bytes{0xEE});  // what a lost write leaves: not what the driver writes
            rig.model.loseNextWriteAt(address);

            EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrImageMismatch) << what;
            EXPECT_EQ(ErrorText(kErrImageMismatch), cp("Чек записан в ККМ с ошибкой и не выведен.\r\nПовторите печать чека."));
            EXPECT_FALSE(rig.dev.Transfer().PrintRequested()) << what;
            EXPECT_FALSE(ranEnter(rig)) << what << ": \"ВВ\" ran";
            EXPECT_TRUE(rig.model.receipts().empty()) << what;
            EXPECT_EQ(c.PurchaseCount(), 2) << what;
            EXPECT_DOUBLE_EQ(c.Cash(), 1000.50) << what;

            if (versionByte == 0x22 && b.afterInternalBytes) {
                // 2.2's internal bytes have taken the register out of its
                // initial state, as any failure after them leaves it: the
                // next attempt is refused until the register is back there.
                EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrNotIdle) << what;
                rig.model.setIdle(true);
            }
            ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk) << what << ": the second attempt";
            ASSERT_EQ(rig.model.receipts().size(), 1u) << what;
            EXPECT_EQ(rig.model.receipts()[0].purchases.size(), 2u) << what;
            EXPECT_EQ(rig.model.receipts()[0].cash, 100050u) << what;
        }
    }
}

// The read-back reads long spans: few requests for many bytes.
TEST(VerifiedTransfer, TheReadBackUsesLongReads) {
    Rig rig(firmware(0x23));
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.SetNameLines(1));
    for (int i = 0; i < 26; ++i) ASSERT_TRUE(c.AddPurchase(slot("ITEM " + std::to_string(i + 1), 1.25 + i, 1, 1)));
    for (const char* h : {"ONE", "TWO", "THREE"}) ASSERT_TRUE(c.AddHeaderLine({h, false}));
    for (const char* f : {"BYE", "AGAIN"}) ASSERT_TRUE(c.AddFooterLine({f, false}));
    ASSERT_TRUE(c.SetCash(10000));
    ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    // The reads between the last key-buffer write of "ВВ" and its run write.
    const auto& frames = rig.model.frames();
    std::size_t loaded = 0, run = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].command == kWriteCommand && frames[i].address() == 0xF39F) loaded = i;
        if (frames[i].command == kWriteCommand && frames[i].address() == 0xF37A) run = i;
    }
    ASSERT_LT(loaded, run);
    std::size_t reads = 0, bytes = 0;
    for (std::size_t i = loaded + 1; i < run; ++i) {
        EXPECT_EQ(frames[i].command, 0x04);
        ++reads;
        bytes += frames[i].length;
    }
    // 26 kinds, 234 price bytes, 468 name bytes, 3 header and 2 footer lines
    // with their ends, the flags and the key buffer: about 900 bytes in five
    // separate areas of 2.3's memory, read in seven requests of up to 255
    // bytes instead of one per write (about 150).
    EXPECT_LE(reads, 7u);
    EXPECT_GE(bytes, 26u + 234u + 468u + 3u * 18u + 1u + 2u * 18u + 1u);
    EXPECT_LE(bytes, 1100u);
}

// Once "ВВ" has run, a print that cannot be confirmed is "possibly printed"
// (31), never the link failure 2 that says nothing happened.
TEST(VerifiedTransfer, APrintThatCannotBeConfirmedIsPossiblyPrinted) {
    struct Case {
        const char* what;
        int command;  // the requests that go unanswered once the receipt is printed
    };
    for (const Case& k : {Case{"the register falls silent", sim::Zelvar12Model::kAnyCommand},
                          Case{"the payment memory cannot be read", kPaymentReadCommand}}) {
        Rig rig(firmware(0x23));
        rig.open();
        ReceiptImage& c = rig.dev.Receipt();
        ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
        ASSERT_TRUE(c.AddPurchase(slot("B", 2, 1)));
        rig.model.onEvent = [&](const std::string& e) {
            if (e.rfind("KEYS ВВ", 0) == 0) rig.model.setFault(Fault::Silent, -1, k.command);
        };
        EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOutcomeUnknown) << k.what;
        EXPECT_TRUE(rig.dev.Transfer().PrintRequested()) << k.what;
        EXPECT_EQ(rig.model.receipts().size(), 1u) << k.what;  // it did print
        EXPECT_EQ(c.PurchaseCount(), 2) << k.what;             // unconfirmed: the image stays
    }
}

// The run write of "ВВ" never gets its echo through, but the register ran
// it: the payment memory shows the purchases, so the print is confirmed.
TEST(VerifiedTransfer, APrintConfirmedByThePaymentMemoryIsASuccessWithoutTheRunsEcho) {
    Rig rig(firmware(0x23));
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
    ASSERT_TRUE(c.AddPurchase(slot("B", 2, 1)));
    rig.model.onEvent = [&](const std::string& e) {
        // Once ".,00" has run, every later run write's echo is lost on the way.
        if (e == "KEYS .,00") {
            rig.model.setLateReply(60000);
            rig.model.setFault(Fault::LateEcho, -1, kWriteCommand, 0, rig.model.map().runByte);
        }
    };
    EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    EXPECT_EQ(rig.model.receipts().size(), 1u);
    EXPECT_EQ(c.PurchaseCount(), 0);
}

// After a confirmed print a failed unlock is no failure of the receipt: the
// wait ends with success, and the unlock is made up for by the next
// operation or poll tick.
TEST(VerifiedTransfer, AFailedUnlockAfterAConfirmedPrintIsASuccessAndIsRetried) {
    struct Case {
        const char* what;
        void (*next)(Rig&);
    };
    for (const Case& k : {Case{"the next poll tick",
                               [](Rig& rig) {
                                   rig.dev.StartWaiting();
                                   rig.sys.pump().waitForMessage(1000);
                                   rig.sys.pump().processPending();
                                   EXPECT_TRUE(rig.dev.IsWaiting());  // no request: the wait goes on
                                   rig.dev.StopWaiting();
                               }},
                          Case{"FeedPaper", [](Rig& rig) { EXPECT_TRUE(rig.dev.FeedPaper(1)); }},
                          Case{"ReadRegisterNumber", [](Rig& rig) {
                                   int n = 0;
                                   EXPECT_TRUE(rig.dev.ReadRegisterNumber(n));
                                   EXPECT_EQ(n, 12345678);
                               }}}) {
        Rig rig(firmware(0x22));
        rig.open();
        ReceiptImage& c = rig.dev.Receipt();
        ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
        rig.model.pressCashierRequest();
        // Once the receipt is printed every write goes unanswered.
        rig.model.onEvent = [&](const std::string& e) {
            if (e.rfind("KEYS ВВ", 0) == 0) rig.model.setFault(Fault::Silent, -1, kWriteCommand);
        };
        rig.dev.StartWaiting();
        rig.pumpWhileWaiting();
        EXPECT_FALSE(rig.dev.IsWaiting()) << k.what;
        EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk) << k.what;
        EXPECT_EQ(rig.model.receipts().size(), 1u) << k.what;
        EXPECT_EQ(c.PurchaseCount(), 0) << k.what;  // printed: the image is emptied
        EXPECT_TRUE(rig.dev.UnlockPending()) << k.what;
        EXPECT_TRUE(rig.dev.KeyboardLocked()) << k.what;

        rig.model.onEvent = nullptr;
        rig.model.clearFault();
        rig.model.clearLogs();
        k.next(rig);
        EXPECT_FALSE(rig.dev.UnlockPending()) << k.what;
        EXPECT_FALSE(rig.dev.KeyboardLocked()) << k.what;
        EXPECT_FALSE(rig.model.keyboardLocked()) << k.what;
        // The 2.2 unlock, first of all: ControlByte 1, internal 0x4D 0, RunByte 0, ...
        ASSERT_GE(rig.model.writes().size(), 5u) << k.what;
        EXPECT_EQ(rig.model.writes()[0].address, 0xF657) << k.what;
        EXPECT_EQ(rig.model.writes()[2].address, 0xF718) << k.what;
        EXPECT_EQ(rig.model.writes()[2].bytes, Bytes{0}) << k.what;
    }
}

// A failed unlock owed from an earlier receipt does not make the next
// receipt's wait think the script had locked the keyboard.
TEST(VerifiedTransfer, AnOwedUnlockIsMadeUpBeforeTheNextReceipt) {
    Rig rig(firmware(0x23));
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
    rig.model.pressCashierRequest();
    rig.model.onEvent = [&](const std::string& e) {
        if (e.rfind("KEYS ВВ", 0) == 0) rig.model.setFault(Fault::Silent, -1, kWriteCommand);
    };
    rig.dev.StartWaiting();
    rig.pumpWhileWaiting();
    ASSERT_EQ(rig.dev.TransferOutcome(), kErrOk);
    ASSERT_TRUE(rig.dev.UnlockPending());
    rig.model.onEvent = nullptr;
    rig.model.clearFault();
    ASSERT_TRUE(c.AddPurchase(slot("B", 2, 1)));
    rig.model.pressCashierRequest();
    rig.dev.StartWaiting();
    rig.pumpWhileWaiting();
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk);
    EXPECT_EQ(rig.model.receipts().size(), 2u);
    EXPECT_FALSE(rig.dev.UnlockPending());
    EXPECT_FALSE(rig.model.keyboardLocked());  // given back after the second receipt too
}

// A script that locks the keyboard settles the owed unlock: no unlock follows.
TEST(VerifiedTransfer, LockingTheKeyboardCancelsAnOwedUnlock) {
    Rig rig(firmware(0x23));
    rig.open();
    ASSERT_TRUE(rig.dev.Receipt().AddPurchase(slot("A", 1, 1)));
    rig.model.pressCashierRequest();
    rig.model.onEvent = [&](const std::string& e) {
        if (e.rfind("KEYS ВВ", 0) == 0) rig.model.setFault(Fault::Silent, -1, kWriteCommand);
    };
    rig.dev.StartWaiting();
    rig.pumpWhileWaiting();
    ASSERT_TRUE(rig.dev.UnlockPending());
    rig.model.onEvent = nullptr;
    rig.model.clearFault();
    ASSERT_TRUE(rig.dev.LockKeyboard());
    EXPECT_FALSE(rig.dev.UnlockPending());
    rig.model.clearLogs();
    int n = 0;
    ASSERT_TRUE(rig.dev.ReadRegisterNumber(n));
    EXPECT_TRUE(rig.model.writes().empty());
    EXPECT_TRUE(rig.model.keyboardLocked());
}

// The register takes the driver's "request seen" write but its echo is lost:
// the register no longer shows the request, and the cashier will not press
// again. The next tick of the same wait serves it all the same; a new wait
// does not inherit it.
TEST(VerifiedTransfer, ARequestWhoseAnswerWasLostIsStillServed) {
    Rig rig(firmware(0x23));
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
    rig.model.pressCashierRequest();
    rig.model.setLateReply(60000);
    rig.model.setFault(Fault::LateEcho, Zelvar12Device::kAttempts, kWriteCommand, 0, rig.model.map().requestByte);
    rig.dev.StartWaiting();
    rig.sys.pump().waitForMessage(1000);
    rig.sys.pump().processPending();  // the first tick: the request is seen, the answer fails 25 times
    EXPECT_TRUE(rig.dev.IsWaiting());
    EXPECT_FALSE(rig.dev.TransferOutcome());  // no transfer yet
    EXPECT_FALSE(rig.model.requestPending());  // the register took it all the same
    EXPECT_TRUE(rig.model.receipts().empty());
    rig.pumpWhileWaiting(20000);
    EXPECT_FALSE(rig.dev.IsWaiting());
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk);
    ASSERT_EQ(rig.model.receipts().size(), 1u);
    EXPECT_EQ(rig.model.receipts()[0].purchases.size(), 1u);
}

TEST(VerifiedTransfer, ALostAnswerDoesNotCarryOverToTheNextWait) {
    Rig rig(firmware(0x23));
    rig.open();
    ASSERT_TRUE(rig.dev.Receipt().AddPurchase(slot("A", 1, 1)));
    rig.model.pressCashierRequest();
    rig.model.setLateReply(60000);
    rig.model.setFault(Fault::LateEcho, Zelvar12Device::kAttempts, kWriteCommand, 0, rig.model.map().requestByte);
    rig.dev.StartWaiting();
    rig.sys.pump().waitForMessage(1000);
    rig.sys.pump().processPending();
    ASSERT_TRUE(rig.dev.IsWaiting());
    rig.dev.StopWaiting();  // the cashier cancelled
    rig.dev.StartWaiting();
    for (int i = 0; i < 3000; ++i) rig.sys.pump().processPending();
    EXPECT_TRUE(rig.dev.IsWaiting());  // waits for a new press
    EXPECT_TRUE(rig.model.receipts().empty());
}
