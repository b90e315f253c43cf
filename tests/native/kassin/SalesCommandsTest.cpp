// The receipt operations: their checks in order, the register reads they
// make, the exact execute blocks, the result and status bytes, and the
// running amount.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "KassinTestSupport.h"
#include "kassin/commands/TapeRecords.h"

using namespace kassin;
using namespace ktest;
using sim::Zelvar15Fault;
using sim::Zelvar15Space;

namespace {

// The two reads the shift check makes when it ends without asking the register for its date. The
// expiredShift cases expect the same two reads with DATE after them, so a list starting with
// kNoShift also shows that the shift rule let the command go on.
const Strings kNoShift{"R1 0015 x2", "R5 0000 x5"};
// The reads follow the order of the checks, so a refusal shows up as a shorter list: integer
// digits stop after 0014, a full fiscal memory after 0015, and a full tape half only after all
// three. 0015 thus appears twice in a successful SetPrice, once here and once in kNoShift.
const Strings kPriceReads{"R1 0014 x1", "R1 0015 x2", "R1 01FC x2"};
// The receipt-changing commands read what they change before and after: the
// records of the receipt around the count they expect, or the money counters.
const Strings kReceiptRead{"R1 0200 x24"};
// Nineteen bytes from 0134 end at 0146, so the block takes in the four-byte cash-in counter at
// 0143 that the cash test checks.
const Strings kCountersRead{"R1 0134 x19"};
// After a clean 0 only the record that shows the effect: the one a
// department adds (at the count before), the first one for a close.
Strings recordRead(int k) {
    // A record takes six bytes, so k = 0 gives "R1 0200 x6" and k = 1 gives "R1 0206 x6". The four
    // upper-case digits must match the log's own format, since the lists are compared as text.
    char buf[32];
    std::snprintf(buf, sizeof buf, "R1 %04X x6", 0x0200 + 6 * k);
    return {buf};
}

// One read before and one after is the pattern of an effect seen at the first look. expectWatched
// covers the other pattern, where the second read repeats.
Strings around(const Strings& read, const Strings& execute) { return seq({read, execute, read}); }

// A refusal is believed once the memory has shown no effect for as long as
// a register takes to show one: after `head` (up to the block), the same
// read comes again and again for kEffectWaitMs.
void expectWatched(const Strings& wire, const Strings& head, const Strings& read, const std::string& what = "") {
    // The iterator sums below would run past the end if the log were shorter than the head. A
    // failed ASSERT leaves only this helper, so the calling test goes on to its next lines.
    ASSERT_GT(wire.size(), head.size()) << what;
    EXPECT_EQ(Strings(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(head.size())), head) << what;
    std::size_t reads = 0;
    // Steps over the log one whole read at a time, which also catches a second execute block among
    // the reads. The min clamps the last slice, so a partly logged read compares unequal instead
    // of reaching past the end.
    for (std::size_t i = head.size(); i < wire.size(); i += read.size(), ++reads)
        EXPECT_EQ(Strings(wire.begin() + static_cast<std::ptrdiff_t>(i),
                          wire.begin() + static_cast<std::ptrdiff_t>(std::min(wire.size(), i + read.size()))),
                  read)
            << what;
    // The strict comparison asks for at least one look more than there are poll periods in the
    // wait, so a watch that stopped early fails here although each of its reads was right.
    EXPECT_GT(reads, static_cast<std::size_t>(kEffectWaitMs / kEffectPollMs)) << what << ": looked at for a second";
}

// The case tables hold functions taking Sales&, and each test passes *this to them. They can use
// the fixture's members because a struct keeps them public.
struct Sales : RegisterFixture {
    // One object serves all the cases of a test, so the running amount and the carried receipt
    // count survive from case to case unless the test sets or forgets them.
    SalesCommands& sales = reg.sales;

    // The nibble is one more than the integer digits allowed: 3 lets 99.99 through and refuses
    // 100, and 2 already refuses 10. The low nibble is written as 0.
    void capacity(std::uint8_t highNibble) { mem().set(Zelvar15Space::Settings, 0x0014, static_cast<std::uint8_t>(highNibble << 4)); }
    // These two bytes are read by both the shift check and the fiscal memory check, so changing
    // them touches the input of both.
    void tapeNumber(int n) { mem().setNumber(Zelvar15Space::Settings, 0x0015, 2, static_cast<std::uint32_t>(n)); }
    void writePosition(int p) { mem().setTapeWritePosition(static_cast<std::uint16_t>(p)); }
    void expiredShift() {
        // The clock is put two days and an hour after the opening, far enough past 24 hours that
        // the cases do not depend on the exact boundary.
        tape.openShift(sim::ShortDateTime{10, 5, 24, 9, 0, 0});
        clockAt(12, 5, 24, 10, 0);
    }
    // Builds the log line of a name block: the text filled with blanks to 16 bytes, then the sum
    // over those 16. The log shows the 17 bytes as one "T" entry although they leave in two
    // frames.
    std::string textBlock(const std::string& deviceBytesHex) {
        Bytes b = hexBytes(deviceBytesHex);
        b.resize(16, ' ');
        b.push_back(sum8(b, 16));
        return "T " + hexText(b);
    }
    // Lets the wire settle and forgets it, between cases of one test.
    void nextCase() {
        // Time moves first, so that bytes still due within these 50 ms arrive and are purged with
        // the rest. Memory, running amount and the simulator's receipt are left as they are; tests
        // that need them fresh reset them on their own.
        sys.clock().advanceBy(50);
        link.PurgePort();
        model.faults().clear();
        forget();
    }
};

// ---- SetPrice ----

TEST_F(Sales, SetPriceSendsThePriceInThousandthsThenTheNameBlock) {
    EXPECT_EQ(sales.SetPrice(12.34, u8("Хлеб")), 0);
    // 12.34 becomes 12340 thousandths, written as twelve decimal digits, two to a byte: 00 00 00
    // 01 23 40. The name goes out in the register's own one-byte code, four letters as four bytes.
    EXPECT_EQ(wire(), seq({kNoShift, kPriceReads, {"X 02 | 00 00 00 01 23 40", textBlock("95 AB A5 A1")}}));
    const std::vector<Bytes> frames = line.framesToDevice();
    // The exchange ends in three frames, so the execute block is third from the end: code, six
    // data bytes and the sum over those seven. The 16 name bytes and their sum follow as frames of
    // their own.
    const Bytes& block = frames[frames.size() - 3];
    EXPECT_EQ(hexText(block), "02 00 00 00 01 23 40 " + hexText(Bytes{sum8(block, 7)}));
    EXPECT_EQ(frames[frames.size() - 2].size(), 16u) << "the name's bytes, then their sum alone";
    EXPECT_EQ(frames.back().size(), 1u);
    ASSERT_EQ(model.executes().size(), 1u);
    EXPECT_EQ(model.executes()[0].reply, Bytes{0x00});
    EXPECT_DOUBLE_EQ(sales.RunningAmount(), 12.34);
}

TEST_F(Sales, SetPriceCutsTheNameTo16AndBlanksWhatTheRegisterCannotShow) {
    // The cut counts characters, not UTF-8 bytes, in which each of these Cyrillic letters takes
    // two. The sixteenth character is the closing quote, so the last 20 of the expected bytes is a
    // replaced character and not padding.
    EXPECT_EQ(sales.SetPrice(1, u8("Ёлка ёжик «Нева» и ещё")), 0);
    const std::string expected = "85 AB AA A0 20 A5 A6 A8 AA 20 20 8D A5 A2 A0 20";   // Ё ё -> Е е, « » -> spaces
    EXPECT_EQ(wire().back(), "T " + expected + " " + hexText(Bytes{sum8(hexBytes(expected), 16)}));
    // An empty name still sends its block, filled with 16 blanks.
    EXPECT_EQ(sales.SetPrice(1, ""), 0);
    EXPECT_EQ(wire().back(), textBlock(""));
}

TEST_F(Sales, SetPriceChecksInOrder) {
    // Several cases break two rules at once, and the code they expect tells which check comes
    // first: decimals and range, then the shift, the integer digits, the fiscal memory and last
    // the tape. An empty wire list means the price was refused without asking the register
    // anything.
    const struct {
        const char* what;
        std::function<void(Sales&)> setup;
        double price;
        int code;
        Strings wire;
    } cases[] = {
        {"too many decimals", nullptr, 12.345, kWrongPrice, {}},
        {"zero", nullptr, 0, kWrongPrice, {}},
        {"below 0.01", nullptr, 0.005, kWrongPrice, {}},
        {"negative", nullptr, -5, kWrongPrice, {}},
        {"above 335544.31", nullptr, 335544.32, kWrongPrice, {}},
        {"not a number", nullptr, NAN, kWrongPrice, {}},
        {"decimals before the shift", [](Sales& s) { s.expiredShift(); }, 1.234, kWrongPrice, {}},
        {"shift older than 24 hours", [](Sales& s) { s.expiredShift(); }, 12.34, kShiftOver24Hours,
         {"R1 0015 x2", "R5 0000 x5", "DATE"}},
        {"shift before digits", [](Sales& s) { s.expiredShift(); s.capacity(1); }, 12.34, kShiftOver24Hours,
         {"R1 0015 x2", "R5 0000 x5", "DATE"}},
        {"integer digits", [](Sales& s) { s.capacity(2); }, 12.34, kPriceDigitsExceeded, seq({kNoShift, {"R1 0014 x1"}})},
        {"digits before the fiscal memory", [](Sales& s) { s.capacity(2); s.tapeNumber(2011); }, 10, kPriceDigitsExceeded,
         seq({kNoShift, {"R1 0014 x1"}})},
        {"fiscal memory full", [](Sales& s) { s.tapeNumber(2011); }, 12.34, kFiscalMemoryFull,
         seq({kNoShift, {"R1 0014 x1", "R1 0015 x2"}})},
        {"fiscal memory before the tape", [](Sales& s) { s.tapeNumber(2013); s.writePosition(0x3C80); }, 1, kFiscalMemoryFull,
         seq({kNoShift, {"R1 0014 x1", "R1 0015 x2"}})},
        {"tape half A full", [](Sales& s) { s.writePosition(0x3C80); }, 12.34, kTapeBufferFull, seq({kNoShift, kPriceReads})},
        {"tape half B full", [](Sales& s) { s.writePosition(0x7900); }, 12.34, kTapeBufferFull, seq({kNoShift, kPriceReads})},
    };
    for (const auto& c : cases) {
        nextCase();
        // The reset comes before the setup, so that a full tape or a small capacity from the case
        // before cannot decide this one. The forget() after the setup leaves only SetPrice's own
        // traffic to compare.
        mem().reset();
        if (c.setup) c.setup(*this);
        forget();
        EXPECT_EQ(sales.SetPrice(c.price, "x"), c.code) << c.what;
        EXPECT_EQ(wire(), c.wire) << c.what;
        // NaN is unequal to itself, so comparing it with EXPECT_EQ would fail even if it had been
        // stored.
        if (!std::isnan(c.price)) {
            EXPECT_EQ(sales.RunningAmount(), c.price) << c.what << ": set before any check";
        }
    }
}

TEST_F(Sales, SetPriceAcceptsTheLimits) {
    // 335544.31 has six integer digits, which takes a nibble of 7.
    capacity(7);
    // 0.1 + 0.2 is slightly more than 0.3 in binary, so the check for too many decimals has to
    // tolerate the rounding noise of a double while still refusing 12.345.
    for (double price : {0.01, 335544.31, 999.9, 0.1 + 0.2}) {
        nextCase();
        EXPECT_EQ(sales.SetPrice(price, "x"), 0) << price;
    }
    tapeNumber(2009);
    // 3C7A lies six bytes, the length of one record, below 3C80, the position the ordered checks
    // treat as full.
    writePosition(0x3C7A);
    EXPECT_EQ(sales.SetPrice(1, "x"), 0);
    // The price counts the digits of its integer part without rounding up: 99.99 has two.
    // SetQuantity differs here, since 99.5 counts as 100 there.
    capacity(3);
    EXPECT_EQ(sales.SetPrice(99.99, "x"), 0) << "two digits with a capacity of 2";
    EXPECT_EQ(sales.SetPrice(100, "x"), kPriceDigitsExceeded);
}

TEST_F(Sales, SetPriceRepeatsTheExchangeWhileTheRegisterRefusesIt) {
    // Execute and name block form one unit: a refusal repeats both, while the reads of the checks
    // are made once, before the first try.
    const Strings exchange{"X 02 | 00 00 00 00 10 00", textBlock("78")};
    // Five exchanges are the limit. Four refusals still end in success on the fifth, and a
    // register that keeps refusing gets its own code 3 passed on after the fifth.
    const struct {
        int refusals;
        int code;
        int exchanges;
    } cases[] = {{0, 0, 1}, {1, 0, 2}, {4, 0, 5}, {sim::kFaultAlways, 3, 5}};
    for (const auto& c : cases) {
        nextCase();
        model.faults().forceResult(3, c.refusals == 0 ? 0 : c.refusals);
        const std::uint64_t start = now();
        EXPECT_EQ(sales.SetPrice(1, "x"), c.code) << c.refusals;
        EXPECT_EQ(wire(), seq({kNoShift, kPriceReads, times(c.exchanges, exchange)})) << c.refusals;
        EXPECT_GE(now() - start, 100u * c.exchanges) << "100 ms after every result";
    }
}

TEST_F(Sales, SetPriceWithAFailedExecute) {
    model.faults().inject(Zelvar15Fault::Silent);
    // The checks' reads already fail: the shift rule counts that as "not expired", the capacity read ends it.
    EXPECT_EQ(sales.SetPrice(1, "x"), -1);
    nextCase();
    // Without a count the fault hits each execute. The expected list has no name block, because
    // the name is sent only after the execute was echoed correctly.
    model.faults().inject(Zelvar15Fault::WrongExecuteAck);
    EXPECT_EQ(sales.SetPrice(1, "x"), kOutcomeUnknown) << "five blocks left without a right echo: any may hold the price";
    EXPECT_EQ(wire(), seq({kNoShift, kPriceReads, times(5, {"X 02 | 00 00 00 00 10 00"})}));
    nextCase();
    // The first cycle is refused with 3, the second cycle's execute fails: the last result stays.
    model.faults().forceResult(3, 1);
    // The fault cannot be set beforehand, as it would spoil the first cycle too. The listener
    // waits for the first logged "execute 02" and arms it then, so the first cycle ends in its
    // refusal and the later ones fail at the execute.
    model.setLogListener([this](const std::string& l) {
        if (l.rfind("execute 02", 0) == 0) model.faults().inject(Zelvar15Fault::WrongExecuteAck);
    });
    EXPECT_EQ(sales.SetPrice(1, "x"), 3);
    // The listener holds this test's this pointer, so it is taken off before the test ends.
    model.setLogListener(nullptr);
}

// ---- SetPricePLU ----

TEST_F(Sales, SetPricePluTakesThePriceFromTheRecordAndSendsTheNumberTwice) {
    // The prices of the lower numbers lie four bytes apart from 7900: PLU 10 is at 7900 + 4 x 9 =
    // 7924, and PLU 4096 at 7900 + 4 x 4095 = B8FC. The number itself is sent as decimal digits,
    // 10 as the byte 10.
    tape.setPlu(10, "x", "", 12.5, 3);
    EXPECT_EQ(sales.SetPricePLU(10), 0);
    EXPECT_EQ(wire(), seq({kNoShift, {"R5 7924 x4", "X 03 | 00 00 00 00 00 10", "X 03 | 00 00 00 00 00 10"}}));
    EXPECT_DOUBLE_EQ(sales.RunningAmount(), 12.5);
    // 4097 is the first number kept in the extension module, so 07FB is read before the record,
    // which then comes from another space (R3).
    tape.setPlu(4097, "x", "", 7.25, 1);
    nextCase();
    EXPECT_EQ(sales.SetPricePLU(4097), 0);
    EXPECT_EQ(wire(), seq({kNoShift, {"R1 07FB x1", "R3 02B0 x4", "X 03 | 00 00 00 00 40 97", "X 03 | 00 00 00 00 40 97"}}));
    EXPECT_DOUBLE_EQ(sales.RunningAmount(), 7.25);
}

TEST_F(Sales, SetPricePluChecksInOrder) {
    // The order is number, shift, extension module, and the price in the record. The first three
    // leave the running amount alone. An empty record changes it, because its price of 0 is stored
    // before it is judged.
    const struct {
        const char* what;
        std::function<void(Sales&)> setup;
        int plu;
        int code;
        Strings wire;
        double running;   // RunningAmount after; NAN: unchanged (42)
    } cases[] = {
        {"number 0", nullptr, 0, kWrongPluNumber, {}, NAN},
        {"number 5701", nullptr, 5701, kWrongPluNumber, {}, NAN},
        {"expired shift", [](Sales& s) { s.expiredShift(); }, 5701, kWrongPluNumber, {}, NAN},
        {"expired shift", [](Sales& s) { s.expiredShift(); s.tape.setPlu(1, "", "", 1); }, 1, kShiftOver24Hours,
         {"R1 0015 x2", "R5 0000 x5", "DATE"}, NAN},
        {"no extension module", [](Sales& s) { s.mem().set(Zelvar15Space::Settings, 0x07FB, 0x10); }, 4097, kNoExtensionModule,
         seq({kNoShift, {"R1 07FB x1"}}), NAN},
        {"no module, PLU 4096 still fine", [](Sales& s) {
             // The same byte makes PLU 4097 fail with kNoExtensionModule. For 4096 the byte is not
             // even read, as the missing 07FB in the expected list shows.
             s.mem().set(Zelvar15Space::Settings, 0x07FB, 0x10);
             s.tape.setPlu(4096, "", "", 2);
         }, 4096, 0, seq({kNoShift, {"R5 B8FC x4", "X 03 | 00 00 00 00 40 96", "X 03 | 00 00 00 00 40 96"}}), 2},
        {"empty record", nullptr, 5, kWrongPrice, seq({kNoShift, {"R5 7910 x4"}}), 0},
    };
    for (const auto& c : cases) {
        nextCase();
        mem().reset();
        if (c.setup) c.setup(*this);
        // 42 is a mark that none of the records hold, so an untouched running amount can be told
        // from one that was overwritten. It is set after the setup, just before the call.
        sales.SetRunningAmount(42);
        forget();
        EXPECT_EQ(sales.SetPricePLU(c.plu), c.code) << c.what;
        EXPECT_EQ(wire(), c.wire) << c.what;
        EXPECT_DOUBLE_EQ(sales.RunningAmount(), std::isnan(c.running) ? 42 : c.running) << c.what;
    }
}

// ---- SetQuantity ----

TEST_F(Sales, SetQuantityMultipliesTheRunningAmountAndSendsThousandths) {
    ASSERT_EQ(sales.SetPrice(10.05, "x"), 0);
    forget();
    EXPECT_EQ(sales.SetQuantity(1.5), 0);
    // 10.05 x 1.5 is 15.075, rounded to hundredths as 15.08. The quantity goes out in thousandths,
    // 1.5 as 1500.
    EXPECT_DOUBLE_EQ(sales.RunningAmount(), 15.08);
    EXPECT_EQ(wire(), (Strings{"R1 0014 x1", "X 05 | 00 00 00 00 15 00"}));
    EXPECT_EQ(model.executes().back().reply, Bytes{0x00});
}

TEST_F(Sales, SetQuantityChecksInOrder) {
    // The quantity is judged before anything changes. The product is then stored before it is
    // judged, so 300000 x 2 leaves 600000 behind along with kProductError, and a refusal for too
    // many digits leaves the product as well.
    const struct {
        const char* what;
        double running;
        int capacity;
        double quantity;
        int code;
        double runningAfter;
        Strings wire;
    } cases[] = {
        {"below 0.001", 10, 7, 0.0005, kWrongQuantity, 10, {}},
        {"above 999999.999", 10, 7, 1000000, kWrongQuantity, 10, {}},
        {"four decimals", 10, 7, 1.0005, kWrongQuantity, 10, {}},
        {"not a number", 10, 7, NAN, kWrongQuantity, 10, {}},
        {"product too big", 300000, 7, 2, kProductError, 600000, {}},
        {"product too small", 0, 7, 1, kProductError, 0, {}},
        {"quantity digits", 10, 2, 99.5, kQuantityDigitsExceeded, 995, {"R1 0014 x1"}},   // 99.5 rounds to 100: 3 digits
        {"half rounds to even", 10, 2, 2.5, 0, 25, {"R1 0014 x1", "X 05 | 00 00 00 00 25 00"}},
        {"three decimals", 10, 7, 0.001, 0, 0.01, {"R1 0014 x1", "X 05 | 00 00 00 00 00 01"}},
    };
    for (const auto& c : cases) {
        nextCase();
        mem().reset();
        capacity(static_cast<std::uint8_t>(c.capacity));
        // The forced 0 keeps the simulator's own view of the receipt out of these cases, since the
        // running amount is set directly and no price was sent.
        model.faults().forceResult(0);
        sales.SetRunningAmount(c.running);
        forget();
        EXPECT_EQ(sales.SetQuantity(c.quantity), c.code) << c.what;
        EXPECT_DOUBLE_EQ(sales.RunningAmount(), c.runningAfter) << c.what;
        EXPECT_EQ(wire(), c.wire) << c.what;
    }
}

TEST_F(Sales, SetQuantityPassesTheRegistersResultOn) {
    sales.SetRunningAmount(5);
    model.faults().forceResult(6);
    EXPECT_EQ(sales.SetQuantity(2), 6);
}

// ---- SetDepartment ----

TEST_F(Sales, SetDepartmentRegistersTheSaleAndReadsTheStatusByte) {
    ASSERT_EQ(sales.SetPrice(12.34, u8("Хлеб")), 0);
    forget();
    EXPECT_EQ(sales.SetDepartment(2), 0);
    // Departments count from 1 for the caller and from 0 in the block, so 2 goes out as 01. This
    // first sale takes the wide read before the block and only the record at 0200 after it.
    EXPECT_EQ(wire(), seq({{"R1 0010 x1"}, kReceiptRead, {"X 07 | 00 00 00 00 00 01"}, recordRead(0)}));
    EXPECT_EQ(model.executes().back().reply, (Bytes{0x00, 0x00}));
    // The register booked it into the receipt in progress.
    TapeRecord record;
    // The six bytes are decoded with TapeRecord, so this checks the simulator's booking against
    // the layout the commands themselves rely on.
    const auto bytes = settings(0x0200, 6);
    std::copy(bytes.begin(), bytes.end(), record.r.begin());
    EXPECT_FALSE(record.pluSale());
    EXPECT_DOUBLE_EQ(record.amount(), 12.34);
    EXPECT_EQ(record.department(), 2);
    EXPECT_TRUE(record.receiptStart());
}

TEST_F(Sales, SetDepartmentChecksAndCodes) {
    const struct {
        const char* what;
        int department;
        // Bit d - 1 opens department d: FB has bit 2 clear and closes department 3, while 80 opens
        // only department 8 and 01 only department 1.
        std::uint8_t openMask;
        std::function<void(Sales&)> setup;
        int code;
        Strings wire;
    } cases[] = {
        {"department 9", 9, 0xFF, nullptr, kWrongDepartment, {}},
        {"department 0", 0, 0xFF, nullptr, kWrongDepartment, {}},
        {"closed department", 3, 0xFB, nullptr, kDepartmentClosed, {"R1 0010 x1"}},
        {"the register refuses", 3, 0xFF, [](Sales& s) { s.model.faults().forceResult(9); }, 9,
         seq({{"R1 0010 x1"}, kReceiptRead, {"X 07 | 00 00 00 00 00 02"}})},
        {"negative result", 8, 0x80, [](Sales& s) { s.model.faults().forceResult(0); s.model.faults().forceStatus(1); },
         kNegativeResult, seq({{"R1 0010 x1"}, kReceiptRead, {"X 07 | 00 00 00 00 00 07"}})},
        {"another status byte: the record decides", 1, 0x01,
         [](Sales& s) { s.sales.SetPrice(1, "x"); s.model.faults().forceStatus(7); }, 0,
         seq({{"R1 0010 x1"}, kReceiptRead, {"X 07 | 00 00 00 00 00 00"}})},
    };
    for (const auto& c : cases) {
        nextCase();
        mem().set(Zelvar15Space::Settings, 0x0010, c.openMask);
        if (c.setup) c.setup(*this);
        forget();
        EXPECT_EQ(sales.SetDepartment(c.department), c.code) << c.what;
        // A refusal must be watched for the full wait. A 0 with an unexpected status is not a
        // clean answer, so it costs the wide read after the block instead of the single record,
        // and the record found there turns it into success.
        if (c.code == 9 || c.code == kNegativeResult) expectWatched(wire(), c.wire, kReceiptRead, c.what);   // refused
        else if (c.code == 0) EXPECT_EQ(wire(), seq({c.wire, kReceiptRead})) << c.what;
        else EXPECT_EQ(wire(), c.wire) << c.what;
    }
}

TEST_F(Sales, SetDepartmentWithoutAnAnswerIsDecidedByTheRecordAndNeverSentAgain) {
    mem().set(Zelvar15Space::Settings, 0x0010, 0xFF);
    // The fault takes away one answer only. With no price set the receipt stays empty, so the
    // watch runs to its end and the result remains unknown; sending again could book a sale twice.
    model.faults().inject(Zelvar15Fault::NoResult, 1);   // acknowledged, then nothing
    EXPECT_EQ(sales.SetDepartment(1), kOutcomeUnknown)
        << "no price: nothing registered, but the block reached the register and may still show its effect";
    expectWatched(wire(), seq({{"R1 0010 x1"}, kReceiptRead, {"X 07 | 00 00 00 00 00 00"}}), kReceiptRead);
    EXPECT_EQ(model.executes().size(), 1u) << "sent once";
    nextCase();
    ASSERT_EQ(sales.SetPrice(1, "x"), 0);
    model.faults().inject(Zelvar15Fault::NoResult, 1);
    forget();
    // The same lost answer now has a price behind it. The record appears at the first look, so one
    // read after the block is enough to report success.
    EXPECT_EQ(sales.SetDepartment(1), 0) << "registered although its answer was lost";
    EXPECT_EQ(model.executor().receiptRecords(), 1);
    EXPECT_EQ(wire(), seq({{"R1 0010 x1"}, around(kReceiptRead, {"X 07 | 00 00 00 00 00 00"})}));
}

// What the checks of a clean receipt read: the count once before its first
// sale, then only the record each sale adds, and the first record after the
// close; the next receipt reads its count again.
TEST_F(Sales, ACleanReceiptReadsOnlyTheRecordEachStepShows) {
    tape.setTax(2, 10.0);
    // forget() stands between price and department, so the returned log holds the department's
    // traffic alone.
    const auto sale = [this](double price, int department) {
        EXPECT_EQ(sales.SetPrice(price, "x"), kOk);
        forget();
        EXPECT_EQ(sales.SetDepartment(department), kOk);
        return wire();
    };
    const auto department = [](int d) { return "X 07 | 00 00 00 00 00 0" + std::to_string(d - 1); };
    EXPECT_EQ(sale(1, 1), seq({{"R1 0010 x1"}, kReceiptRead, {department(1)}, recordRead(0)}));
    // The second sale needs no count read: the first one proved that one record exists, so the new
    // one is expected at 0206.
    EXPECT_EQ(sale(2, 2), seq({{"R1 0010 x1", department(2)}, recordRead(1)}));
    ASSERT_EQ(sales.SetPrice(3, "x"), kOk);
    ASSERT_EQ(sales.SetQuantity(1.5), kOk);
    ASSERT_EQ(sales.SetTaxSale(2), kOk);
    forget();
    EXPECT_EQ(sales.SetDepartment(3), kOk);
    EXPECT_EQ(wire(), seq({{"R1 0010 x1", department(3)}, recordRead(2)})) << "the sale's own steps keep the count";
    forget();
    // 20 covers the receipt: 1 + 2 + 4.95, the last being 3 x 1.5 with 10 percent added. The close
    // then looks at the record at 0200, whose change shows that the receipt is gone.
    EXPECT_EQ(sales.CloseCheckDelivery(20), kOk);
    EXPECT_EQ(wire(), seq({{"X 0D | 00 00 00 02 00 00"}, recordRead(0)}));
    EXPECT_EQ(model.executor().receiptRecords(), 0);
    EXPECT_EQ(sale(4, 4), seq({{"R1 0010 x1"}, kReceiptRead, {department(4)}, recordRead(0)})) << "a new receipt";
    // The bytes of a department after the first: the open departments (8 out,
    // 3 in), the prefix and the block (16 out, 2 in), result and status (2
    // in), the record (8 out, 8 in).
    sale(5, 5);
    // The parts add up to 8 + 16 + 8 out and 3 + 2 + 2 + 8 in. This is the second sale of its
    // receipt, so a repeated count read would show here as extra bytes.
    EXPECT_EQ(line.bytesToDevice().size(), 32u);
    EXPECT_EQ(line.bytesFromDevice().size(), 15u);
}

// The count is carried only through a sale's own steps done: after anything
// else the next department reads it again.
TEST_F(Sales, TheCountIsReadAgainAfterAnythingButASaleStepDone) {
    tape.setTax(2, 10.0);
    tape.setPlu(10, "x", "", 2.5, 1);
    // Each case puts one call between the price and the department of a second sale. Steps of the
    // sale itself keep the count if they end well; a refused one drops it, and a good price sent
    // afterwards does not bring it back.
    const struct {
        const char* what;
        std::function<void(Sales&)> between;   // after the price of the second sale
        bool readAgain;
    } cases[] = {
        {"nothing", nullptr, false},
        {"a quantity", [](Sales& s) { s.sales.SetQuantity(2); }, false},
        {"a sale tax", [](Sales& s) { s.sales.SetTaxSale(2); }, false},
        {"a PLU price", [](Sales& s) { s.sales.SetPricePLU(10); }, false},
        {"a price refused", [](Sales& s) { s.sales.SetPrice(0, "x"); s.sales.SetPrice(1, "x"); }, true},
        {"a quantity refused by the register", [](Sales& s) {
             s.model.faults().forceResult(6, 1);
             s.sales.SetQuantity(2);
         }, true},
        {"a subtotal", [](Sales& s) { s.sales.SubResult(); }, true},
        {"a receipt mark", [](Sales& s) { s.sales.SetSignCheck(0, 0); }, true},
        {"a receipt tax", [](Sales& s) { s.sales.SetTaxCheck(2); }, true},
        {"a mode password", [](Sales& s) { s.sales.SendModePassword(1); }, true},
        {"a mode reset", [](Sales& s) { s.sales.ResetMode(); }, true},
        {"cash in", [](Sales& s) { s.sales.AddCash(1); }, true},
        {"a department out of range", [](Sales& s) { s.sales.SetDepartment(9); }, true},
        {"a cancel out of range", [](Sales& s) { s.sales.SaleAnnulate(17); }, true},
        {"a close refused for its cash", [](Sales& s) { s.sales.CloseCheckDelivery(0); }, true},
        {"a told component", [](Sales& s) { s.sales.ForgetReceiptCount(); }, true},
    };
    for (const auto& c : cases) {
        nextCase();
        // Three things could carry over from the case before: the simulator's receipt, the memory
        // and the count held by the commands. Tax and PLU are programmed again because the memory
        // reset clears them.
        model.executor().clearReceipt();
        mem().reset();
        tape.setTax(2, 10.0);
        tape.setPlu(10, "x", "", 2.5, 1);
        sales.ForgetReceiptCount();
        ASSERT_EQ(sales.SetPrice(1, "x"), kOk) << c.what;
        ASSERT_EQ(sales.SetDepartment(1), kOk) << c.what;
        ASSERT_EQ(sales.SetPrice(2, "x"), kOk) << c.what;
        if (c.between) c.between(*this);
        // Drops what is left of a case's fault, so that the department below meets a register that
        // answers normally.
        model.faults().clear();
        forget();
        EXPECT_EQ(sales.SetDepartment(2), kOk) << c.what;
        // The record read is at 0206 in all cases, since one sale is already booked. Only the wide
        // read before the block depends on whether the count was kept.
        EXPECT_EQ(wire(), seq({{"R1 0010 x1"}, c.readAgain ? kReceiptRead : Strings{}, {"X 07 | 00 00 00 00 00 01"},
                               recordRead(1)}))
            << c.what;
    }
    // A department that did not end done leaves no count either.
    nextCase();
    ASSERT_EQ(sales.SetPrice(1, "x"), kOk);
    model.faults().forceResult(9, 1);
    ASSERT_EQ(sales.SetDepartment(1), 9);
    forget();
    EXPECT_EQ(sales.SetDepartment(1), kOk);
    // Entry 0 is the read of the open departments, so the count read, if there is one, stands at
    // index 1.
    EXPECT_EQ(wire().at(1), kReceiptRead[0]) << "after a refusal";
}

// ---- receipt kind, subtotal, closing ----

TEST_F(Sales, SetSignCheckChoosesTheExecuteCode) {
    // A return uses 0B with the credit mark in its last byte, and a credit sale without return
    // uses 0F. Any nonzero argument counts as set, as 5 and -1 show, and with neither mark nothing
    // is sent.
    const struct {
        int isReturn, isCredit;
        Strings wire;
    } cases[] = {
        {1, 0, {"X 0B | 00 00 00 00 00 00"}},
        {1, 1, {"X 0B | 00 00 00 00 00 01"}},
        {0, 1, {"X 0F | 00 00 00 00 00 00"}},
        {5, -1, {"X 0B | 00 00 00 00 00 01"}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        nextCase();
        // 19 is an arbitrary code that must come back unchanged, which shows that the register's
        // result is passed on.
        model.faults().forceResult(c.wire.empty() ? 0 : 19);
        EXPECT_EQ(sales.SetSignCheck(c.isReturn, c.isCredit), c.wire.empty() ? 0 : 19) << c.isReturn << c.isCredit;
        EXPECT_EQ(wire(), c.wire);
    }
}

TEST_F(Sales, CloseCheckPassesTheResultOn) {
    EXPECT_EQ(sales.CloseCheck(), 13) << "the simulator: nothing registered";
    expectWatched(wire(), seq({kReceiptRead, {"X 0E | 00 00 00 00 00 00"}}), kReceiptRead);
    ASSERT_EQ(sales.SetPrice(2, "x"), 0);
    ASSERT_EQ(sales.SetDepartment(1), 0);
    EXPECT_EQ(sales.CloseCheck(), 0);
}

TEST_F(Sales, SubResultWaitsForAStatusByteOnlyAfterSuccess) {
    EXPECT_EQ(sales.SubResult(), 13);
    // A subtotal changes no record, so unlike the close it is neither preceded by a receipt read
    // nor watched after a refusal.
    EXPECT_EQ(wire(), Strings{"X 08 | 00 00 00 00 00 00"});
    ASSERT_EQ(sales.SetPrice(2, "x"), 0);
    ASSERT_EQ(sales.SetDepartment(1), 0);
    std::uint64_t start = now();
    EXPECT_EQ(sales.SubResult(), 0);
    EXPECT_GE(now() - start, 100u) << "the status byte came, then 100 ms";
    EXPECT_LT(now() - start, 200u);
    nextCase();
    model.faults().forceResult(0);   // a result without a status byte
    start = now();
    EXPECT_EQ(sales.SubResult(), 0);
    // 100 polls of at least 113 ms make 11.3 seconds. The missing status byte costs this time but
    // does not turn the 0 into an error.
    EXPECT_GE(now() - start, 100u * (10 + 103)) << "all 100 polls";
}

// ---- taxes ----

TEST_F(Sales, SetTaxSaleAppliesTheRateToTheRunningAmount) {
    tape.setTax(3, -10.0);
    sales.SetRunningAmount(100);
    EXPECT_EQ(sales.SetTaxSale(3), 0);
    EXPECT_DOUBLE_EQ(sales.RunningAmount(), 90);
    // The rates lie two bytes apart from 0019, so tax 3 is at 0019 + 2 x 2 = 001D. The read at
    // 0011 before it tells whether the tax is programmed.
    EXPECT_EQ(wire(), (Strings{"R1 0011 x2", "R1 001D x2", "X 06 | 00 00 00 00 00 03"}));
    tape.setTax(12, 5.5);
    nextCase();
    sales.SetRunningAmount(10.05);
    EXPECT_EQ(sales.SetTaxSale(12), 0);
    EXPECT_DOUBLE_EQ(sales.RunningAmount(), 10.6);   // 10.60275 -> 10.60
    EXPECT_EQ(wire().back(), "X 06 | 00 00 00 00 00 12");
}

TEST_F(Sales, SetTaxSaleChecksInOrder) {
    tape.setTax(2, 10.0);
    // Tax 4 has a rate but is not marked as programmed, so it is refused after the first read and
    // its rate is never fetched.
    tape.setTax(4, 10.0, 0, false);
    tape.setTax(15, -100.0);
    // As with the quantity, the new amount is stored before it is judged: 335544.31 plus 10
    // percent leaves 369098.74, and minus 100 percent leaves 0, both with kTaxChargeError.
    const struct {
        int tax;
        double running;
        int code;
        double runningAfter;
        Strings wire;
    } cases[] = {
        {0, 100, kWrongTaxNumber, 100, {}},
        {16, 100, kWrongTaxNumber, 100, {}},
        {4, 100, kTaxNotSet, 100, {"R1 0011 x2"}},
        {2, 335544.31, kTaxChargeError, 369098.74, {"R1 0011 x2", "R1 001B x2"}},
        {15, 100, kTaxChargeError, 0, {"R1 0011 x2", "R1 0035 x2"}},
    };
    for (const auto& c : cases) {
        nextCase();
        sales.SetRunningAmount(c.running);
        EXPECT_EQ(sales.SetTaxSale(c.tax), c.code) << c.tax;
        EXPECT_DOUBLE_EQ(sales.RunningAmount(), c.runningAfter) << c.tax;
        EXPECT_EQ(wire(), c.wire) << c.tax;
    }
}

TEST_F(Sales, SetTaxCheckNeedsAProgrammedTaxAndWaitsASecond) {
    tape.setTax(7, 3.0);
    EXPECT_EQ(sales.SetTaxCheck(16), kWrongTaxNumber);
    EXPECT_EQ(sales.SetTaxCheck(6), kTaxNotSet);
    // The single read belongs to tax 6; tax 16 was refused without one. No rate is read even for
    // tax 7 below, because a receipt tax leaves the running amount out of it.
    EXPECT_EQ(wire(), Strings{"R1 0011 x2"});
    forget();
    const std::uint64_t start = now();
    EXPECT_EQ(sales.SetTaxCheck(7), 0);
    EXPECT_EQ(wire(), (Strings{"R1 0011 x2", "X 0C | 00 00 00 00 00 07"}));
    EXPECT_GE(now() - start, 1000u);
}

// ---- cash ----

TEST_F(Sales, CashAmountsAreRoundedForClosingAndTruncatedForCashInAndOut) {
    // 12.3456 is 12345.6 thousandths: the close rounds it to 12346, while cash in and cash out cut
    // it to 12345.
    EXPECT_EQ(sales.CloseCheckDelivery(12.3456), 13);
    expectWatched(wire(), seq({kReceiptRead, {"X 0D | 00 00 00 01 23 46"}}), kReceiptRead);
    forget();
    EXPECT_EQ(sales.AddCash(12.3456), 0);
    EXPECT_EQ(sales.RemoveCash(12.3456), 0);
    EXPECT_EQ(wire(), seq({kCountersRead, {"X 09 | 00 00 00 01 23 45"}, kCountersRead, {"X 0A | 00 00 00 01 23 45"}}))
        << "the counters before, for a lost answer; a clean 0 decides";
    // The counter holds hundredths, so the 12345 thousandths sent arrive as 1234.
    EXPECT_EQ(mem().number(Zelvar15Space::Settings, 0x0143, 4), 1234u) << "the simulator counts cash in";
}

TEST_F(Sales, CashAmountsOutsideTheRangeAreRefused) {
    for (double cash : {0.005, 0.0, -1.0, 10000000.0, static_cast<double>(NAN)}) {
        EXPECT_EQ(sales.CloseCheckDelivery(cash), kWrongCash) << cash;
        EXPECT_EQ(sales.AddCash(cash), kWrongCash) << cash;
        EXPECT_EQ(sales.RemoveCash(cash), kWrongCash) << cash;
    }
    EXPECT_TRUE(wire().empty());
    ASSERT_EQ(sales.SetPrice(1, "x"), 0);
    ASSERT_EQ(sales.SetDepartment(1), 0);
    forget();
    // The largest cash, 9999999.99, fills ten of the twelve digits as 9999999990 thousandths.
    EXPECT_EQ(sales.CloseCheckDelivery(9999999.99), 0);
    EXPECT_EQ(sales.AddCash(0.01), 0);
    EXPECT_EQ(wire(), seq({{"X 0D | 00 99 99 99 99 90"}, recordRead(0), kCountersRead, {"X 09 | 00 00 00 00 00 10"}}))
        << "the close takes the count the department confirmed";
}

// ---- numbers from outside ----

// Huge, non-finite and just-out-of-range values, as a table or a script may
// give them (99999999999999999999 is a valid N(20,0)): each field refuses
// them with its own code before anything is sent.
TEST_F(Sales, BadNumbersAreRefusedWithTheFieldsCodeBeforeAnythingIsSent) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // strtod gives the nearest double, which is 1e20. That is beyond any 64-bit integer, so the
    // range has to be checked before a value is converted to thousandths.
    const double n20 = std::strtod("99999999999999999999", nullptr);
    const std::vector<double> bad{1e20, n20, -1e20, inf, -inf, nan, -nan, 1e300, 0.0, -0.0};
    const struct {
        const char* field;
        std::function<int(SalesCommands&, double)> run;
        int code;
        std::vector<double> outside;   // just past each limit
    } fields[] = {
        {"price", [](SalesCommands& s, double v) { return s.SetPrice(v, "x"); }, kWrongPrice,
         {335544.32, std::nextafter(kMaxAmount, inf), 0.009, std::nextafter(kMinPrice, 0.0)}},
        {"quantity", [](SalesCommands& s, double v) { return s.SetQuantity(v); }, kWrongQuantity,
         {1000000.0, std::nextafter(kMaxQuantity, inf), 0.0009, std::nextafter(kMinQuantity, 0.0)}},
        {"cash when closing", [](SalesCommands& s, double v) { return s.CloseCheckDelivery(v); }, kWrongCash,
         {10000000.0, std::nextafter(kMaxCash, inf), 0.009, std::nextafter(kMinPrice, 0.0)}},
        {"cash in", [](SalesCommands& s, double v) { return s.AddCash(v); }, kWrongCash,
         {10000000.0, std::nextafter(kMaxCash, inf), 0.009}},
        {"cash out", [](SalesCommands& s, double v) { return s.RemoveCash(v); }, kWrongCash,
         {10000000.0, std::nextafter(kMaxCash, inf), 0.009}},
    };
    // nextafter gives the very next double past a limit, so a check that allowed a small tolerance
    // at its edge would let it through and fail here.
    for (const auto& f : fields) {
        std::vector<double> values = bad;
        values.insert(values.end(), f.outside.begin(), f.outside.end());
        for (double v : values) {
            nextCase();
            // A running amount of 1 keeps the product valid by itself, so a refused quantity is
            // refused for its own value.
            sales.SetRunningAmount(1);
            EXPECT_EQ(f.run(sales, v), f.code) << f.field << " " << v;
            EXPECT_TRUE(wire().empty()) << f.field << " " << v;
        }
    }
}

TEST_F(Sales, NumbersJustInsideEachLimitAreSent) {
    // 999999.999 rounds to 1000000 when its digits are counted. That makes seven digits and needs
    // a nibble of 8.
    capacity(8);
    EXPECT_EQ(sales.AddCash(kMaxCash), 0);   // before a price opens the receipt
    EXPECT_EQ(wire(), seq({kCountersRead, {"X 09 | 00 99 99 99 99 90"}}));
    nextCase();
    EXPECT_EQ(sales.SetPrice(kMaxAmount, "x"), 0);
    EXPECT_EQ(wire().back(), textBlock("78"));
    nextCase();
    // 0.01 x 999999.999 rounds to 10000, well inside the amount limit, so the largest quantity is
    // not stopped by its product.
    sales.SetRunningAmount(0.01);
    EXPECT_EQ(sales.SetQuantity(kMaxQuantity), 0);
    EXPECT_EQ(wire().back(), "X 05 | 00 09 99 99 99 99");
    nextCase();
    sales.SetRunningAmount(kMinPrice);
    EXPECT_EQ(sales.SetQuantity(kMinQuantity), kProductError) << "0.01 x 0.001 rounds to nothing";
}

// ---- cancelling a sale ----

TEST_F(Sales, SaleAnnulateSendsTheNumberAndWaitsForTheStatus) {
    EXPECT_EQ(sales.SaleAnnulate(17), kWrongSaleNumber);
    EXPECT_EQ(sales.SaleAnnulate(-1), kWrongSaleNumber);
    EXPECT_TRUE(wire().empty());
    EXPECT_EQ(sales.SaleAnnulate(0), 13) << "the simulator: nothing registered";
    expectWatched(wire(), seq({kReceiptRead, {"X 12 | 00 00 00 00 00 00"}}), kReceiptRead);
    ASSERT_EQ(sales.SetPrice(1, "x"), 0);
    ASSERT_EQ(sales.SetDepartment(1), 0);
    ASSERT_EQ(sales.SetPrice(2, "y"), 0);
    ASSERT_EQ(sales.SetDepartment(1), 0);
    forget();
    // 16 is the highest number the command accepts, so the refusal comes from the register, whose
    // receipt holds only two sales. 17 never got that far.
    EXPECT_EQ(sales.SaleAnnulate(16), 4);
    expectWatched(wire(), seq({kReceiptRead, {"X 12 | 00 00 00 00 00 16"}}), kReceiptRead);
    EXPECT_EQ(sales.SaleAnnulate(0), 0) << "the last sale";
    EXPECT_EQ(model.executor().receiptRecords(), 1);
    nextCase();
    // The answer is lost but the simulator still cancels. The vanished record decides, as the
    // added one does for a department.
    model.faults().inject(Zelvar15Fault::NoResult, 1);
    EXPECT_EQ(sales.SaleAnnulate(1), kOk) << "no status byte, but the sale is gone from the receipt";
    EXPECT_EQ(model.executor().receiptRecords(), 0);
}

TEST_F(Sales, SaleAnnulateWaitsForTheSecondByteAfterAZeroStatus) {
    ASSERT_EQ(sales.SetPrice(1, "x"), 0);
    ASSERT_EQ(sales.SetDepartment(1), 0);
    forget();
    model.faults().forceResult(0);   // the status 0 alone, no second byte, and nothing cancelled
    const std::uint64_t start = now();
    EXPECT_EQ(sales.SaleAnnulate(1), kOutcomeUnknown) << "a clean 0, but the sale is still there";
    // The wait for the second byte runs through the same 11.3 seconds as in SubResult, and only
    // then is the receipt judged.
    EXPECT_GE(now() - start, 100u * (10 + 103)) << "the second wait ran out; its outcome does not matter";
    EXPECT_EQ(model.executes().size(), 1u) << "not sent again";
}

// ---- modes ----

TEST_F(Sales, ReadModeGivesTheModeByteOnePlusAndZeroAbove4) {
    const struct {
        std::uint8_t byte;
        int mode;
    } cases[] = {{0, 1}, {1, 2}, {3, 4}, {4, 0}, {0xFF, 0}};
    for (const auto& c : cases) {
        mem().set(Zelvar15Space::Settings, 0x0013, c.byte);
        // A start value that no case expects shows that ReadMode writes its result each time,
        // including the 0 for bytes it does not know.
        int mode = -5;
        EXPECT_EQ(sales.ReadMode(mode), 0);
        EXPECT_EQ(mode, c.mode) << int(c.byte);
    }
}

TEST_F(Sales, SendModePasswordNeedsPasswordRAndSendsTwelveDigits) {
    mem().set(Zelvar15Space::Settings, 0x07FC, 0x01);
    EXPECT_EQ(sales.SendModePassword(3), kPasswordRNotEntered);
    EXPECT_EQ(wire(), Strings{"R1 07FC x1"});
    // Only bit 0 says that password R is missing: 01 refuses, while FE, with all the other bits
    // set, lets the command go on.
    mem().set(Zelvar15Space::Settings, 0x07FC, 0xFE);
    nextCase();
    const std::uint64_t start = now();
    EXPECT_EQ(sales.SendModePassword(3), 0);
    EXPECT_EQ(wire(), (Strings{"R1 07FC x1", "X 00 | 00 00 00 00 00 03"}));
    EXPECT_GE(now() - start, 1000u);
    EXPECT_EQ(mem().get(Zelvar15Space::Settings, 0x0013), 3) << "the simulator's mode 4";
    nextCase();
    EXPECT_EQ(sales.SendModePassword(-1), 12) << "no password entered: sent as it packs";
    EXPECT_EQ(wire().back(), "X 00 | 00 00 00 00 00 FF");
    nextCase();
    EXPECT_EQ(sales.SendModePassword(123456789), 12);
    EXPECT_EQ(wire().back(), "X 00 | 00 01 23 45 67 89");
}

TEST_F(Sales, ResetModeWaits200Milliseconds) {
    // Starts from a mode other than 0, so that the 0 read at the end is the work of the reset.
    mem().set(Zelvar15Space::Settings, 0x0013, 2);
    const std::uint64_t start = now();
    EXPECT_EQ(sales.ResetMode(), 0);
    EXPECT_EQ(wire(), Strings{"X 01 | 00 00 00 00 00 00"});
    EXPECT_GE(now() - start, 200u);
    EXPECT_EQ(mem().get(Zelvar15Space::Settings, 0x0013), 0);
}

// ---- the link gives up ----

TEST_F(Sales, EveryOperationAnswersMinusOneWhenTheRegisterIsSilent) {
    tape.setTax(1, 5.0);
    // The arguments pass the checks made before anything is sent, so the expected code can only
    // come from the link. SetQuantity needs a running amount of 1 for this, or its product could
    // be refused first.
    const struct {
        const char* name;
        std::function<int(SalesCommands&)> call;
    } cases[] = {
        {"ReadMode", [](SalesCommands& s) { int m = 0; return s.ReadMode(m); }},
        {"SendModePassword", [](SalesCommands& s) { return s.SendModePassword(1); }},
        {"ResetMode", [](SalesCommands& s) { return s.ResetMode(); }},
        {"SetPrice", [](SalesCommands& s) { return s.SetPrice(1, "x"); }},
        {"SetPricePLU", [](SalesCommands& s) { return s.SetPricePLU(1); }},
        {"SetQuantity", [](SalesCommands& s) { s.SetRunningAmount(1); return s.SetQuantity(1); }},
        {"SetDepartment", [](SalesCommands& s) { return s.SetDepartment(1); }},
        {"CloseCheck", [](SalesCommands& s) { return s.CloseCheck(); }},
        {"SetSignCheck", [](SalesCommands& s) { return s.SetSignCheck(1, 0); }},
        {"SubResult", [](SalesCommands& s) { return s.SubResult(); }},
        {"SetTaxSale", [](SalesCommands& s) { return s.SetTaxSale(1); }},
        {"SetTaxCheck", [](SalesCommands& s) { return s.SetTaxCheck(1); }},
        {"CloseCheckDelivery", [](SalesCommands& s) { return s.CloseCheckDelivery(1); }},
        {"AddCash", [](SalesCommands& s) { return s.AddCash(1); }},
        {"RemoveCash", [](SalesCommands& s) { return s.RemoveCash(1); }},
        {"SaleAnnulate", [](SalesCommands& s) { return s.SaleAnnulate(1); }},
    };
    // The fault is set once without a count and holds for the whole table. nextCase() would clear
    // it and is therefore not called between the cases.
    model.faults().inject(Zelvar15Fault::Silent);
    for (const auto& c : cases) EXPECT_EQ(c.call(sales), kNoLink) << c.name;
    EXPECT_TRUE(alerts.shown.empty()) << "silence shows no box";
}

}  // namespace
