// Lost, spoilt and flipped answers around the execute blocks, on every
// reading the register model offers of what its documents leave open: a
// missing or spoilt answer is never read as success, a complete answer is
// never followed by the block again, an answer the register's memory
// contradicts is an unknown outcome, a refusal counts only when the memory
// agrees, and a block goes again only when it provably never reached the
// register.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "tests/native/support/ExchangeLogLines.h"
#include "KassinTestSupport.h"
#include "kassin/commands/ReceiptState.h"
#include "kassin/commands/RegisterAnswer.h"
#include "kassin/commands/RegisterDescriber.h"
#include "sim/core/LineFaults.h"
#include "sim/zelvar15/Zelvar15Readings.h"

namespace sim {
// The variant by its name in the test's output.
void PrintTo(const Zelvar15Variant& variant, std::ostream* out) { *out << variant.name; }
}  // namespace sim

using namespace kassin;
using namespace ktest;
using namespace logtest;
using sim::Zelvar15Fault;
using sim::Zelvar15Readings;
using sim::Zelvar15Space;

namespace {

// Where a department's execute block starts among the bytes it sends after
// a sale done in the same receipt, whose record count the component carries:
// the read of the open departments (8 bytes), the prefix.
constexpr std::uint64_t kDepartmentBlockAfterSale = 16;

struct OutcomeRig : RegisterFixture {
    sim::MemoryLog& log = sys.exchangeLog("kassin");
    SalesCommands& sales = reg.sales;

    // One free sale in the receipt in progress.
    void oneSale(double price = 2) {
        ASSERT_EQ(sales.SetPrice(price, "x"), kOk);
        ASSERT_EQ(sales.SetDepartment(1), kOk);
        settle();
        forget();
    }
    // Lets an effect the register shows late show.
    void settle() { sys.clock().advanceBy(2 * kEffectWaitMs); }
    int sent(const std::string& execute) const {
        const Strings w = wire();
        return static_cast<int>(std::count_if(w.begin(), w.end(), [&](const std::string& line) {
            return line.rfind("X " + execute + " |", 0) == 0;
        }));
    }
    int records() { return model.executor().receiptRecords(); }
    int recordsInMemory() {
        int n = 0;
        while (n < 200 && settings(static_cast<std::uint16_t>(0x0200 + 6 * n), 6) != Bytes(6, 0)) ++n;
        return n;
    }
    std::vector<Bytes> recordBytes() {
        std::vector<Bytes> out;
        for (int k = 0; k < recordsInMemory(); ++k) out.push_back(settings(static_cast<std::uint16_t>(0x0200 + 6 * k), 6));
        return out;
    }
    // The four money counters, as the component reads them.
    Bytes counters() { return settings(0x0134, 19); }
    // The register stops answering headers once it has carried out an execute
    // with this code (what the driver then reads cannot tell what happened).
    void silentAfter(const std::string& execute) {
        model.setLogListener([this, execute](const std::string& line) {
            if (line.rfind("execute " + execute, 0) == 0) model.faults().inject(Zelvar15Fault::Silent);
        });
    }
    Strings logged() const { return logLines(log.current); }
    bool logSays(const std::string& text) const {
        for (const std::string& l : logged())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // A fresh register behind the component's back: it is told, as the
    // extension object drops what it carries when its port or device changes.
    void startAfresh() {
        model.faults().clear();
        model.setLogListener(nullptr);
        line.clearFault();
        mem().reset();
        model.executor().clearReceipt();
        sales.ForgetReceiptCount();
        settle();
        link.PurgePort();
        forget();
        log.current.clear();
    }
};

// The same on every reading of what the register's documents leave open.
struct Outcome : OutcomeRig, ::testing::WithParamInterface<sim::Zelvar15Variant> {
    void SetUp() override {
        OutcomeRig::SetUp();
        model.setReadings(readings());
    }
    const Zelvar15Readings& readings() const { return GetParam().readings; }
    // Whether the money counters show cash in and out as soon as it ran.
    bool countersMoveAtOnce() const {
        return readings().cashCounters != Zelvar15Readings::CashCounters::None && !readings().cashCountedAtClose;
    }
    bool zeroClearsTheReceipt() const { return readings().annulZero == Zelvar15Readings::AnnulZero::WholeReceipt; }
    bool numbersFromTheLast() const { return readings().saleNumbers == Zelvar15Readings::SaleNumbers::FromLast; }
};

std::string variantName(const ::testing::TestParamInfo<sim::Zelvar15Variant>& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryReading, Outcome, ::testing::ValuesIn(sim::zelvar15Variants()), variantName);

// ---- the same on any register ----

TEST_F(OutcomeRig, TheUnknownOutcomeHasItsOwnText) {
    EXPECT_EQ(ErrorDescription(kOutcomeUnknown), u8("Результат операции неизвестен, проверьте ККМ"));
    EXPECT_NE(ErrorDescription(kOutcomeUnknown), ErrorDescription(kNoLink));
}

TEST_F(OutcomeRig, TheRecordCountIsRightWhateverTheGuess) {
    for (int sales : {0, 1, 2, 5, 17, 40}) {
        model.executor().clearReceipt();
        mem().reset();
        this->sales.ForgetReceiptCount();
        for (int i = 0; i < sales; ++i) oneSale(1 + i);
        for (int guess : {0, 1, sales - 1, sales, sales + 1, 3, 100, 211, 500}) {
            forget();
            int count = -1;
            ASSERT_TRUE(ReadReceiptRecordCount(link, guess, count));
            EXPECT_EQ(count, sales) << "guess " << guess;
            if (guess >= sales - 1 && guess <= sales + 1) {
                EXPECT_EQ(wire().size(), 1u) << "one read near the guess";
            }
            ReceiptRecordList list;
            ASSERT_TRUE(ReadReceiptRecordList(link, guess, list));
            EXPECT_EQ(static_cast<int>(list.size()), sales) << "guess " << guess;
        }
    }
}

// One result byte, one rule: the register's codes are 0 and the refusals of
// the code table; any other byte is an answer spoilt on the way.
TEST_F(OutcomeRig, AResultByteIsDoneARefusalOrSpoilt) {
    const struct {
        int byte;
        RegisterAnswer::Kind kind;
        int outcome;
    } cases[] = {
        {0, RegisterAnswer::Kind::Done, kOk},
        {1, RegisterAnswer::Kind::Refused, 1},
        {13, RegisterAnswer::Kind::Refused, 13},
        {kLastRegisterRefusal, RegisterAnswer::Kind::Refused, kLastRegisterRefusal},
        {kLastRegisterRefusal + 1, RegisterAnswer::Kind::Spoilt, kOutcomeUnknown},
        {kPortUnavailable, RegisterAnswer::Kind::Spoilt, kOutcomeUnknown},
        {0x40, RegisterAnswer::Kind::Spoilt, kOutcomeUnknown},
        {0xFF, RegisterAnswer::Kind::Spoilt, kOutcomeUnknown},
    };
    for (const auto& c : cases) {
        const RegisterAnswer a = AnswerOfResult(c.byte);
        EXPECT_EQ(a.kind, c.kind) << c.byte;
        EXPECT_EQ(OutcomeOf(a), c.outcome) << c.byte;
        // The exchange log says the same of the byte.
        const std::string said = RegisterNames().Result(c.byte);
        EXPECT_EQ(said.find("spoilt") != std::string::npos, c.kind == RegisterAnswer::Kind::Spoilt) << said;
    }
    EXPECT_EQ(OutcomeOf(RegisterAnswer::Missing()), kOutcomeUnknown);
}

// The tester's second register: it answers a department or a close with a
// clean 0, and its memory shows the effect only after the component has
// stopped looking. The block is not sent again.
TEST_F(OutcomeRig, AZeroWhoseEffectNeverShowsIsUnknownAndSentOnce) {
    Zelvar15Readings slow;
    slow.effectDelayMs = 3 * kEffectWaitMs;
    model.setReadings(slow);
    ASSERT_EQ(sales.SetPrice(3, "x"), kOk);
    forget();
    EXPECT_EQ(sales.SetDepartment(1), kOutcomeUnknown);
    EXPECT_EQ(sent("07"), 1);
    EXPECT_TRUE(logSays("check department: answered 0, but receipt records 0 -> 0 in")) << log.current;
    EXPECT_TRUE(logSays(": the two disagree, outcome unknown")) << log.current;
    settle();
    EXPECT_EQ(recordsInMemory(), 1) << "it did run";
    forget();
    EXPECT_EQ(sales.CloseCheck(), kOutcomeUnknown);
    EXPECT_EQ(sent("0E"), 1);
    settle();
    EXPECT_EQ(recordsInMemory(), 0) << "closed once";
}

// ---- a clean answer that the memory contradicts ----

TEST_P(Outcome, AZeroThatTheMemoryContradictsIsUnknownAndNotSentAgain) {
    const struct {
        const char* name;
        std::function<void(Outcome&)> setup;
        std::function<int(SalesCommands&)> call;
        const char* code;
    } cases[] = {
        {"department", [](Outcome& t) { ASSERT_EQ(t.sales.SetPrice(3, "y"), kOk); },
         [](SalesCommands& s) { return s.SetDepartment(2); }, "07"},
        {"close", [](Outcome& t) { t.oneSale(); }, [](SalesCommands& s) { return s.CloseCheck(); }, "0E"},
        {"close with cash", [](Outcome& t) { t.oneSale(); }, [](SalesCommands& s) { return s.CloseCheckDelivery(5); },
         "0D"},
        {"cancel sale 1", [](Outcome& t) { t.oneSale(); }, [](SalesCommands& s) { return s.SaleAnnulate(1); }, "12"},
        {"cancel sale 0", [](Outcome& t) { t.oneSale(); }, [](SalesCommands& s) { return s.SaleAnnulate(0); }, "12"},
    };
    for (const auto& c : cases) {
        startAfresh();
        c.setup(*this);
        const std::vector<Bytes> before = recordBytes();
        forget();
        model.faults().forceResult(0);   // a clean 0 (and status 0), and the register did nothing
        if (std::string(c.code) == "07") model.faults().forceStatus(0);
        EXPECT_EQ(c.call(sales), kOutcomeUnknown) << c.name;
        EXPECT_EQ(sent(c.code), 1) << c.name;
        settle();
        EXPECT_EQ(recordBytes(), before) << c.name;
        EXPECT_TRUE(logSays("answered 0, but receipt records")) << c.name << "\n" << log.current;
    }
    // A refusal the line turned into 0: "nothing registered" (13) arrives as 00.
    startAfresh();
    model.faults().flipResult(0x0D);
    EXPECT_EQ(sales.CloseCheck(), kOutcomeUnknown);
    EXPECT_EQ(sent("0E"), 1) << "a complete answer: never sent again";
}

// ---- a lost result byte ----

TEST_P(Outcome, APriceWhoseNameBlockLostAByteIsSentAgain) {
    model.faults().inject(Zelvar15Fault::LostTextByte, 1);   // the register drops the frame: no result
    EXPECT_EQ(sales.SetPrice(12.34, "x"), kOk) << "the second price came through";
    EXPECT_EQ(sent("02"), 2);
    ASSERT_EQ(model.executes().size(), 1u) << "the register took one price";
    EXPECT_EQ(sales.SetDepartment(1), kOk);
    EXPECT_EQ(records(), 1);
}

TEST_P(Outcome, APriceThatNeverGetsAResultIsUnknownNotSuccess) {
    for (Zelvar15Fault fault : {Zelvar15Fault::LostTextByte, Zelvar15Fault::NoResult}) {
        model.faults().clear();
        model.faults().inject(fault);
        forget();
        EXPECT_EQ(sales.SetPrice(1, "x"), kOutcomeUnknown) << sim::faultName(fault);
        EXPECT_EQ(sent("02"), 5) << sim::faultName(fault);
    }
}

struct Request {
    const char* name;
    std::function<int(OutcomeRig&)> call;
};
std::vector<Request> requests() {
    return {
        {"SendModePassword", [](OutcomeRig& t) { return t.sales.SendModePassword(1); }},
        {"ResetMode", [](OutcomeRig& t) { return t.sales.ResetMode(); }},
        {"SetQuantity", [](OutcomeRig& t) { t.sales.SetRunningAmount(1); return t.sales.SetQuantity(2); }},
        {"SetTaxSale", [](OutcomeRig& t) { t.sales.SetRunningAmount(1); return t.sales.SetTaxSale(3); }},
        {"SetTaxCheck", [](OutcomeRig& t) { return t.sales.SetTaxCheck(3); }},
        {"SetTime", [](OutcomeRig& t) { return SetTime(t.link, 10, 30, 0); }},
        {"SetDate", [](OutcomeRig& t) { return SetDate(t.link, 1, 2, 24); }},
        {"SubResult", [](OutcomeRig& t) { return t.sales.SubResult(); }},
        {"SetSignCheck", [](OutcomeRig& t) { return t.sales.SetSignCheck(1, 0); }},
    };
}

TEST_P(Outcome, AMissingResultOfARequestIsUnknown) {
    tape.setTax(3, 5.0);
    for (const Request& r : requests()) {
        model.faults().clear();
        model.faults().inject(Zelvar15Fault::NoResult, 1);
        EXPECT_EQ(r.call(*this), kOutcomeUnknown) << r.name << ": it used to read as 0";
    }
}

// A result byte the register never sends, on a path that has nothing else to
// go by, is a spoilt answer: the reset's 00 arriving as 40 is no refusal 64.
TEST_P(Outcome, ASpoiltResultOfARequestIsUnknownAndARefusalPassesOn) {
    tape.setTax(3, 5.0);
    for (const Request& r : requests()) {
        startAfresh();
        tape.setTax(3, 5.0);
        model.faults().flipResult(0x40);
        EXPECT_EQ(r.call(*this), kOutcomeUnknown) << r.name;
        EXPECT_EQ(model.executes().size(), 1u) << r.name << ": not sent again";
        EXPECT_TRUE(logSays(": no code the register sends, the answer is spoilt")) << r.name;
        EXPECT_TRUE(logSays(": outcome unknown")) << r.name;
        startAfresh();
        tape.setTax(3, 5.0);
        model.faults().forceResult(12);
        EXPECT_EQ(r.call(*this), 12) << r.name << ": the register's own refusal";
    }
}

TEST_P(Outcome, AResetWithAFlippedResultIsUnknown) {
    mem().set(Zelvar15Space::Settings, 0x0013, 2);
    model.faults().flipResult(0x40);   // 00 arrives as 40
    EXPECT_EQ(sales.ResetMode(), kOutcomeUnknown) << "not 64";
    EXPECT_EQ(wire(), Strings{"X 01 | 00 00 00 00 00 00"});
    EXPECT_EQ(mem().get(Zelvar15Space::Settings, 0x0013), 0) << "it did reset";
}

TEST_P(Outcome, ACloseWhoseResultIsLostIsFoundClosed) {
    oneSale();
    model.faults().inject(Zelvar15Fault::NoResult, 1);
    EXPECT_EQ(sales.CloseCheck(), kOk);
    EXPECT_EQ(sent("0E"), 1);
    EXPECT_EQ(records(), 0);
}

// ---- a spoilt acknowledgement of the close ----

TEST_P(Outcome, ACloseWhoseAcknowledgementIsSpoiltIsFoundClosedAndNotSentAgain) {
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
        const std::uint16_t before = mem().tapeWritePosition();
        model.faults().inject(Zelvar15Fault::SpoiltExecuteAck, 1);
        EXPECT_EQ(c.close(sales), kOk) << c.name << ": resent, it would be 13 for a closed receipt";
        EXPECT_EQ(sent(c.code), 1) << c.name;
        settle();
        EXPECT_EQ(records(), 0) << c.name;
        EXPECT_EQ(mem().tapeWritePosition(), before + 6) << c.name << ": the sale is on the tape once";
    }
}

TEST_P(Outcome, ACloseThatDidNotRunIsSentAgain) {
    oneSale();
    model.faults().inject(Zelvar15Fault::WrongExecuteAck, 1);   // refused on the way, not carried out
    EXPECT_EQ(sales.CloseCheck(), kOk);
    EXPECT_EQ(sent("0E"), 2);
    EXPECT_EQ(records(), 0);
    EXPECT_TRUE(logSays("no right echo and no answer; receipt records 1 -> 1 in")) << log.current;
}

TEST_P(Outcome, AFailedCloseLeavesTheReceiptOpen) {
    oneSale();
    model.faults().inject(Zelvar15Fault::WrongExecuteAck);   // never carried out
    EXPECT_EQ(sales.CloseCheck(), kNoLink) << "five attempts, none reached the register: nothing happened";
    EXPECT_EQ(sent("0E"), 5);
    EXPECT_EQ(records(), 1) << "the receipt is still open";
    model.faults().clear();
    EXPECT_EQ(sales.SaleAnnulate(0), kOk) << "and can be cancelled";
    EXPECT_EQ(records(), 0);
}

TEST_P(Outcome, ACloseWhoseOutcomeCannotBeReadIsUnknown) {
    oneSale();
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    silentAfter("0E");
    EXPECT_EQ(sales.CloseCheck(), kOutcomeUnknown);
    EXPECT_EQ(sent("0E"), 1);
    EXPECT_EQ(records(), 0) << "it did close: only the register can tell";
}

// ---- a flipped result byte ----

struct ReceiptCommand {
    const char* name;
    std::function<void(OutcomeRig&)> setup;
    std::function<int(SalesCommands&)> call;
    const char* code;
    std::function<bool(OutcomeRig&)> done;
};
std::vector<ReceiptCommand> receiptCommands() {
    return {
        {"close", [](OutcomeRig& t) { t.oneSale(); }, [](SalesCommands& s) { return s.CloseCheck(); }, "0E",
         [](OutcomeRig& t) { return t.recordsInMemory() == 0; }},
        {"department", [](OutcomeRig& t) { ASSERT_EQ(t.sales.SetPrice(3, "y"), kOk); },
         [](SalesCommands& s) { return s.SetDepartment(2); }, "07",
         [](OutcomeRig& t) { return t.recordsInMemory() == 1; }},
        {"cancel", [](OutcomeRig& t) { t.oneSale(); }, [](SalesCommands& s) { return s.SaleAnnulate(1); }, "12",
         [](OutcomeRig& t) { return t.recordsInMemory() == 0; }},
    };
}

TEST_P(Outcome, AResultSpoiltIntoNoCodeIsDecidedByTheMemory) {
    for (const ReceiptCommand& c : receiptCommands()) {
        startAfresh();
        c.setup(*this);
        forget();
        model.faults().flipResult(0x40);   // 00 arrives as 40
        EXPECT_EQ(c.call(sales), kOk) << c.name << ": it ran";
        EXPECT_EQ(sent(c.code), 1) << c.name;
        settle();
        EXPECT_TRUE(c.done(*this)) << c.name;
    }
}

// 00 arriving as 08, a refusal of the code table. A close answers with that
// byte alone: the answer says refused, the memory says it ran, and the
// outcome is unknown. A department and a cancel send a status byte after it,
// which no refusal has: that answer is spoilt and the memory decides.
TEST_P(Outcome, AResultFlippedIntoARefusalIsUnknownWhereTheMemoryContradictsIt) {
    const std::vector<ReceiptCommand> commands = receiptCommands();
    const int expected[] = {kOutcomeUnknown, kOk, kOk};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const ReceiptCommand& c = commands[i];
        startAfresh();
        c.setup(*this);
        forget();
        model.faults().flipResult(0x08);
        EXPECT_EQ(c.call(sales), expected[i]) << c.name;
        EXPECT_EQ(sent(c.code), 1) << c.name;
        settle();
        EXPECT_TRUE(c.done(*this)) << c.name;
        if (expected[i] == kOutcomeUnknown)
            EXPECT_TRUE(logSays("refused with 8, but receipt records")) << c.name << "\n" << log.current;
        else
            EXPECT_TRUE(logSays("more came than the answer: the answer is spoilt")) << c.name << "\n" << log.current;
    }
}

TEST_P(Outcome, ARefusalIsBelievedWhenNothingChanged) {
    oneSale();
    model.faults().forceResult(19);   // the register's own refusal, carried out as such
    EXPECT_EQ(sales.CloseCheck(), 19);
    EXPECT_EQ(sent("0E"), 1);
    EXPECT_EQ(records(), 1);
    startAfresh();
    const Bytes before = counters();
    model.faults().forceResult(19);
    EXPECT_EQ(sales.AddCash(1), 19);
    EXPECT_EQ(sent("09"), 1);
    settle();
    EXPECT_EQ(counters(), before);
}

// ---- cash in and out: the answer decides ----

TEST_P(Outcome, CashWhoseAnswerIsLostIsDoneOnlyWhereTheCountersMoved) {
    const struct {
        const char* name;
        Zelvar15Fault fault;
    } faults[] = {
        {"its answer lost", Zelvar15Fault::NoResult},
        {"its echo and answer lost", Zelvar15Fault::LostExecuteAck},
        {"its echo spoilt", Zelvar15Fault::SpoiltExecuteAck},
    };
    for (const auto& f : faults) {
        for (bool in : {true, false}) {
            startAfresh();
            const Bytes before = counters();
            model.faults().inject(f.fault, 1);
            const int result = in ? sales.AddCash(2) : sales.RemoveCash(2);
            EXPECT_EQ(result, countersMoveAtOnce() ? kOk : kOutcomeUnknown)
                << f.name << (in ? ", cash in" : ", cash out") << ": unmoved counters show nothing";
            EXPECT_EQ(sent(in ? "09" : "0A"), 1) << f.name << ": never sent again";
            ASSERT_EQ(model.executes().size(), 1u) << "the register did it once";
            settle();
            EXPECT_EQ(counters() != before, countersMoveAtOnce()) << f.name;
            if (!countersMoveAtOnce()) {
                EXPECT_TRUE(logSays("what they count is not documented: it may have run, outcome unknown"))
                    << log.current;
            }
        }
    }
}

TEST_P(Outcome, CashWithACleanAnswerIsDoneWhateverTheCountersShow) {
    const Bytes before = counters();
    EXPECT_EQ(sales.AddCash(3), kOk);
    EXPECT_EQ(wire(), (Strings{"R1 0134 x19", "X 09 | 00 00 00 00 30 00"})) << "no second look after a clean 0";
    settle();
    EXPECT_EQ(counters() != before, countersMoveAtOnce());
}

TEST_P(Outcome, CashThatDidNotReachTheRegisterIsNotSentAgainEither) {
    model.faults().inject(Zelvar15Fault::WrongExecuteAck, 1);   // refused on the way, not carried out
    EXPECT_EQ(sales.AddCash(2), kOutcomeUnknown) << "no counter can show that it did not run";
    EXPECT_EQ(sent("09"), 1);
    EXPECT_TRUE(model.executes().empty());
}

TEST_P(Outcome, CashFlippedIntoARefusalIsUnknownWhereTheCountersMoved) {
    const Bytes before = counters();
    model.faults().flipResult(0x08);   // 00 arrives as 08
    // Where the counters did not move, nothing tells the register's 8 from a
    // spoilt 0: the answer decides.
    EXPECT_EQ(sales.AddCash(2), countersMoveAtOnce() ? kOutcomeUnknown : 8);
    EXPECT_EQ(sent("09"), 1);
    settle();
    EXPECT_EQ(counters() != before, countersMoveAtOnce());
}

TEST_P(Outcome, ADoubledEchoTakenForTheResultSpoilsTheAnswer) {
    // Cash in of 1.00: "09 00 00 00 01 00 00 0A"; its echo 0A twice reads as
    // the result 10 ("Нулевая сумма") with the true result after it.
    sim::LineFault f;
    f.kind = sim::FaultKind::Duplicate;
    f.direction = sim::FaultDirection::FromDevice;
    f.atByte = 22 + 1;   // the counters' read (echo, 19 bytes, check byte), the prefix's echo
    line.setFault(f);
    EXPECT_EQ(sales.AddCash(1), countersMoveAtOnce() ? kOk : kOutcomeUnknown) << "not 10";
    ASSERT_TRUE(line.faults()->fired());
    EXPECT_EQ(sent("09"), 1);
    EXPECT_TRUE(logSays("more came than the answer: the answer is spoilt")) << log.current;
}

// A barcode scanned while the register answers comes after the answer: it is
// no part of it, the answer stands and the message reaches the poll.
TEST_P(Outcome, ABarcodeAfterTheAnswerLeavesItWholeAndIsPolledLater) {
    tape.setTax(3, 5.0);
    model.setLogListener([this](const std::string& line) {
        if (line.rfind("execute 0C", 0) == 0) sys.clock().scheduleIn(5, [this] { model.sendBarcode("4601234567893"); });
    });
    EXPECT_EQ(sales.SetTaxCheck(3), kOk);
    model.setLogListener(nullptr);
    EXPECT_TRUE(logSays("sent by the register itself after the answer: kept for the poll")) << log.current;
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
    EXPECT_EQ(link.PollUnsolicited(), "");
}

// ---- a lost acknowledgement of a sale ----

TEST_P(Outcome, ASaleWhoseAcknowledgementIsLostIsRegisteredOnce) {
    ASSERT_EQ(sales.SetPrice(4, "x"), kOk);
    forget();
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    EXPECT_EQ(sales.SetDepartment(1), kOk);
    EXPECT_EQ(sent("07"), 1) << "not sent again";
    settle();
    EXPECT_EQ(recordsInMemory(), 1) << "not registered twice";
}

TEST_P(Outcome, ASaleThatDidNotRunIsSentAgainOnce) {
    ASSERT_EQ(sales.SetPrice(4, "x"), kOk);
    forget();
    model.faults().inject(Zelvar15Fault::WrongExecuteAck, 1);   // refused on the way, not carried out
    EXPECT_EQ(sales.SetDepartment(1), kOk);
    EXPECT_EQ(sent("07"), 2);
    EXPECT_EQ(records(), 1);
    ASSERT_EQ(model.executes().size(), 1u);
    EXPECT_EQ(model.executes()[0].code, 0x07);
}

TEST_P(Outcome, ALongReceiptIsVerifiedToItsEnd) {
    for (int i = 0; i < 30; ++i) oneSale(1 + i);
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    EXPECT_EQ(sales.SaleAnnulate(0), kOk);
    settle();
    EXPECT_EQ(recordsInMemory(), zeroClearsTheReceipt() ? 0 : 29);
    if (zeroClearsTheReceipt()) oneSale();
    forget();
    model.faults().inject(Zelvar15Fault::SpoiltExecuteAck, 1);
    EXPECT_EQ(sales.CloseCheck(), kOk);
    settle();
    EXPECT_EQ(recordsInMemory(), 0);
    EXPECT_EQ(sent("0E"), 1);
}

// ---- cancelling sale 0: either effect, named ----

TEST_P(Outcome, CancellingSaleZeroAcceptsEitherEffectAndNamesIt) {
    oneSale(1);
    oneSale(2);
    const std::vector<Bytes> before = recordBytes();
    log.current.clear();
    EXPECT_EQ(sales.SaleAnnulate(0), kOk);
    EXPECT_EQ(sent("12"), 1);
    EXPECT_EQ(wire().front(), "R1 0200 x24") << "the records before";
    settle();
    if (zeroClearsTheReceipt()) {
        EXPECT_EQ(recordsInMemory(), 0);
        EXPECT_TRUE(logSays("receipt records 2 -> 0, the whole receipt went: it ran")) << log.current;
    } else {
        EXPECT_EQ(recordBytes(), std::vector<Bytes>{before[0]});
        EXPECT_TRUE(logSays("receipt records 2 -> 1, the last sale (sale 2) went: it ran")) << log.current;
    }
    // And the same when its answer is lost.
    startAfresh();
    oneSale(1);
    oneSale(2);
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    EXPECT_EQ(sales.SaleAnnulate(0), kOk);
    EXPECT_EQ(sent("12"), 1);
    settle();
    EXPECT_EQ(recordsInMemory(), zeroClearsTheReceipt() ? 0 : 1);
}

TEST_P(Outcome, CancellingASaleByNumberNamesTheOneThatWent) {
    for (int i = 1; i <= 3; ++i) oneSale(i);
    log.current.clear();
    EXPECT_EQ(sales.SaleAnnulate(1), kOk);
    settle();
    EXPECT_TRUE(logSays(numbersFromTheLast() ? "receipt records 3 -> 2, the last sale (sale 3) went: it ran"
                                             : "receipt records 3 -> 2, sale 1 went: it ran"))
        << log.current;
}

// ---- the garbled sale is cancelled by its own number ----

TEST_P(Outcome, AGarbledSaleIsCancelledByItsNumberAndTheEarlierSalesStay) {
    oneSale(1.5);
    oneSale(2.25);
    const std::vector<Bytes> earlier = recordBytes();
    ASSERT_EQ(sales.SetPrice(9.89, "Baton"), kOk);
    settle();
    forget();
    log.current.clear();
    // "07 00 00 00 00 00 07 0E" with a 00 twice: the register takes
    // department 1 instead of 8.
    sim::LineFault f;
    f.kind = sim::FaultKind::Duplicate;
    f.direction = sim::FaultDirection::ToDevice;
    f.atByte = kDepartmentBlockAfterSale + 1;
    line.setFault(f);
    const int result = sales.SetDepartment(8);
    ASSERT_TRUE(line.faults()->fired());
    EXPECT_EQ(sent("12"), 1);
    EXPECT_TRUE(hasLine(wire(), "X 12 | 00 00 00 00 00 03")) << "sale 3, the garbled one, never 0";
    settle();
    if (!numbersFromTheLast()) {
        EXPECT_EQ(result, kSaleCancelled);
        EXPECT_EQ(recordBytes(), earlier) << "both earlier sales kept";
        EXPECT_TRUE(logSays("the last sale (sale 3) went: it ran")) << log.current;
        return;
    }
    // Where sale 1 is the last, number 3 names the first: the one sale the
    // component may remove is not what went, and it says so.
    EXPECT_EQ(result, kOutcomeUnknown);
    EXPECT_TRUE(logSays("sale 1 went: not what it makes, outcome unknown")) << log.current;
    EXPECT_EQ(recordsInMemory(), 2);
}

// ---- the name block's sum ----

TEST_P(Outcome, ANameWithAChangedByteIsSentAgainWhereTheRegisterSaysSo) {
    // "Хлеб": a bit of its third letter flipped on the way.
    sim::LineFault f;
    f.kind = sim::FaultKind::Flip;
    f.direction = sim::FaultDirection::ToDevice;
    f.atByte = 48 + 8 + 2;   // the checks' reads, the prefix, the price block
    f.flipMask = 0x04;
    line.setFault(f);
    EXPECT_EQ(sales.SetPrice(12.34, u8("Хлеб")), kOk);
    ASSERT_TRUE(line.faults()->fired());
    const bool unchecked = readings().nameSum == Zelvar15Readings::NameSum::Unchecked;
    // Where the register never looks at the sum, nothing shows the changed
    // name: the one reading on which a name is not protected.
    EXPECT_EQ(sent("02"), unchecked ? 1 : 2);
    ASSERT_FALSE(model.executes().empty());
    EXPECT_EQ(hexText(model.executes().back().text),
              unchecked ? "95 AB A1 A1 20 20 20 20 20 20 20 20 20 20 20 20"
                        : "95 AB A5 A1 20 20 20 20 20 20 20 20 20 20 20 20");
}

// ---- what memory does not show ----

TEST_P(Outcome, CommandsWhoseEffectMemoryDoesNotShowAreNotSentAgain) {
    oneSale();
    const struct {
        const char* name;
        std::function<int(SalesCommands&)> call;
        const char* code;
    } cases[] = {
        {"SubResult", [](SalesCommands& s) { return s.SubResult(); }, "08"},
        {"SetSignCheck", [](SalesCommands& s) { return s.SetSignCheck(0, 1); }, "0F"},
        {"SetTaxCheck", [](SalesCommands& s) { return s.SetTaxCheck(3); }, "0C"},
    };
    tape.setTax(3, 5.0);
    for (const auto& c : cases) {
        forget();
        model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
        EXPECT_EQ(c.call(sales), kOutcomeUnknown) << c.name;
        EXPECT_EQ(sent(c.code), 1) << c.name;
    }
}

TEST_P(Outcome, AQuantityWhoseAcknowledgementIsLostGoesAgainButItsRefusalIsUnknown) {
    sales.SetRunningAmount(1);
    model.faults().inject(Zelvar15Fault::WrongExecuteAck, 1);   // not carried out
    EXPECT_EQ(sales.SetQuantity(2), kOk);
    EXPECT_EQ(sent("05"), 2);
    model.executor().clearReceipt();
    forget();
    sales.SetRunningAmount(1);
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);    // carried out: the second one is refused
    EXPECT_EQ(sales.SetQuantity(2), kOutcomeUnknown) << "not 6: the quantity may be the first block's";
    EXPECT_EQ(sent("05"), 2);
    model.executor().clearReceipt();
    forget();
    sales.SetRunningAmount(1);
    model.faults().inject(Zelvar15Fault::LostExecuteAck);
    EXPECT_EQ(sales.SetQuantity(2), kOutcomeUnknown) << "no echo at all, but a block left";
    EXPECT_EQ(sent("05"), 5);
}

TEST_P(Outcome, RequestsWhoseSecondRunChangesNothingKeepTheirRetries) {
    mem().set(Zelvar15Space::Settings, 0x0013, 2);
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    EXPECT_EQ(sales.ResetMode(), kOk);
    EXPECT_EQ(sent("01"), 2) << "a reset may run twice";
    EXPECT_EQ(mem().get(Zelvar15Space::Settings, 0x0013), 0);
    forget();
    model.faults().inject(Zelvar15Fault::LostExecuteAck);
    EXPECT_EQ(sales.ResetMode(), kOutcomeUnknown) << "five blocks left, none echoed: -1 would say none ran";
    EXPECT_EQ(sent("01"), 5);
}

}  // namespace
