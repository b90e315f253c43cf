// PrnCheck, PrnVozv and PrnP with the wait for the cashier, in virtual time.
#include "ObjectRig.h"

#include <limits>

using namespace rvobj;

namespace {

// The count is checked with EXPECT because a function that returns a value cannot use ASSERT.
// After a failed check the caller still gets a valid reference: the empty static receipt when
// nothing was printed, the latest one when there are several.
const sim::PrintedReceipt& onlyReceipt(Rig& rig) {
    static sim::PrintedReceipt none;
    EXPECT_EQ(rig.model.receipts().size(), 1u);
    return rig.model.receipts().empty() ? none : rig.model.receipts().back();
}

}  // namespace

// The whole path of a sale: the tables are read, the dialog comes up, and its onShow posts the
// cashier's request into the pump that the print method itself runs. That is why cashierAfter must
// be set before the call, which does not return until the print has ended.
TEST(Print, ASaleIsPrintedWhenTheCashierAsks) {
    Rig rig;
    rig.tables("receipt");
    rig.takePort();
    rig.set(Obj::kLinesCount, I(1));
    rig.cashierAfter(2000);
    const std::uint64_t start = rig.vsys.clock().now();
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 1) << utf8(rig.errorText());
    // The request is posted 2000 ms after the dialog appears, so a shorter call would mean the
    // receipt went out without the cashier asking. This is virtual time; the test does not really
    // sleep.
    EXPECT_GE(rig.vsys.clock().now() - start, 2000u);
    EXPECT_EQ(rig.errorCode(), 0);
    EXPECT_EQ(rig.dialog.shows, 1);
    EXPECT_EQ(rig.dialog.closes, 1);
    EXPECT_FALSE(rig.process.Device.IsWaiting());
    const sim::PrintedReceipt& r = onlyReceipt(rig);
    ASSERT_EQ(r.purchases.size(), 2u);
    EXPECT_EQ(r.purchases[0].name, "ХЛЕБ");
    EXPECT_EQ(r.purchases[0].price, 1234u);
    EXPECT_EQ(r.purchases[0].quantityThousandths, 1500u);
    EXPECT_EQ(r.purchases[1].department, 8);
    // Amounts are in hundredths and quantities in thousandths: 1234 * 1500 / 1000 = 1851 for the
    // bread, plus 2100 for the second purchase, gives 3951.
    EXPECT_EQ(r.totalHundredths, 1851 + 2100);
    // The host passes 100 as a real number and the register receives 100 * 100 = 10000 hundredths.
    EXPECT_EQ(r.cash, 10000u);
    EXPECT_FALSE(r.returnReceipt);
    EXPECT_FALSE(r.nonCash);
    ASSERT_EQ(r.header.size(), 3u);
    EXPECT_EQ(r.header[0].text, "МАГАЗИН");
    EXPECT_TRUE(r.header[0].wide);
    ASSERT_EQ(r.footer.size(), 1u);
    EXPECT_EQ(r.footer[0].text, "СПАСИБО");
    EXPECT_EQ(rig.image().PurchaseCount(), 0) << "a printed receipt clears the purchases";
}

TEST(Print, DiscountCreditAndNameLinesReachTheImage) {
    sim::Zelvar12Options o;
    // The register must have its discount mode on before TakePort; with it off, a discount of 10
    // would end in 106 and no receipt would appear.
    o.discountMode = true;
    Rig rig(o);
    rig.tables("receipt");
    rig.takePort();
    rig.set(Obj::kDiscount, I(10));
    rig.set(Obj::kCredit, I(2));
    rig.set(Obj::kLinesCount, I(2));
    rig.cashierAfter(500);
    // The cash comes as text here: "0" converts to the number 0, while text that does not parse
    // gives 102.
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {T("0")}), 1) << utf8(rig.errorText());
    const sim::PrintedReceipt& r = onlyReceipt(rig);
    EXPECT_TRUE(r.nonCash);
    EXPECT_EQ(r.discountKind, 2);
    EXPECT_EQ(r.discountPercent, 10);
    // The image is read after the print, so printing clears the purchases but leaves the name line
    // setting in place.
    EXPECT_EQ(rig.image().NameLines(), 2);
}

TEST(Print, RefusalsBeforeTheTablesAndAfterThem) {
    struct Case {
        const char* what;
        int discount;
        bool takePort;
        Param cash;
        int code;
        // Tells on which side of the table reading the refusal falls: the discount is checked
        // before any file is opened, the cash only after all three are read.
        bool tablesRead;
    };
    const Case cases[] = {
        {"discount 100", 100, true, R(10), 103, false},
        {"discount -1", -1, true, R(10), 103, false},
        {"discount without the register's mode", 5, true, R(10), 106, false},
        {"discount before TakePort", 5, false, R(10), 106, false},
        {"cash that is not a number", 0, false, T("abc"), 102, true},
        {"cash that converts to nothing", 0, true, Unconvertible(), 102, true},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the error code, the opened files and the image of one
        // refusal out of the next.
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.tables("receipt");
        if (c.takePort) rig.takePort();
        rig.set(Obj::kDiscount, I(c.discount));
        EXPECT_EQ(rig.result(Obj::kPrnCheck, {c.cash}), 0);
        EXPECT_EQ(rig.errorCode(), c.code);
        EXPECT_EQ(rig.errorText(), Obj::CodeText(c.code));
        EXPECT_EQ(rig.files.opened.size(), c.tablesRead ? 3u : 0u);
        // A refusal over the cash does not undo the loading: the two purchases of the body stay in
        // the image. A refused discount leaves the image empty.
        EXPECT_EQ(rig.image().PurchaseCount(), c.tablesRead ? 2 : 0);
        EXPECT_EQ(rig.dialog.shows, 0);
        EXPECT_EQ(rig.model.receipts().size(), 0u);
    }
    // The loop compares the error text only with CodeText itself, so the wording is pinned here.
    // The literals go through cp() because the component's texts are in code page 1251.
    EXPECT_EQ(Obj::CodeText(102), cp("Неверное значение внесенных наличных"));
    EXPECT_EQ(Obj::CodeText(106), cp("На кассе не включен параметр \"Разрешение скидки\""));
}

// The port is never taken here, so 104 instead of the link's code 2 also shows that the tables are
// read before the port is looked at.
TEST(Print, AFailedStepEndsThePrintMethod) {
    Rig rig;
    rig.tables("receipt");
    fs::remove(rig.dir / "CheckZG.dbf");
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(10)}), 0);
    EXPECT_EQ(rig.errorCode(), 104);
    // TableFiles notes a path before it tries to open it, so the missing header counts too:
    // Check.dbf, then CheckZG.dbf, and CheckKN.dbf is not reached.
    EXPECT_EQ(rig.files.opened.size(), 2u) << "the footer is not read";
    EXPECT_EQ(rig.image().PurchaseCount(), 2) << "the body stays loaded";
    EXPECT_EQ(rig.dialog.shows, 0);
}

TEST(Print, CancelEndsTheWaitAndWinsOverADeviceFailure) {
    // The second case: an earlier call left the device's no-paper code,
    // which an empty receipt's steps keep, and Отмена comes before the
    // cashier asks (once a transfer has begun Отмена no longer counts:
    // CancelTest.cpp).
    struct Case { const char* what; bool deviceError; };
    for (const Case c : {Case{"cancel", false}, Case{"cancel with a device error", true}}) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.tables("receipt");
        rig.takePort();
        if (c.deviceError) {
            EXPECT_EQ(rig.result(Obj::kFeedPaper, {I(0)}), 0);  // an earlier failure, code 4
        }
        // Cancel is set from a message posted when the dialog comes up, 3000 ms into the wait, as
        // a click on the dialog would arrive while the method is pumping messages.
        rig.cancelAfter(3000);
        EXPECT_EQ(rig.result(c.deviceError ? Obj::kPrnP : Obj::kPrnCheck, {R(100)}), 0);
        // In the second case the device still holds code 4 when the wait ends, yet the host must
        // see 101.
        EXPECT_EQ(rig.errorCode(), 101);
        EXPECT_EQ(rig.errorText(), cp("Вывод чека отменен"));
        EXPECT_EQ(rig.dialog.closes, 1);
        EXPECT_EQ(rig.dialog.printing, 0);
        EXPECT_FALSE(rig.process.Device.IsWaiting());
        // No transfer after the call has answered.
        rig.model.pressCashierRequest();
        // Runs the pump for 5 more virtual seconds with a request pending. If a poll timer were
        // still alive after the cancel, it would see the request and print.
        platform::pumpFor(rig.vsys.pump(), rig.vsys.clock(), 5000);
        EXPECT_EQ(rig.model.receipts().size(), 0u);
    }
}

TEST(Print, ADeviceFailureDuringTheWaitGivesItsCode) {
    Rig rig;
    rig.tables("receipt");
    rig.takePort();
    rig.model.setPaper(false);
    rig.cashierAfter(1000);
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 0);
    EXPECT_EQ(rig.errorCode(), 5);
    EXPECT_EQ(rig.errorText(), cp("Отсутствует бумага в ТПУ."));
    // One close shows that the dialog was up, so the failure came from the wait and not from a
    // check before it, and that the failing path takes the dialog down as well.
    EXPECT_EQ(rig.dialog.closes, 1);
    EXPECT_EQ(rig.model.receipts().size(), 0u);
}

TEST(Print, TheWaitBlocksBetweenMessagesInsteadOfSpinning) {
    Rig rig;
    rig.tables("receipt");
    rig.takePort();
    rig.cashierAfter(30000);
    // The counters run from the rig's construction, so they are zeroed here to count only the
    // passes of the print below.
    rig.sys.pump().pending = rig.sys.pump().waits = 0;
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 1);
    // About one pass per 400 ms tick; a spinning loop would make thousands.
    EXPECT_LT(rig.sys.pump().pending, 200);
    // A wait of 30000 ms with a tick every 400 ms makes about 75 passes. The lower bound of 30
    // proves that the loop really blocks in waitForMessage, the upper one of 200 that it does not
    // spin.
    EXPECT_GT(rig.sys.pump().waits, 30);
}

TEST(Print, AReturnKeepsCashAndDiscountAndAnEmptyReceiptHasNoPurchases) {
    Rig rig;
    rig.tables("receipt");
    rig.takePort();
    rig.cashierAfter(500);
    EXPECT_EQ(rig.result(Obj::kPrnVozv), 1) << utf8(rig.errorText());
    ASSERT_EQ(rig.model.receipts().size(), 1u);
    EXPECT_TRUE(rig.model.receipts()[0].returnReceipt);
    EXPECT_EQ(rig.model.receipts()[0].purchases.size(), 2u);
    // PrnP: header and footer, no purchases, PathDBF as the object holds it.
    rig.table("manylines.dbf", "CheckKN.dbf");
    // The onShow set for the first print is still in place, so the dialog of this second one posts
    // its own request after 500 ms.
    EXPECT_EQ(rig.result(Obj::kPrnP), 1) << utf8(rig.errorText());
    ASSERT_EQ(rig.model.receipts().size(), 2u);
    EXPECT_EQ(rig.model.receipts()[1].purchases.size(), 0u);
    EXPECT_EQ(rig.model.receipts()[1].footer.size(), 3u);
    // Three tables for the return and two for the empty receipt, which does not open Check.dbf.
    EXPECT_EQ(rig.files.opened.size(), 5u);
}

TEST(Print, AnEmptyReceiptRightAfterInitUsesTheSavedFolder) {
    // InitComponent takes PathDBF from the settings file, as a property read does.
    {
        Rig rig;
        // No tables were copied, so the method stops at the first file it wants. The recorded path
        // then shows which folder was used, and no port is needed to get this far.
        EXPECT_EQ(rig.result(Obj::kPrnP), 0);
        EXPECT_EQ(rig.errorCode(), 104);
        EXPECT_EQ(rig.files.opened, (std::vector<std::string>{rig.folder() + "CheckZG.dbf"}));
    }
    // Without the key PathDBF is empty and the tables have their bare names.
    Rig rig;
    rig.ini().remove(rig.section(), "PathToDBF");
    // The rig's constructor has already run onInit with the folder saved, so it must run again to
    // pick up the missing key. The bare name refers to the working directory, where no CheckZG.dbf
    // may lie if 104 is to come out.
    rig.object.onInit({});
    EXPECT_EQ(rig.result(Obj::kPrnP), 0);
    EXPECT_EQ(rig.errorCode(), 104);
    EXPECT_EQ(rig.files.opened, (std::vector<std::string>{"CheckZG.dbf"}));
}

TEST(Print, TheSavedNameLinesModeCountsRightAfterInit) {
    // LinesCount 1 in the file, then init, TakePort and PrnCheck with no
    // property read in between: the names are printed.
    Rig rig;
    rig.tables("receipt");
    rig.ini().write(rig.section(), "LinesCount", "1");
    // The rig was initialised before LinesCount was written, so this second onInit is what loads
    // it.
    rig.object.onInit({});
    rig.takePort();
    rig.cashierAfter(500);
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 1) << utf8(rig.errorText());
    EXPECT_EQ(rig.image().NameLines(), 1);
    const sim::PrintedReceipt& r = onlyReceipt(rig);
    ASSERT_EQ(r.purchases.size(), 2u);
    EXPECT_EQ(r.purchases[0].name, "ХЛЕБ");
}

// Never opened, or closed by FreePort: every poll would fail, so the print
// method answers at once with the link's code, without the dialog.
TEST(Print, APrintMethodOnAClosedPortFailsAtOnce) {
    struct Method { const char* name; long index; std::size_t tablesRead; };
    const Method methods[] = {{"PrnCheck", Obj::kPrnCheck, 3}, {"PrnVozv", Obj::kPrnVozv, 3}, {"PrnP", Obj::kPrnP, 2}};
    for (const bool opened : {false, true}) {
        for (const Method& m : methods) {
            SCOPED_TRACE(std::string(m.name) + (opened ? " after FreePort" : " never opened"));
            Rig rig;
            rig.tables("receipt");
            if (opened) {
                rig.takePort();
                EXPECT_EQ(rig.proc(Obj::kFreePort), Answer::Ok);
            }
            rig.cashierAfter(500);   // would print, were the wait to begin
            // Drops the traffic of taking and freeing the port, so that the check on frames()
            // below sees only what the print method sends.
            rig.model.clearLogs();
            const std::uint64_t start = rig.vsys.clock().now();
            EXPECT_EQ(rig.result(m.index, {R(100)}), 0);
            // The virtual clock has to stand exactly still: even one poll tick or one retry pause
            // would move it.
            EXPECT_EQ(rig.vsys.clock().now(), start) << "nothing waited";
            EXPECT_EQ(rig.errorCode(), 2);
            EXPECT_EQ(rig.errorText(), cp("Ошибка интерфейса с ККМ."));
            EXPECT_EQ(rig.dialog.shows, 0);
            EXPECT_FALSE(rig.process.Device.IsWaiting());
            EXPECT_EQ(rig.files.opened.size(), m.tablesRead) << "the tables come first";
            EXPECT_TRUE(rig.model.frames().empty());
            EXPECT_TRUE(rig.model.receipts().empty());
        }
    }
}

// No case takes the port, so each would end in 2 if the port were looked at first. The other codes
// show that discount, tables, cash conversion and cash range all come before it; only the last row
// passes them and reaches the port.
TEST(Print, OnAClosedPortTheMethodsOwnChecksKeepTheirOrderAndCodes) {
    struct Case { const char* what; int discount; bool body; Param cash; int code; };
    const Case cases[] = {
        {"discount 100", 100, true, R(10), 103},
        {"discount without the register's mode", 5, true, R(10), 106},
        {"no body table", 0, false, R(10), 100},
        {"cash that is not a number", 0, true, T("abc"), 102},
        {"negative cash", 0, true, R(-5), 13},
        {"a closed port", 0, true, R(10), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.tables("receipt");
        if (!c.body) fs::remove(rig.dir / "Check.dbf");
        rig.set(Obj::kDiscount, I(c.discount));
        EXPECT_EQ(rig.result(Obj::kPrnCheck, {c.cash}), 0);
        EXPECT_EQ(rig.errorCode(), c.code);
        EXPECT_EQ(rig.dialog.shows, 0);
    }
}

// Negative, above the register's limit or not a number: the image's 13,
// result 0, no dialog and no wait; a later valid amount prints as given.
TEST(Print, ACashAmountTheRegisterCannotTakeIsRefused) {
    // The values sit at the edges of the check: -0.01 is one hundredth below zero, 1000000000 is
    // 100000000000 in hundredths and no longer fits 32 bits, and a NaN compares false with every
    // limit, so a plain "too small or too large" test would let it through.
    const double cases[] = {-5, -0.01, 1000000000.0, 1e20, std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (const double cash : cases) {
        SCOPED_TRACE(cash);
        Rig rig;
        rig.tables("receipt");
        rig.takePort();
        rig.cashierAfter(500);
        const std::uint64_t start = rig.vsys.clock().now();
        EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(cash)}), 0);
        EXPECT_EQ(rig.vsys.clock().now(), start);
        EXPECT_EQ(rig.errorCode(), 13);
        EXPECT_EQ(rig.errorText(), cp("Недопустимое значение оплачиваемых наличных."));
        EXPECT_EQ(rig.dialog.shows, 0);
        EXPECT_TRUE(rig.model.receipts().empty());
        // The same rig and the same onShow are used again, so this also proves that the refused
        // amount leaves neither a stale cash value nor an error that blocks the next print.
        EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 1) << utf8(rig.errorText());
        EXPECT_EQ(onlyReceipt(rig).cash, 10000u);
    }
}

// While the port is open and the register does not answer, the wait goes
// on; the dialog says "Нет связи с ККМ" after 3 s of failed polls and stops
// saying it once the register answers again.
TEST(Print, TheDialogTellsTheCashierWhenTheRegisterIsSilent) {
    struct Case {
        const char* what;
        std::uint32_t answersAgainMs;   // after the dialog came up
        bool shown;
    };
    const Case cases[] = {{"silent for 8 s", 8000, true}, {"silent for 2 s", 2000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.tables("receipt");
        rig.takePort();
        std::uint64_t shownAt = 0;
        // The silence starts only once the dialog is up, so the steps before the wait still find a
        // working link. The lambdas hold references to locals, which is fine because the request
        // that ends the print is the last message posted and runs inside the call.
        rig.dialog.onShow = [&] {
            shownAt = rig.vsys.clock().now();
            rig.model.setFault(sim::Zelvar12Model::Fault::Silent);
            rig.vsys.pump().post([&] { rig.model.clearFault(); }, c.answersAgainMs);
            // The request comes 3000 ms after the link is back, so the line has to vanish because
            // the register answers and not because the print begins.
            rig.vsys.pump().post([&] { rig.model.pressCashierRequest(); }, c.answersAgainMs + 3000);
        };
        EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 1) << utf8(rig.errorText());
        EXPECT_EQ(rig.model.receipts().size(), 1u);
        const auto& changes = rig.dialog.noLinkChanges;
        if (!c.shown) {
            // Two seconds of silence stay under the 3 s limit. The list must be quite empty: a
            // line that was not shown is not taken away either.
            EXPECT_TRUE(changes.empty());
            continue;
        }
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_TRUE(changes[0].second);
        EXPECT_GE(changes[0].first - shownAt, Obj::kNoLinkAfterMs);
        // For 8 s of silence the line must come between 3000 and 4500 ms after the dialog and go
        // between 8000 and 9500 ms. The 1500 ms leave room for the poll that notices the change.
        EXPECT_LE(changes[0].first - shownAt, Obj::kNoLinkAfterMs + 1500);
        EXPECT_FALSE(changes[1].second);
        EXPECT_GE(changes[1].first - shownAt, c.answersAgainMs);
        EXPECT_LE(changes[1].first - shownAt, c.answersAgainMs + 1500);
    }
}

TEST(Print, ACancelWhileTheRegisterIsSilentRemovesTheLine) {
    Rig rig;
    rig.tables("receipt");
    rig.takePort();
    rig.dialog.onShow = [&] {
        rig.model.setFault(sim::Zelvar12Model::Fault::Silent);
        // At 6000 ms the 3 s limit has passed and the line is showing. The fault is not cleared in
        // this test, so only the cancel can take the line away.
        rig.vsys.pump().post([&] { rig.process.Cancel = true; }, 6000);
    };
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 0);
    EXPECT_EQ(rig.errorCode(), 101);
    ASSERT_EQ(rig.dialog.noLinkChanges.size(), 2u);
    EXPECT_TRUE(rig.dialog.noLinkChanges[0].second);
    EXPECT_FALSE(rig.dialog.noLinkChanges[1].second);
    // The flag is checked apart from the list because Close in the fake dialog does not reset it;
    // the print method has to call ShowNoLink(false) itself.
    EXPECT_FALSE(rig.dialog.noLink);
}
