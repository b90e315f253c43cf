// The control-tape walks in blocks against the record-by-record walks they
// replace: over a table of tapes (among them the benchmark's: a shop's mix
// of PLU sales and every PLU distinct) the same cash and the same ReadSale
// outputs, call for call; the same results and message boxes when a block
// read fails; a sale registered at the tape's end between two ReadSale
// calls is not missed.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>

#include "KassinTestSupport.h"
#include "RecordByRecordWalk.h"
#include "kassin/commands/CashTotal.h"
#include "kassin/commands/ControlTapeReader.h"
#include "tools/bench/zelvar15/BenchTapes.h"

using namespace kassin;
using namespace ktest;
using sim::SaleEntry;
using sim::Zelvar15Space;

namespace {

// Between the line and the register: spoils the register's answers to the
// reads that start at one address of one memory space, a number of times:
// a byte in the middle of the answer flipped, or no answer at all.
class SpoiledReads : public sim::DeviceModel, public sim::DeviceLink {
public:
    // FlipMiddleByte still delivers an answer of the right length, with one wrong byte; Silent
    // swallows it, so the host has to run into its timeout.
    enum class How { FlipMiddleByte, Silent };

    explicit SpoiledReads(sim::DeviceModel& inner) : inner_(inner) {}

    // Arms the spoiler and replaces an earlier setting. A negative number of times spoils without
    // limit, 0 switches it off; the count that spoiled() gives goes on from before.
    void spoil(std::uint8_t readCommand, std::uint16_t address, How how, int times) {
        command_ = readCommand;
        address_ = address;
        how_ = how;
        times_ = times;
    }
    int spoiled() const { return spoiled_; }

    // ---- DeviceModel: the register behind ----
    void onAttach(sim::DeviceLink& link) override {
        outer_ = &link;
        // The register gets this object as its link, so what it sends passes through send() below
        // before it reaches the line.
        inner_.onAttach(*this);
    }
    void onReceive(const std::uint8_t* data, std::size_t n, sim::DeviceLink& link) override {
        outer_ = &link;
        // Matches a well-formed request: 8 bytes, the last the complement of the sum of the first
        // seven, the command in byte 3 and the start address in bytes 4 and 5, high byte first.
        // Byte 6 is not compared, so a block read and a one-record read from the same address are
        // both caught. The length is tested first, which keeps data[7] in range.
        spoilAnswer_ = times_ != 0 && n == 8 && static_cast<std::uint8_t>(~sum8(Bytes(data, data + 7), 7)) == data[7] &&
                       data[3] == command_ && (data[4] << 8 | data[5]) == address_;
        // The mark stands just while the register handles this request. An answer it sends within
        // the call is spoiled, even one sent with a delay; something it sends later from a
        // scheduled action is not.
        inner_.onReceive(data, n, *this);
        spoilAnswer_ = false;
    }
    void onLineSettings(const platform::LineSettings& settings, sim::DeviceLink&) override {
        inner_.onLineSettings(settings, *this);
    }
    void onHostOpen(sim::DeviceLink&) override { inner_.onHostOpen(*this); }
    void onHostClose(sim::DeviceLink&) override { inner_.onHostClose(*this); }

    // ---- DeviceLink: the line in front ----
    using sim::DeviceLink::send;
    void send(const std::uint8_t* data, std::size_t n, std::uint32_t delayMs) override {
        if (!spoilAnswer_) return outer_->send(data, n, delayMs);
        // Taken back at once, so one request costs one spoiled send even if the register sends
        // more than once for it.
        spoilAnswer_ = false;
        // A negative count stays as it is and so goes on for good; a positive one runs down to 0,
        // after which answers pass unchanged.
        if (times_ > 0) --times_;
        ++spoiled_;
        if (how_ == How::Silent) return;
        Bytes answer(data, data + n);
        // XOR with a value other than zero changes the byte whatever it was, so the spoiled answer
        // always differs from the true one.
        answer[n / 2] ^= 0x5A;
        outer_->send(answer.data(), n, delayMs);
    }
    ActionId schedule(std::uint32_t delayMs, Action action) override { return outer_->schedule(delayMs, std::move(action)); }
    bool cancel(ActionId id) override { return outer_->cancel(id); }
    std::uint64_t now() const override { return outer_->now(); }
    platform::LineSettings lineSettings() const override { return outer_->lineSettings(); }
    bool hostOpen() const override { return outer_->hostOpen(); }

private:
    sim::DeviceModel& inner_;
    sim::DeviceLink* outer_ = nullptr;
    std::uint8_t command_ = 0;
    std::uint16_t address_ = 0;
    How how_ = How::FlipMiddleByte;
    int times_ = 0;   // < 0: always
    int spoiled_ = 0;
    bool spoilAnswer_ = false;
};

// One simulated register on COM1 with the link to it.
struct Register {
    sim::VirtualSystem sys{1000};
    sim::Zelvar15Model model;
    SpoiledReads spoiler{model};
    // The line is attached to the spoiler and not to the model. The spoiler passes everything
    // through until spoil() arms it, so tests without failures see the plain register.
    sim::SimulatedLine& line = sys.ports().attach(kPort, spoiler);
    RecordingLinkAlerts alerts;
    Zelvar15Register reg{sys, alerts};
    RegisterLink& link = reg.link;
    sim::Zelvar15Tape tape{model.memory()};

    Register() { EXPECT_EQ(link.OpenLink(kPort, 0), 0); }
    // Empties the line's log, from which wire() and reads() count, and the model's, so that later
    // checks see just the requests sent from here on.
    void forget() {
        line.clearLog();
        model.clearLog();
    }
    Strings wire() const { return requests(line); }
    // Counts the logged requests that begin with the prefix. "R5 7" takes in reads of space 5 at
    // any address from 0x7000 to 0x7FFF, whatever their length, while "R5 0080 x252" pins down one
    // read.
    int reads(const char* prefix) const {
        int n = 0;
        for (const std::string& r : wire()) n += r.rfind(prefix, 0) == 0;
        return n;
    }
};

// ---- tapes ----

SaleEntry freeSale(std::uint32_t hundredths, int department = 1) {
    SaleEntry e;
    e.amountHundredths = hundredths;
    e.department = department;
    return e;
}

// A return of a PLU sale is a negative quantity; free sales use isReturn instead.
SaleEntry pluSale(int plu, double quantity, int tax = 0) {
    SaleEntry e;
    e.plu = true;
    e.pluNumber = plu;
    e.quantity = quantity;
    e.tax = tax;
    return e;
}

// With the signs + - - + the counters alone give 1000 - 100 - 50 + 20 = 870.00, the 870.0 and
// 87000 that tests below add to the sales.
void counters(sim::Zelvar15Tape& tape) {
    tape.setCounter(1, 1000.00);
    tape.setCounter(2, 100.00);
    tape.setCounter(3, 50.00);
    tape.setCounter(4, 20.00);
}

// The PLUs 1, 4096, 4097 and 5700 stand at both ends of the base and the extension range, where a
// wrong range test or address would show. The shift opens ten minutes before the year ends, so
// that later start times fall on another day, month and year.
void shift(sim::Zelvar15Tape& tape) {
    counters(tape);
    tape.setTapeNumber(17, true);
    tape.openShift(sim::ShortDateTime{31, 12, 23, 23, 50, 0});
    tape.setTax(2, 10.0, 1);
    tape.setTax(3, -5.0, 0);
    tape.setTax(15, 18.0, 2);
    tape.setPlu(10, u8("Молоко"), "460123456789", 54.9, 3, 1);
    tape.setPlu(1, "First", "", 0.01, 1, 0);
    tape.setPlu(4096, "Last base", "4600000000001", 335544.31, 8, 1);
    tape.setPlu(4097, "Ext first", "", 7.5, 2, 0);
    tape.setPlu(5700, "Ext last", "123", 1.99, 5, 1);
}

// Sales on the tape (or in the receipt in progress): free sales of 1.00 ... n.00, a receipt of 5 each.
void sales(sim::Zelvar15Tape& tape, int n, bool receipt = false) {
    for (int k = 0; k < n; ++k) {
        SaleEntry e = freeSale(static_cast<std::uint32_t>(100 * (k + 1)), 1 + k % 8);
        if (k % 5 == 0) e.startMinutes = (9 * 60 + k) % 1440;
        receipt ? tape.addReceiptSale(e) : tape.addTapeSale(e);
    }
}

// The start times run 23:55, 0:05 and, in the receipt in progress, 10:09, in a shift opened at
// 23:50 on 31 December: the pass crosses midnight and the turn of the year. Records between them
// carry no time of their own.
void fewRecords(sim::Zelvar15Tape& tape) {
    shift(tape);
    SaleEntry e1 = freeSale(1234, 2);
    e1.startMinutes = 23 * 60 + 55;
    tape.addTapeSale(e1);
    SaleEntry e2 = pluSale(10, 1.5, 2);
    e2.recordClass = 3;
    tape.addTapeSale(e2);
    SaleEntry e3 = freeSale(500);
    e3.isReturn = true;
    e3.tax = 3;
    e3.startMinutes = 5;
    tape.addTapeSale(e3);
    SaleEntry e4 = pluSale(4097, 2);
    e4.credit = true;
    tape.addTapeSale(e4);
    SaleEntry e5 = freeSale(100, 4);
    e5.credit = true;
    e5.startMinutes = 10 * 60 + 9;
    tape.addReceiptSale(e5);
}

// Sixty tape records, so the PLUs repeat within a block and across the boundary at 42. Rounds 0,
// 3, 6 and 9 use fractions (0.125, 0.5, 0.875, 1.25), rounds 4 and 9 turn the quantity negative,
// and rounds 1, 5 and 9 add tax 2.
void pluPrices(sim::Zelvar15Tape& tape) {
    shift(tape);
    const int plus[] = {10, 1, 4096, 4097, 5700};
    for (int round = 0; round < 12; ++round)
        for (int plu : plus) {
            SaleEntry e = pluSale(plu, round % 3 == 0 ? 0.125 * (round + 1) : round + 1, round % 4 == 1 ? 2 : 0);
            if (round % 5 == 4) e.quantity = -e.quantity;
            tape.addTapeSale(e);
        }
    tape.addReceiptSale(pluSale(4096, 3));
    tape.addReceiptSale(pluSale(5700, -1, 15));
}

// Each property follows k with a period of its own, so that they meet in many combinations over
// 100 records. For k = 24: a free sale of 99 + 37 * 24 = 987 hundredths, both credit (24 % 7 = 3)
// and return (24 % 6 = 0), no tax, class 1, start at 312 minutes, or 5:12.
void creditReturnsTaxes(sim::Zelvar15Tape& tape) {
    shift(tape);
    for (int k = 0; k < 100; ++k) {
        SaleEntry e = k % 2 ? pluSale(k % 4 ? 10 : 4097, 1 + k % 3) : freeSale(static_cast<std::uint32_t>(99 + 37 * k));
        e.credit = k % 7 == 3;
        e.isReturn = !e.plu && k % 6 == 0;
        if (e.plu && k % 9 == 1) e.quantity = -e.quantity;
        e.tax = (k % 5 == 0) ? 0 : (k % 5 == 1 ? 2 : (k % 5 == 2 ? 3 : (k % 5 == 3 ? 15 : 0)));
        e.recordClass = 1 + k % 4;
        if (k % 4 == 0) e.startMinutes = (k * 13) % 1440;
        tape.addTapeSale(e);
    }
    SaleEntry credit = freeSale(777);
    credit.credit = true;
    tape.addReceiptSale(credit);
    SaleEntry ret = pluSale(10, -2, 3);
    tape.addReceiptSale(ret);
}

void fullTape(sim::Zelvar15Tape& tape) {
    counters(tape);
    tape.fillFullTape(3);
}

// Old records of an earlier shift behind the all-zero record: neither walk goes past it.
void staleRecordsBehindTheEnd(sim::Zelvar15Tape& tape, sim::Zelvar15Memory& memory) {
    shift(tape);
    sales(tape, 70);
    // Records are 6 bytes each and begin 0x80 into the active half, so this is the address of
    // record 50. Zeroing it leaves records 51 to 69 intact behind the end mark, as bait for a
    // block read that takes them in.
    const auto end = static_cast<std::uint16_t>(memory.activeHalf() + 0x80 + 6 * 50);   // records 0 ... 49 stay
    memory.write(Zelvar15Space::Tape, end, Bytes(6, 0));
    // The write position goes back with the end mark, so the tape's state agrees with the records
    // that still count.
    memory.setTapeWritePosition(end);
}

// One of the benchmark's full tapes, with the counters.
void benchTape(sim::Zelvar15Tape& tape, const std::string& name) {
    counters(tape);
    bench::BenchTape bench;
    ASSERT_TRUE(bench::MakeBenchTape(name, bench));
    std::string error;
    ASSERT_TRUE(tape.loadScript(bench.script, error)) << error;
    ASSERT_EQ(tape.tapeRecords(), 2560);
}

// A case is a loader and not a finished tape, because the tests fill a reference register and a
// fresh one for each block size with the same content.
struct TapeCase {
    const char* name;
    std::function<void(sim::Zelvar15Tape&, sim::Zelvar15Memory&)> load;
};

// Built at the first call and shared by the tests after it; the loaders hold no state, so the
// order of the tests does not matter.
const std::vector<TapeCase>& tapeCases() {
    static const std::vector<TapeCase> cases = {
        {"no shift open", [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) { counters(t); }},
        {"an empty shift", [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) { shift(t); }},
        {"a few records", [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) { fewRecords(t); }},
        {"a full tape", [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) { fullTape(t); }},
        {"a full tape and a receipt in progress",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) {
             fullTape(t);
             // Set after fullTape, so that this price of 3.30 stands for PLU 10 whatever the fill
             // gave it.
             t.setPlu(10, "Ten", "", 3.3, 1, 0);
             sales(t, 2, true);
             t.addReceiptSale(pluSale(10, 2, 0));
         }},
        {"one record in progress, none on the tape",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) {
             shift(t);
             sales(t, 1, true);
         }},
        {"a receipt in progress of 254 records",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) {
             // One short of the 255 records the area holds, so the all-zero record that ends the
             // walk is its last slot.
             shift(t);
             sales(t, 3);
             sales(t, 254, true);
         }},
        {"a full receipt in progress (255 records)",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) {
             // No slot is left for an all-zero record: the walk has to stop by the area's length.
             shift(t);
             sales(t, 3);
             sales(t, 255, true);
         }},
        {"a full receipt in progress of PLU sales and a full tape",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) {
             fullTape(t);
             t.setPlu(10, "Ten", "", 3.3, 1, 0);
             for (int k = 0; k < 255; ++k) t.addReceiptSale(pluSale(10, 1 + k % 3, k % 2 ? 2 : 0));
         }},
        {"PLU sales priced in tape and in extension memory",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) { pluPrices(t); }},
        {"credit sales, returns, taxes and discounts",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) { creditReturnsTaxes(t); }},
        {"the tape's all-zero record at a block boundary (42)",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) {
             // 42 records of 6 bytes fill a block of 252 bytes exactly, so the end mark is the
             // first record of the next block.
             shift(t);
             sales(t, 42);
         }},
        {"the tape's all-zero record at a block boundary (84) and 42 in progress",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) {
             shift(t);
             sales(t, 84);
             sales(t, 42, true);
         }},
        {"the tape's all-zero record one before a block boundary (41)",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) {
             // Here the end mark is the last record of the first block.
             shift(t);
             sales(t, 41);
         }},
        {"stale records behind the tape's all-zero record", staleRecordsBehindTheEnd},
        {"the benchmark's shop tape", [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) { benchTape(t, "shop"); }},
        {"the benchmark's shop tape and a receipt in progress of its PLUs",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) {
             benchTape(t, "shop");
             // PLU 1 comes up three times with others in between, so a PLU record that is kept has
             // to be found again and not just compared with the last one.
             for (int plu : {1, 400, 1, 57, 1}) t.addReceiptSale(pluSale(plu, 2));
         }},
        {"the benchmark's tape with every PLU distinct",
         [](sim::Zelvar15Tape& t, sim::Zelvar15Memory&) { benchTape(t, "distinct"); }},
    };
    return cases;
}

// Blocks of 5 move the boundaries to other records than blocks of 42 do. One record a read with
// the PLU records kept tests the keeping apart from the block reads, and the last entry does
// without both.
const TapeBlocks kBlockSizes[] = {TapeBlocks{}, TapeBlocks{5, true}, TapeBlocks{1, true}, TapeBlocks::RecordByRecord()};

std::string blocksName(const TapeBlocks& b) {
    return std::to_string(b.records) + " record(s) a read" + (b.keepPluRecords ? ", PLU records kept" : "");
}

// ---- ReadSale outputs ----

std::string describe(int code, const TapeSale& s) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "%d | tape %d check %d class %d sale %d [%s] plu %d sign %d credit %d [%s] [%s] price %.17g "
                  "quantity %.17g dept %d tax %d rate %.17g kind %d sum %.17g",
                  code, s.ControlTypeNumber, s.CheckNumber, s.RecordClass, s.SaleNumber, s.DateTimeString.c_str(),
                  s.PLUNumber, s.PLUSign, s.Credit, s.Name.c_str(), s.BarCode.c_str(), s.Price, s.Quantity,
                  s.Department, s.TaxNumber, s.Tax, s.TaxSign, s.Sum);
    return buf;
}

// ReadSale until the pass ends (SaleNumber 0), then once more (a new pass
// starts), then ResetReadSale and once more; every call's result and outputs.
template <class Reader>
Strings readPass(Reader& reader, Register& r, int failuresAllowed = 0) {
    Strings out;
    TapeSale sale;
    sale.Credit = 7;   // kept until a record sets it
    sale.TaxNumber = 9;
    // A bound for a reader that never reports the end; the longest tape with a full receipt needs
    // 2560 + 255 + 1 calls.
    for (int calls = 0; calls < 2 * 2560 + 600; ++calls) {
        const int code = reader.ReadSale(sale);
        out.push_back(describe(code, sale));
        // With 0 allowed, the first failure ends the loop; with 3, three failed calls are followed
        // by another try and the fourth ends it.
        if (code != 0 && --failuresAllowed < 0) break;
        // The code is tested too, because after a failed call a SaleNumber of 0 need not mean the
        // end of the pass.
        if (code == 0 && sale.SaleNumber == 0) break;
    }
    out.push_back(describe(reader.ReadSale(sale), sale));
    reader.ResetReadSale();
    out.push_back(describe(reader.ReadSale(sale), sale));
    out.push_back("boxes " + std::to_string(r.alerts.shown.size()));
    return out;
}

void expectSameLines(const Strings& got, const Strings& expected) {
    // The sizes come first, so that the loop below cannot index past the shorter list; it then
    // stops at the first call that differs.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "call " << i + 1;
}

// ---- the table ----

TEST(ControlTapeBlocks, GetSummGivesTheCashOfTheRecordByRecordWalk) {
    for (const TapeCase& c : tapeCases()) {
        SCOPED_TRACE(c.name);
        Register reference;
        c.load(reference.tape, reference.model.memory());
        double expected = -1;
        const int expectedCode = record_by_record::GetSumm(reference.link, expected);
        // The reference has to succeed, or the comparison would merely show that both walks fail
        // alike.
        ASSERT_EQ(expectedCode, 0);
        for (const TapeBlocks& blocks : kBlockSizes) {
            SCOPED_TRACE(blocksName(blocks));
            // A new register for each block size: no log, message box or link state carries over
            // from the size before.
            Register r;
            c.load(r.tape, r.model.memory());
            double cash = -1;
            EXPECT_EQ(GetSumm(r.link, cash, blocks), expectedCode);
            EXPECT_EQ(cash, expected) << "exactly, not just nearly";
            EXPECT_TRUE(r.alerts.shown.empty());
        }
    }
}

TEST(ControlTapeBlocks, ReadSaleDeliversWhatTheRecordByRecordWalkDelivers) {
    for (const TapeCase& c : tapeCases()) {
        SCOPED_TRACE(c.name);
        Register reference;
        c.load(reference.tape, reference.model.memory());
        record_by_record::ControlTapeReader old(reference.link);
        const Strings expected = readPass(old, reference);
        for (const TapeBlocks& blocks : kBlockSizes) {
            SCOPED_TRACE(blocksName(blocks));
            Register r;
            c.load(r.tape, r.model.memory());
            ControlTapeReader reader(r.link, blocks);
            // The last line holds the number of message boxes, so an extra box fails this
            // comparison as well.
            expectSameLines(readPass(reader, r), expected);
        }
    }
}

TEST(ControlTapeBlocks, OneRecordAReadIsTheOldWalkOnTheWire) {
    for (const TapeCase& c : tapeCases()) {
        SCOPED_TRACE(c.name);
        Register reference, r;
        c.load(reference.tape, reference.model.memory());
        c.load(r.tape, r.model.memory());
        double cash = 0;
        record_by_record::GetSumm(reference.link, cash);
        GetSumm(r.link, cash, TapeBlocks::RecordByRecord());
        // Compares the requests themselves, in order, which is stricter than equal results: a
        // surplus or repeated read fails here.
        EXPECT_EQ(r.wire(), reference.wire()) << "GetSumm";
        // Both logs are emptied, so that the second comparison covers ReadSale's requests alone.
        reference.forget();
        r.forget();
        record_by_record::ControlTapeReader old(reference.link);
        ControlTapeReader reader(r.link, TapeBlocks::RecordByRecord());
        readPass(old, reference);
        readPass(reader, r);
        EXPECT_EQ(r.wire(), reference.wire()) << "ReadSale";
    }
}

// The numbers come from the layout: 2560 records are 60 blocks of 42 and one of 40. The last block
// starts at 0x0080 + 2520 * 6 = 0x3B90 and takes 240 bytes, which ends it at 0x3C80.
TEST(ControlTapeBlocks, AFullTapeTakesSixtyOneTapeReadsAndOnePriceReadPerPlu) {
    Register r;
    counters(r.tape);
    const long long hundredths = r.tape.fillFullTape(3);
    double cash = 0;
    ASSERT_EQ(GetSumm(r.link, cash), 0);
    EXPECT_NEAR(cash, 870.0 + hundredths / 100.0, 1e-6) << "the cash the tape was written with";
    const Strings w = r.wire();
    EXPECT_EQ(r.reads("R5 7"), 60) << "PLUs 1 ... 60, each price read once in the call";
    int tapeBlocks = 0;
    int nextAddress = 0x0080;
    for (const std::string& request : w) {
        unsigned address = 0, count = 0;
        // Leaves the record blocks: prices lie from 0x7900 up, and a read at address 0 starts
        // before the records at 0x0080.
        if (std::sscanf(request.c_str(), "R5 %x x%u", &address, &count) != 2 || address >= 0x7900 || address == 0)
            continue;
        ++tapeBlocks;
        // Each block has to start where the one before ended; a gap would lose records and an
        // overlap would count them twice.
        EXPECT_EQ(address, static_cast<unsigned>(nextAddress)) << "blocks follow each other";
        EXPECT_EQ(count, address == 0x3B90 ? 240u : 252u) << request;
        nextAddress = static_cast<int>(address + count);
    }
    EXPECT_EQ(tapeBlocks, 61);
    EXPECT_EQ(nextAddress, 0x3C80) << "up to the half's end, not past it";
    EXPECT_EQ(r.reads("R1 0200"), 1) << "one block of the receipt in progress, ended by its record 0";

    r.forget();
    ASSERT_EQ(GetSumm(r.link, cash), 0);
    EXPECT_EQ(r.reads("R5 7"), 60) << "nothing is kept from one call to the next";
}

// A pass over each benchmark tape reads every PLU sold, price then name,
// once: as many reads as the record-by-record walk's PLU sales show
// distinct PLUs, and no record read twice.
TEST(ControlTapeBlocks, APassOverTheBenchmarksTapesReadsEachPluOnce) {
    for (const std::string& name : bench::BenchTapeNames()) {
        SCOPED_TRACE(name);
        Register reference, r;
        benchTape(reference.tape, name);
        benchTape(r.tape, name);
        record_by_record::ControlTapeReader old(reference.link);
        // The old walk supplies the expected set of PLUs, so the test does not depend on how the
        // benchmark tapes are made up.
        std::set<int> sold;
        int pluSales = 0;
        for (TapeSale sale; old.ReadSale(sale) == 0 && sale.SaleNumber != 0;) {
            if (sale.PLUNumber == 0) continue;
            sold.insert(sale.PLUNumber);
            ++pluSales;
        }
        EXPECT_EQ(pluSales, 853);
        // Loading and opening must not count; from here the log holds the new reader's requests
        // alone.
        r.forget();
        ControlTapeReader reader(r.link);
        Strings delivered = readPass(reader, r);
        EXPECT_EQ(delivered.size(), 2560u + 4)
            << "the records, the end, a new pass's first (a free sale), after a reset, the boxes";
        std::set<std::string> prices, names;
        for (const std::string& request : r.wire()) {
            unsigned space = 0, address = 0;
            if (std::sscanf(request.c_str(), "R%u %x", &space, &address) != 2) continue;
            // A price is a read of 4 bytes and a name one of 16. PLU 7, for instance, has its
            // price at 0x7900 + 4 * 6 = 0x7918 in space 5 and its name at 16 * 6 = 0x0060 in space
            // 7; space 3 serves both.
            const bool price = request.find(" x4") != std::string::npos && (space == 3 || address >= 0x7900);
            const bool pluName = request.find(" x16") != std::string::npos && (space == 3 || space == 7);
            if (price) {
                // The whole request text is the key, so a second read of the same PLU makes
                // insert() report false. The two calls after the pass do not disturb this, since
                // the tape's first record is a free sale and needs no PLU.
                EXPECT_TRUE(prices.insert(request).second) << request << " read twice in the pass";
            }
            if (pluName) {
                EXPECT_TRUE(names.insert(request).second) << request << " read twice in the pass";
            }
        }
        // Together with the check for repeats, equal sizes mean one price read for each PLU sold
        // and none for others read ahead.
        EXPECT_EQ(prices.size(), sold.size());
        EXPECT_EQ(names.size(), sold.size());
        if (name == "shop") {
            EXPECT_GT(sold.size(), 150u) << "a few hundred distinct PLUs";
            EXPECT_LT(sold.size(), 400u) << "some sold many times";
        } else {
            EXPECT_EQ(sold.size(), 853u);
        }
    }
}

// A full receipt area: both walks take its records and nothing after it.
// The bytes after the last record (0x07FA ... 0x07FF: the extension-module
// byte, the password flag, the program version; here 00 00 00 00 00 23)
// would read as a sale of 0.35. Which records the area holds comes from the
// reference's own reading of the layout.
TEST(ControlTapeBlocks, AFullReceiptAreaEndsBothWalksAtItsLastRecord) {
    ASSERT_EQ(record_by_record::kReceiptAreaRecords, 255);
    // 0x0200 + 6 * 255 = 0x07FA, the first byte after the area.
    const int lastRecordEnd = record_by_record::kReceiptAreaStart + 6 * record_by_record::kReceiptAreaRecords;
    Register r;
    shift(r.tape);
    r.tape.addTapeSale(freeSale(4242));
    sales(r.tape, record_by_record::kReceiptAreaRecords, true);
    // Without this the test could pass for the wrong reason: zero bytes after the area would end a
    // walk that reads too far.
    ASSERT_NE(r.model.memory().read(Zelvar15Space::Settings, static_cast<std::uint16_t>(lastRecordEnd), 6), Bytes(6, 0))
        << "the bytes after the area are no all-zero record";
    r.forget();

    double cash = 0;
    ASSERT_EQ(GetSumm(r.link, cash), 0);
    // In hundredths 87000 + 4242 + 3264000 = 3355242, so the cash is 33552.42; one record too many
    // would add 0.35.
    EXPECT_EQ(cash, (87000 + 4242 + 100 * 255 * 256 / 2) / 100.0) << "counters, 42.42, 1.00 + 2.00 + ... + 255.00";
    // 255 records are six blocks of 42 and three records more; 0x0200 + 252 * 6 = 0x07E8, and the
    // length is cut to 18 bytes to stay inside the area.
    EXPECT_EQ(r.reads("R1 07E8 x18"), 1) << "the last block: records 252 ... 254";

    ControlTapeReader reader(r.link);
    TapeSale sale;
    std::vector<double> prices;
    double sum = 0;
    for (int calls = 0; calls < 300; ++calls) {
        ASSERT_EQ(reader.ReadSale(sale), 0);
        if (sale.SaleNumber == 0) break;
        // The numbering runs on from the tape into the receipt in progress: the tape's sale is 1
        // and the receipt's first is 2.
        EXPECT_EQ(sale.SaleNumber, static_cast<int>(prices.size()) + 1);
        prices.push_back(sale.Price);
        sum += sale.Sum;
    }
    std::vector<double> expected{42.42};
    for (int k = 1; k <= record_by_record::kReceiptAreaRecords; ++k) expected.push_back(k);
    EXPECT_EQ(prices, expected) << "the tape's sale, then the area's 255, no sale of 0.35";
    // A tolerance here, unlike above, because this sum is built up in doubles and may drift.
    EXPECT_NEAR(870.0 + sum, cash, 1e-6) << "ReadSale delivers what GetSumm counts";
    EXPECT_EQ(reader.Position(), 0) << "the pass ended: the next call starts a new one";
    ASSERT_EQ(reader.ReadSale(sale), 0);
    EXPECT_EQ(sale.SaleNumber, 1);
    EXPECT_EQ(sale.Price, 42.42);

    // The log covers both walks since forget(), so GetSumm and ReadSale are both held to the
    // area's end.
    for (const std::string& request : r.wire()) {
        unsigned address = 0, count = 0;
        if (std::sscanf(request.c_str(), "R1 %x x%u", &address, &count) == 2 && address >= 0x0200) {
            EXPECT_LE(address + count, static_cast<unsigned>(lastRecordEnd)) << request << ": past the area";
        }
    }
}

// ---- a sale registered between two ReadSale calls ----

struct Registration {
    const char* name;
    int tapeRecords;        // on the tape before the pass
    int readsBefore;        // ReadSale calls before the sale is registered
    bool fromReceipt;       // the receipt in progress is closed onto the tape
};

// Runs the same story twice, on the old reader (index 0) and on the block reader (index 1), each
// with its own register. The block reader may already hold the old end mark when the sale arrives,
// so it must not end the pass on what it read earlier.
TEST(ControlTapeBlocks, ASaleRegisteredAtTheTapesEndBetweenTwoCallsIsDelivered) {
    const Registration cases[] = {
        {"at the end of a short tape", 3, 3, false},
        {"while the pass is still in the block", 3, 1, false},
        {"just past a full block", 42, 42, false},
        {"a receipt in progress closed onto the tape", 7, 7, true},
        {"after the pass ended: the next pass has it", 3, 4, false},
    };
    for (const Registration& c : cases) {
        SCOPED_TRACE(c.name);
        Strings outputs[2];
        int newSaleCount[2] = {0, 0};
        for (int which = 0; which < 2; ++which) {
            Register r;
            shift(r.tape);
            sales(r.tape, c.tapeRecords);
            if (c.fromReceipt) {
                r.tape.addReceiptSale(freeSale(4242));
                r.tape.addReceiptSale(pluSale(10, 2));
            }
            std::unique_ptr<record_by_record::ControlTapeReader> old;
            std::unique_ptr<ControlTapeReader> blocks;
            if (which == 0) old = std::make_unique<record_by_record::ControlTapeReader>(r.link);
            else blocks = std::make_unique<ControlTapeReader>(r.link);
            // Exactly one of the two readers exists, so the rest of the story is written once for
            // both.
            auto read = [&](TapeSale& sale) { return old ? old->ReadSale(sale) : blocks->ReadSale(sale); };
            TapeSale sale;
            for (int i = 0; i < c.readsBefore; ++i) outputs[which].push_back(describe(read(sale), sale));
            // The cashier closes a receipt: its records move onto the tape.
            if (c.fromReceipt) {
                // Twelve bytes are the receipt's two records. Left in place, the sales would stand
                // both on the tape and in the receipt and be delivered twice.
                r.model.memory().write(Zelvar15Space::Settings, 0x0200, Bytes(12, 0));
                r.tape.addTapeSale(freeSale(4242));
                r.tape.addTapeSale(pluSale(10, 2));
            } else {
                r.tape.addTapeSale(freeSale(4242));
            }
            // Ten calls are enough: the longest remainder is a whole new pass over three old
            // sales, the new one and the end.
            for (int i = 0; i < 10; ++i) {
                const int code = read(sale);
                outputs[which].push_back(describe(code, sale));
                // 42.42 marks the new sale; the others cost whole amounts from 1.00 up, or 54.90
                // for PLU 10.
                if (sale.Price == 42.42) ++newSaleCount[which];
                if (code == 0 && sale.SaleNumber == 0) break;
            }
        }
        expectSameLines(outputs[1], outputs[0]);
        // The comparison above would also hold if both readers missed the sale or gave it twice,
        // hence the count.
        EXPECT_EQ(newSaleCount[1], 1) << "delivered once, from the tape";
    }
}

// Two of ten sales are read, then the tape changes under the reader. Delivering the old third sale
// of 3.00 after the reset would show that the block read ahead was still in use.
TEST(ControlTapeBlocks, ResetReadSaleDropsWhatWasReadAhead) {
    Register r;
    shift(r.tape);
    sales(r.tape, 10);
    ControlTapeReader reader(r.link);
    TapeSale sale;
    ASSERT_EQ(reader.ReadSale(sale), 0);
    ASSERT_EQ(reader.ReadSale(sale), 0);
    EXPECT_DOUBLE_EQ(sale.Price, 2.00);
    // A new shift with other records on the same half.
    r.tape.openShift(sim::ShortDateTime{1, 1, 24, 8, 0, 0});
    r.tape.addTapeSale(freeSale(999));
    r.tape.addTapeSale(freeSale(888));
    // 0x0080 + 12 is the third record, right behind the two new ones.
    r.model.memory().write(Zelvar15Space::Tape, 0x0080 + 12, Bytes(6, 0));   // the old records 4 ... 10 stay behind
    r.forget();
    EXPECT_EQ(reader.ResetReadSale(), 0);
    ASSERT_EQ(reader.ReadSale(sale), 0);
    EXPECT_EQ(sale.SaleNumber, 1);
    EXPECT_DOUBLE_EQ(sale.Price, 9.99);
    EXPECT_EQ(r.reads("R5 0080 x252"), 1) << "the block is read again";
    ASSERT_EQ(reader.ReadSale(sale), 0);
    EXPECT_DOUBLE_EQ(sale.Price, 8.88);
    ASSERT_EQ(reader.ReadSale(sale), 0);
    EXPECT_EQ(sale.SaleNumber, 0) << "the old shift's records behind the all-zero record are not delivered";
}

// ---- failed reads ----

struct SpoiledRead {
    const char* name;
    std::uint8_t command;
    std::uint16_t address;     // where the spoiled read starts
    SpoiledReads::How how;
    int times;                 // -1: always
};

// The addresses follow from the layout: the second block starts at 0x0080 + 252 = 0x017C, the last
// one of a full tape at 0x3B90. One flipped answer is made good by a repeat and the call succeeds;
// five in a row, or silence, make it fail.
const SpoiledRead kSpoiledReads[] = {
    {"the second tape block, a byte in its middle, once", 0x05, 0x017C, SpoiledReads::How::FlipMiddleByte, 1},
    {"the second tape block, a byte in its middle, five times", 0x05, 0x017C, SpoiledReads::How::FlipMiddleByte, 5},
    {"the second tape block, no answer", 0x05, 0x017C, SpoiledReads::How::Silent, -1},
    {"the first tape block, five times", 0x05, 0x0080, SpoiledReads::How::FlipMiddleByte, 5},
    {"the last tape block, five times", 0x05, 0x3B90, SpoiledReads::How::FlipMiddleByte, 5},
    {"the receipt in progress, five times", 0x01, 0x0200, SpoiledReads::How::FlipMiddleByte, 5},
    {"the price of PLU 7, five times", 0x05, 0x7918, SpoiledReads::How::FlipMiddleByte, 5},
};

void fullTapeWithAReceipt(sim::Zelvar15Tape& tape) {
    fullTape(tape);
    sales(tape, 3, true);
}

TEST(ControlTapeBlocks, AFailedBlockReadGivesTheResultAndBoxesOfAFailedRecordRead) {
    for (const SpoiledRead& s : kSpoiledReads) {
        SCOPED_TRACE(s.name);
        Register reference, r;
        fullTapeWithAReceipt(reference.tape);
        fullTapeWithAReceipt(r.tape);
        // The old walk's read that starts at the same address: the block's first record.
        reference.spoiler.spoil(s.command, s.address, s.how, s.times);
        // The same address works for both walks, as the spoiler does not look at the length: the
        // old walk is hit at the block's first record, the new one at the whole block.
        r.spoiler.spoil(s.command, s.address, s.how, s.times);
        double expected = -1, cash = -1;
        const int expectedCode = record_by_record::GetSumm(reference.link, expected);
        EXPECT_EQ(GetSumm(r.link, cash), expectedCode);
        // Holds for failed calls too: what is left in the output must be what the old walk leaves
        // there.
        EXPECT_EQ(cash, expected);
        EXPECT_EQ(r.alerts.shown, reference.alerts.shown);
        // A wrong address in the table would spoil nothing, and both walks would then agree
        // without having been tested.
        EXPECT_GT(r.spoiler.spoiled(), 0) << "the spoiled read took place";
        EXPECT_EQ(expectedCode, s.times == 1 ? 0 : -1);
        // Silence ends without a message box, as does a single bad answer; five bad answers bring
        // up exactly one.
        EXPECT_EQ(reference.alerts.shown.size(), s.how == SpoiledReads::How::Silent || s.times == 1 ? 0u : 1u);
    }
}

// 130 records on the tape (blocks at records 0, 42, 84, 126), every third a
// sale of PLU 7, and 3 in progress.
void mixedTape(sim::Zelvar15Tape& tape) {
    shift(tape);
    tape.setPlu(7, "Seven", "", 7.77, 2, 0);
    for (int k = 0; k < 130; ++k) tape.addTapeSale(k % 3 == 1 ? pluSale(7, 1 + k % 4) : freeSale(100u + k));
    sales(tape, 3, true);
}

// Here 0x0374 = 0x0080 + 126 * 6 is the fourth block and 0x038C = 0x0080 + 130 * 6 the end mark
// behind the last sale. 0x0206 is the receipt's second record. The counts are finite throughout,
// because the test demands that each spoiled answer has been used up by the end.
const SpoiledRead kSpoiledPassReads[] = {
    {"the second tape block, a byte in its middle, once", 0x05, 0x017C, SpoiledReads::How::FlipMiddleByte, 1},
    {"the second tape block, a byte in its middle, five times", 0x05, 0x017C, SpoiledReads::How::FlipMiddleByte, 5},
    {"the second tape block, no answer", 0x05, 0x017C, SpoiledReads::How::Silent, 30},
    {"the first tape block, five times", 0x05, 0x0080, SpoiledReads::How::FlipMiddleByte, 5},
    {"the last tape block, five times", 0x05, 0x0374, SpoiledReads::How::FlipMiddleByte, 5},
    {"the tape's end read again, five times", 0x05, 0x038C, SpoiledReads::How::FlipMiddleByte, 5},
    {"the receipt in progress, five times", 0x01, 0x0206, SpoiledReads::How::FlipMiddleByte, 5},
    {"the price of PLU 7, five times", 0x05, 0x7918, SpoiledReads::How::FlipMiddleByte, 5},
    {"the name of PLU 7, no answer", 0x07, 0x0060, SpoiledReads::How::Silent, 10},
};

TEST(ControlTapeBlocks, ReadSaleWithAFailedBlockReadDeliversWhatTheOldWalkDelivers) {
    for (const SpoiledRead& s : kSpoiledPassReads) {
        SCOPED_TRACE(s.name);
        Register reference, r;
        mixedTape(reference.tape);
        mixedTape(r.tape);
        reference.spoiler.spoil(s.command, s.address, s.how, s.times);
        r.spoiler.spoil(s.command, s.address, s.how, s.times);
        record_by_record::ControlTapeReader old(reference.link);
        ControlTapeReader reader(r.link);
        // Three failed calls are let through, so the comparison also covers what a reader does
        // when it is called again after a failure: which record it goes on with and what it
        // delivers.
        const Strings expected = readPass(old, reference, 3);
        expectSameLines(readPass(reader, r, 3), expected);
        // Equal counts mean that the block reader asks for the spoiled read as often as the old
        // one, repeats included.
        EXPECT_EQ(r.spoiler.spoiled(), reference.spoiler.spoiled()) << "spoiled as often";
        EXPECT_EQ(r.spoiler.spoiled(), s.times);
        // The lines from readPass hold the number of boxes; this compares what they show.
        EXPECT_EQ(r.alerts.shown, reference.alerts.shown);
    }
}

}  // namespace
