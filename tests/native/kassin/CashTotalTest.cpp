// GetSumm's cash is whole hundredths: over tapes whose amounts, added as
// doubles, drift off the decimal total (0.1 + 0.2 is 0.30000000000000004),
// the cash is exactly the double nearest that total.
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <vector>

#include "KassinTestSupport.h"
#include "kassin/commands/CashTotal.h"

using namespace kassin;
using namespace ktest;
using sim::SaleEntry;

namespace {

// A record and what it adds to the cash, in hundredths (worked out by hand
// for PLU sales: the rounded product, with its tax).
struct Entry {
    SaleEntry sale;
    // Signed and widened: a return takes its amount off the total and a credit sale adds 0,
    // whatever the record itself holds.
    long long hundredths;
};

Entry sale(std::uint32_t hundredths) {
    SaleEntry e;
    e.amountHundredths = hundredths;
    return {e, hundredths};
}

// The record keeps a positive amount and carries the return as a flag; the sign goes into the
// expected share alone, so refund(20) counts as -20.
Entry refund(std::uint32_t hundredths) {
    Entry e = sale(hundredths);
    e.sale.isReturn = true;
    e.hundredths = -e.hundredths;
    return e;
}

Entry credit(std::uint32_t hundredths) {
    Entry e = sale(hundredths);
    e.sale.credit = true;
    e.hundredths = 0;
    return e;
}

// The price is not in the entry: Register sets PLUs 1 to 3, so the hundredths given here hold for
// those prices and taxes alone. Half a hundredth goes up: 16.665 counts as 1667, 3.135 as 314.
Entry plu(int number, double quantity, int tax, long long hundredths) {
    SaleEntry e;
    e.plu = true;
    e.pluNumber = number;
    e.quantity = quantity;
    e.tax = tax;
    return {e, hundredths};
}

Entry pluCredit(int number, double quantity) {
    Entry e = plu(number, quantity, 0, 0);
    e.sale.credit = true;
    return e;
}

std::vector<Entry> sales(std::initializer_list<std::uint32_t> hundredths) {
    std::vector<Entry> entries;
    for (std::uint32_t h : hundredths) entries.push_back(sale(h));
    return entries;
}

struct DriftCase {
    const char* name;
    // Needs 64 bits: 12345678901 does not fit into 32.
    long long counters[4];   // hundredths: the cash is 1 - 2 - 3 + 4
    std::vector<Entry> receipt;
    std::vector<Entry> tape;
};

std::vector<DriftCase> driftCases() {
    std::vector<Entry> tenths;
    // At 42 records a block, 1104 records are 26 full blocks and 12 records in the 27th; the total
    // is 110.40.
    for (int k = 0; k < 1104; ++k) tenths.push_back(sale(10));
    return {
        {"0.10 + 0.20", {0, 0, 0, 0}, {}, sales({10, 20})},
        {"100.10 + 21.55 = 121.65", {0, 0, 0, 0}, {}, sales({10010, 2155})},
        {"47 sales that add up to 4473.25",
         {0, 0, 0, 0},
         {},
         sales({18813, 19716, 1790,  7857,  16013, 14765, 9542,  3503,  10488, 853,   44,    2114,
                14562, 7815,  6816,  3895,  13022, 17191, 5600,  15858, 6250,  2319,  11480, 18959,
                957,   11142, 10030, 4744,  15332, 955,   18005, 2192,  18155, 17155, 18744, 6682,
                15529, 13134, 330,   12351, 1333,  14739, 680,   6217,  13318, 8950,  7386})},
        {"1104 sales of 0.10 over 27 blocks", {0, 0, 0, 0}, {}, tenths},
        {"counters in hundredths (tens of millions in counter 1), a receipt in progress",
         {12345678901, 7, 100010, 33},
         {sale(10), refund(20)},
         sales({3070, 1234, 99, 1})},
        {"PLU sales: rounded products, tax, discount, return, credit",
         {10000, 0, 0, 0},
         {refund(20), credit(777)},
         {plu(1, 3, 0, 30),         // 0.10 x 3
          plu(2, 1, 2, 121),        // 1.10 + 10 %
          plu(3, 0.5, 0, 1667),     // 33.33 x 0.5 = 16.665
          plu(3, -2, 0, -6666),     // a return of 2 x 33.33
          plu(2, 3, 3, 314),        // 3.30 - 5 % = 3.135
          pluCredit(1, 7),
          sale(10)}},
    };
}

// The members are built in this order and refer to each other: the line needs the system and the
// model, the tape writes into the model's memory. Reordering them would use objects not yet built.
struct Register {
    sim::VirtualSystem sys{1000};
    sim::Zelvar15Model model;
    sim::SimulatedLine& line = sys.ports().attach(kPort, model);
    RecordingLinkAlerts alerts;
    Zelvar15Register reg{sys, alerts};
    sim::Zelvar15Tape tape{model.memory()};

    explicit Register(const DriftCase& c) {
        // An EXPECT, since gtest's ASSERT macros return from the function and do not compile in a
        // constructor.
        EXPECT_EQ(reg.link.OpenLink(kPort, 0), 0);
        tape.setTapeNumber(17, true);
        tape.openShift(sim::ShortDateTime{1, 7, 24, 9, 0, 0});
        tape.setTax(2, 10.0, 1);
        tape.setTax(3, -5.0, 0);
        tape.setPlu(1, "Tenth", "", 0.10, 1, 0);
        tape.setPlu(2, "Eleven", "", 1.10, 2, 0);
        tape.setPlu(3, "Third", "", 33.33, 3, 0);
        // The integer converts exactly and one division rounds once, so the counter gets the
        // double nearest its decimal value.
        for (int n = 0; n < 4; ++n) tape.setCounter(n + 1, static_cast<double>(c.counters[n]) / 100.0);
        for (const Entry& e : c.receipt) tape.addReceiptSale(e.sale);
        for (const Entry& e : c.tape) tape.addTapeSale(e.sale);
    }
};

TEST(CashTotal, GetSummGivesTheDecimalTotalWhereTheDoublesDrift) {
    for (const DriftCase& c : driftCases()) {
        SCOPED_TRACE(c.name);
        // The expected total is kept in integers, which add without rounding; the PLU case, for
        // example, comes to 5456, or 54.56.
        long long hundredths = c.counters[0] - c.counters[1] - c.counters[2] + c.counters[3];
        // The amounts added as doubles, in the walk's order: counters, receipt, tape.
        double drifting = c.counters[0] / 100.0 - c.counters[1] / 100.0 - c.counters[2] / 100.0 + c.counters[3] / 100.0;
        for (const std::vector<Entry>* area : {&c.receipt, &c.tape})
            for (const Entry& e : *area) {
                hundredths += e.hundredths;
                if (e.hundredths != 0) drifting += static_cast<double>(e.hundredths) / 100.0;
            }
        // The single division at the end rounds once, which makes this the double nearest the
        // decimal total.
        const double total = static_cast<double>(hundredths) / 100.0;
        // Guards the table: a case whose plain double sum hits the total anyway could not tell an
        // exact GetSumm from a drifting one.
        ASSERT_NE(drifting, total) << "the case drifts when added as doubles";
        for (const TapeBlocks& blocks : {TapeBlocks{}, TapeBlocks::RecordByRecord()}) {
            SCOPED_TRACE(blocks.records);
            Register r(c);
            // No case has a total of -1, so an output left unset shows up.
            double cash = -1;
            EXPECT_EQ(GetSumm(r.reg.link, cash, blocks), 0);
            // Compared bit for bit on purpose, with no tolerance; 17 digits are enough to print
            // two neighbouring doubles differently.
            EXPECT_EQ(cash, total) << std::setprecision(17) << cash << ", not " << total;
            EXPECT_TRUE(r.alerts.shown.empty());
        }
    }
}

}  // namespace
