// Lost, spoilt and flipped answers around the execute blocks: a missing
// result is never read as success, a command that changes the receipt is
// never run twice, and a refusal is believed only when the register's memory
// shows that nothing ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "KassinTestSupport.h"
#include "kassin/commands/ReceiptState.h"

using namespace kassin;
using namespace ktest;
using sim::Zelvar15Fault;
using sim::Zelvar15Space;

namespace {

// Runs sales commands against a simulated register while a fault spoils the exchange, then
// compares the returned code, the number of execute blocks sent and what the register's memory
// holds. The block count comes from the wire log since the last forget(), while the receipt, cash
// and tape figures are taken straight from the simulator and stay readable when the link is dead.
// A fault injected with a count of 1 spoils one exchange; without a count it lasts until
// faults().clear(). Together the three figures separate a command that ran once from one that
// never ran or ran twice.
struct Outcome : RegisterFixture {
    SalesCommands& sales = reg.sales;

    // One free sale in the receipt in progress.
    void oneSale(double price = 2) {
        // A failed ASSERT leaves only this helper, and the calling test runs on. The price alone
        // registers nothing; the department adds the receipt record, so both calls are needed, in
        // this order.
        ASSERT_EQ(sales.SetPrice(price, "x"), kOk);
        ASSERT_EQ(sales.SetDepartment(1), kOk);
        forget();
    }
    int sent(const std::string& execute) const {
        const Strings w = wire();
        return static_cast<int>(std::count_if(w.begin(), w.end(), [&](const std::string& line) {
            // rfind with position 0 can match only at the start of the line. The closing bar keeps
            // the code exact, so "0E" counts lines that begin with "X 0E |".
            return line.rfind("X " + execute + " |", 0) == 0;
        }));
    }
    int records() { return model.executor().receiptRecords(); }
    // The amount is kept in hundredths: 1.5 paid in reads as 150.
    std::uint32_t cashIn() { return mem().number(Zelvar15Space::Settings, 0x0143, 4); }
    std::uint16_t tapePosition() { return mem().tapeWritePosition(); }
    // The register stops answering headers once it has carried out an execute
    // with this code (what the driver then reads cannot tell what happened).
    void silentAfter(const std::string& execute) {
        // The code is captured by value because the listener fires after this function has
        // returned. The fault has no count, so the silence lasts through the later memory reads as
        // well.
        model.setLogListener([this, execute](const std::string& line) {
            if (line.rfind("execute " + execute, 0) == 0) model.faults().inject(Zelvar15Fault::Silent);
        });
    }
};

TEST_F(Outcome, TheUnknownOutcomeHasItsOwnText) {
    EXPECT_EQ(ErrorDescription(kOutcomeUnknown), u8("Результат операции неизвестен, проверьте ККМ"));
    // The texts must differ because the codes do: kNoLink is also the answer when memory shows
    // that nothing ran, as in AFailedCloseLeavesTheReceiptOpen.
    EXPECT_NE(ErrorDescription(kOutcomeUnknown), ErrorDescription(kNoLink));
}

TEST_F(Outcome, TheRecordCountIsRightWhateverTheGuess) {
    // This int hides the fixture's sales member inside the loop; oneSale still uses the member.
    for (int sales : {0, 1, 2, 5, 17, 40}) {
        model.executor().clearReceipt();
        mem().reset();
        for (int i = 0; i < sales; ++i) oneSale(1 + i);
        // The guess is only a starting point. With no sales the list includes -1, and 500 lies far
        // past the longest receipt here, yet the count must still come out right.
        for (int guess : {0, 1, sales - 1, sales, sales + 1, 3, 100, 211, 500}) {
            forget();
            // Starts at -1, which no row expects, so an output left unwritten fails the check.
            int count = -1;
            ASSERT_TRUE(ReadReceiptRecordCount(link, guess, count));
            EXPECT_EQ(count, sales) << "guess " << guess;
            if (guess >= sales - 1 && guess <= sales + 1) {
                EXPECT_EQ(wire().size(), 1u) << "one read near the guess";
            }
        }
    }
}

TEST_F(Outcome, ALongReceiptIsVerifiedToItsEnd) {
    for (int i = 0; i < 30; ++i) oneSale(1 + i);
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    // The lost acknowledgement is settled from memory: 30 records have become 29, so the cancel
    // ran. Sending it again would leave 28.
    EXPECT_EQ(sales.SaleAnnulate(0), kOk);
    EXPECT_EQ(records(), 29);
    model.faults().inject(Zelvar15Fault::SpoiltExecuteAck, 1);
    EXPECT_EQ(sales.CloseCheck(), kOk);
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(sent("0E"), 1);
}

// ---- a lost result byte ----

TEST_F(Outcome, APriceWhoseNameBlockLostAByteIsSentAgain) {
    model.faults().inject(Zelvar15Fault::LostTextByte, 1);   // the register drops the frame: no result
    EXPECT_EQ(sales.SetPrice(12.34, "x"), kOk) << "the second price came through";
    EXPECT_EQ(sent("02"), 2);
    ASSERT_EQ(model.executes().size(), 1u) << "the register took one price";
    EXPECT_EQ(sales.SetDepartment(1), kOk);
    EXPECT_EQ(records(), 1);
}

TEST_F(Outcome, APriceThatNeverGetsAResultIsUnknownNotSuccess) {
    for (Zelvar15Fault fault : {Zelvar15Fault::LostTextByte, Zelvar15Fault::NoResult}) {
        // The previous fault has no count and would still be active, so it is cleared before the
        // next one goes in.
        model.faults().clear();
        model.faults().inject(fault);
        forget();
        EXPECT_EQ(sales.SetPrice(1, "x"), kOutcomeUnknown) << sim::faultName(fault);
        EXPECT_EQ(sent("02"), 5) << sim::faultName(fault);
    }
}

TEST_F(Outcome, AMissingResultOfARequestIsUnknown) {
    // Tax 3 is set up first because two of the rows use it.
    tape.setTax(3, 5.0);
    const struct {
        const char* name;
        // The rows take the whole fixture, as SetTime and SetDate need its link rather than the
        // sales commands.
        std::function<int(Outcome&)> call;
    } cases[] = {
        {"SendModePassword", [](Outcome& t) { return t.sales.SendModePassword(1); }},
        {"ResetMode", [](Outcome& t) { return t.sales.ResetMode(); }},
        {"SetQuantity", [](Outcome& t) { t.sales.SetRunningAmount(1); return t.sales.SetQuantity(2); }},
        {"SetTaxSale", [](Outcome& t) { t.sales.SetRunningAmount(1); return t.sales.SetTaxSale(3); }},
        {"SetTaxCheck", [](Outcome& t) { return t.sales.SetTaxCheck(3); }},
        {"SetTime", [](Outcome& t) { return SetTime(t.link, 10, 30, 0); }},
        {"SetDate", [](Outcome& t) { return SetDate(t.link, 1, 2, 24); }},
        {"SubResult", [](Outcome& t) { return t.sales.SubResult(); }},
        {"SetSignCheck", [](Outcome& t) { return t.sales.SetSignCheck(1, 0); }},
    };
    for (const auto& c : cases) {
        model.faults().clear();
        model.faults().inject(Zelvar15Fault::NoResult, 1);
        EXPECT_EQ(c.call(*this), kOutcomeUnknown) << c.name << ": it used to read as 0";
    }
}

TEST_F(Outcome, ACloseWhoseResultIsLostIsFoundClosed) {
    oneSale();
    model.faults().inject(Zelvar15Fault::NoResult, 1);
    EXPECT_EQ(sales.CloseCheck(), kOk);
    EXPECT_EQ(sent("0E"), 1);
    EXPECT_EQ(records(), 0);
}

// ---- a spoilt acknowledgement of the close ----

TEST_F(Outcome, ACloseWhoseAcknowledgementIsSpoiltIsFoundClosedAndNotSentAgain) {
    const struct {
        const char* name;
        std::function<int(SalesCommands&)> close;
        const char* code;
    } cases[] = {
        {"CloseCheck", [](SalesCommands& s) { return s.CloseCheck(); }, "0E"},
        {"CloseCheckDelivery", [](SalesCommands& s) { return s.CloseCheckDelivery(5); }, "0D"},
    };
    for (const auto& c : cases) {
        oneSale();
        // Read after the sale and before the close, so the difference is what the close itself
        // wrote: 6 for one sale, where a second copy would make it 12.
        const std::uint16_t before = tapePosition();
        model.faults().inject(Zelvar15Fault::SpoiltExecuteAck, 1);
        EXPECT_EQ(c.close(sales), kOk) << c.name << ": resent, it would be 13 for a closed receipt";
        EXPECT_EQ(sent(c.code), 1) << c.name;
        EXPECT_EQ(records(), 0) << c.name;
        EXPECT_EQ(tapePosition(), before + 6) << c.name << ": the sale is on the tape once";
    }
}

TEST_F(Outcome, ACloseThatDidNotRunIsSentAgain) {
    oneSale();
    model.faults().inject(Zelvar15Fault::WrongExecuteAck, 1);   // refused on the way, not carried out
    EXPECT_EQ(sales.CloseCheck(), kOk);
    EXPECT_EQ(sent("0E"), 2);
    EXPECT_EQ(records(), 0);
}

TEST_F(Outcome, AFailedCloseLeavesTheReceiptOpen) {
    oneSale();
    model.faults().inject(Zelvar15Fault::WrongExecuteAck);   // never carried out
    EXPECT_EQ(sales.CloseCheck(), kNoLink) << "five attempts, none ran: nothing happened";
    EXPECT_EQ(sent("0E"), 5);
    EXPECT_EQ(records(), 1) << "the receipt is still open";
    // Without this the cancel below would meet the same fault.
    model.faults().clear();
    EXPECT_EQ(sales.SaleAnnulate(0), kOk) << "and can be cancelled sale by sale";
    EXPECT_EQ(records(), 0);
}

TEST_F(Outcome, ACloseWhoseOutcomeCannotBeReadIsUnknown) {
    oneSale();
    // Two faults work together: the first hides the result of the close, the silence then blocks
    // the memory reads that would settle it. With neither source left the driver must not resend,
    // so one block goes out.
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    silentAfter("0E");
    EXPECT_EQ(sales.CloseCheck(), kOutcomeUnknown);
    EXPECT_EQ(sent("0E"), 1);
    EXPECT_EQ(records(), 0) << "it did close: only the register can tell";
}

// ---- a flipped result byte ----

TEST_F(Outcome, AFlippedResultIsNotTakenForTheOutcome) {
    const struct {
        const char* name;
        std::function<void(Outcome&)> setup;
        std::function<int(SalesCommands&)> call;
        const char* code;
        std::function<bool(Outcome&)> done;
    } cases[] = {
        {"close", [](Outcome& t) { t.oneSale(); }, [](SalesCommands& s) { return s.CloseCheck(); }, "0E",
         [](Outcome& t) { return t.records() == 0; }},
        {"department", [](Outcome& t) { ASSERT_EQ(t.sales.SetPrice(3, "y"), kOk); },
         [](SalesCommands& s) { return s.SetDepartment(2); }, "07", [](Outcome& t) { return t.records() == 1; }},
        {"cancel", [](Outcome& t) { t.oneSale(); }, [](SalesCommands& s) { return s.SaleAnnulate(1); }, "12",
         [](Outcome& t) { return t.records() == 0; }},
        {"cash in", nullptr, [](SalesCommands& s) { return s.AddCash(1.5); }, "09",
         [](Outcome& t) { return t.cashIn() == 150; }},
    };
    for (const auto& c : cases) {
        model.faults().clear();
        mem().reset();
        model.executor().clearReceipt();
        // "cash in" has no setup, and calling an empty std::function throws. The setup runs before
        // the flip is armed, so that the flipped byte belongs to the command under test.
        if (c.setup) c.setup(*this);
        forget();
        model.faults().flipResult(0x08);   // 00 arrives as 08
        EXPECT_EQ(c.call(sales), kOk) << c.name << ": it ran";
        EXPECT_EQ(sent(c.code), 1) << c.name;
        EXPECT_TRUE(c.done(*this)) << c.name;
    }
}

TEST_F(Outcome, ARefusalFlippedToSuccessIsSentAgainAndTheRefusalCounts) {
    // The first close is refused with 13, which arrives as 0. Memory shows no change, so the block
    // goes out again, and the second answer, 13 unflipped, is returned.
    model.faults().flipResult(0x0D);   // 13 ("nothing registered") arrives as 00
    EXPECT_EQ(sales.CloseCheck(), 13) << "nothing changed although the byte said 0";
    EXPECT_EQ(sent("0E"), 2);
}

TEST_F(Outcome, ARefusalIsBelievedWhenNothingChanged) {
    model.faults().forceResult(19);   // the register's own refusal, carried out as such
    EXPECT_EQ(sales.AddCash(1), 19);
    EXPECT_EQ(sent("09"), 1);
    EXPECT_EQ(cashIn(), 0u);
}

// ---- a lost acknowledgement of a sale ----

TEST_F(Outcome, ASaleWhoseAcknowledgementIsLostIsRegisteredOnce) {
    ASSERT_EQ(sales.SetPrice(4, "x"), kOk);
    forget();
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    EXPECT_EQ(sales.SetDepartment(1), kOk);
    EXPECT_EQ(sent("07"), 1) << "not sent again";
    EXPECT_EQ(records(), 1) << "not registered twice";
}

TEST_F(Outcome, ASaleThatDidNotRunIsSentAgainOnce) {
    ASSERT_EQ(sales.SetPrice(4, "x"), kOk);
    forget();
    model.faults().inject(Zelvar15Fault::WrongExecuteAck, 1);   // refused on the way, not carried out
    EXPECT_EQ(sales.SetDepartment(1), kOk);
    EXPECT_EQ(sent("07"), 2);
    EXPECT_EQ(records(), 1);
    // Two blocks left but the register carried out one. The earlier price is not in this list,
    // because forget() empties it along with the wire log.
    ASSERT_EQ(model.executes().size(), 1u);
    EXPECT_EQ(model.executes()[0].code, 0x07);
}

TEST_F(Outcome, CashAndCancellingWithALostAcknowledgementRunOnce) {
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    EXPECT_EQ(sales.AddCash(2), kOk);
    EXPECT_EQ(sent("09"), 1);
    // 2 is stored as 200; a second run would show 400.
    EXPECT_EQ(cashIn(), 200u) << "counted once";

    // Two sales are needed here: one cancel leaves 1 record, two would leave 0. With a single sale
    // a repeated cancel could not be seen in the count.
    oneSale(1);
    ASSERT_EQ(sales.SetPrice(2, "y"), kOk);
    ASSERT_EQ(sales.SetDepartment(1), kOk);
    forget();
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    EXPECT_EQ(sales.SaleAnnulate(0), kOk);
    EXPECT_EQ(sent("12"), 1);
    EXPECT_EQ(records(), 1) << "one sale cancelled, not two";
}

TEST_F(Outcome, CommandsWhoseEffectMemoryDoesNotShowAreNotSentAgain) {
    oneSale();
    const struct {
        const char* name;
        std::function<int(SalesCommands&)> call;
        const char* code;
    } cases[] = {
        {"SubResult", [](SalesCommands& s) { return s.SubResult(); }, "08"},
        {"SetSignCheck", [](SalesCommands& s) { return s.SetSignCheck(0, 1); }, "0F"},
    };
    // Both rows use the one open receipt. Memory gives no evidence either way, so the driver stops
    // after a single block and reports the outcome as unknown.
    for (const auto& c : cases) {
        forget();
        model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
        EXPECT_EQ(c.call(sales), kOutcomeUnknown) << c.name;
        EXPECT_EQ(sent(c.code), 1) << c.name;
    }
}

TEST_F(Outcome, AQuantityWhoseAcknowledgementIsLostGoesAgainButItsRefusalIsUnknown) {
    sales.SetRunningAmount(1);
    model.faults().inject(Zelvar15Fault::WrongExecuteAck, 1);   // not carried out
    EXPECT_EQ(sales.SetQuantity(2), kOk);
    EXPECT_EQ(sent("05"), 2);
    model.executor().clearReceipt();
    forget();
    sales.SetRunningAmount(1);
    // Unlike a sale, a quantity is resent without proof that the first block failed. The first has
    // already been taken, so the second is refused with 6, and that refusal says nothing certain
    // about the first.
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);    // carried out: the second one is refused
    EXPECT_EQ(sales.SetQuantity(2), kOutcomeUnknown) << "not 6: the quantity may be the first block's";
    EXPECT_EQ(sent("05"), 2);
    model.executor().clearReceipt();
    forget();
    // The receipt is cleared and the running amount set again, so this case does not inherit the
    // quantity taken above.
    sales.SetRunningAmount(1);
    model.faults().inject(Zelvar15Fault::LostExecuteAck);
    EXPECT_EQ(sales.SetQuantity(2), kOutcomeUnknown) << "no echo at all, but a block left";
    EXPECT_EQ(sent("05"), 5);
}

TEST_F(Outcome, RequestsKeepTheirRetries) {
    // Starts from 2 so that the 0 read at the end proves the reset ran. Both blocks are carried
    // out, and the second leaves the same 0 as the first.
    mem().set(Zelvar15Space::Settings, 0x0013, 2);
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    EXPECT_EQ(sales.ResetMode(), kOk);
    EXPECT_EQ(sent("01"), 2) << "a reset may run twice";
    EXPECT_EQ(mem().get(Zelvar15Space::Settings, 0x0013), 0);
}

}  // namespace
