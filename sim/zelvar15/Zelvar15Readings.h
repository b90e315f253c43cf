// What the register's documents leave open where a driver's outcome depends
// on it: each such point of the simulated "ЗЕЛВАР-15" with the readings the
// model can take (sim/README.md lists them). The defaults are the reference
// reading, what the model did before these points were options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct Zelvar15Readings {
    // Which money counters cash in and cash out add their amount to.
    enum class CashCounters {
        InFourthOutThird,   // cash in to the fourth, cash out to the third
        InFirstOutSecond,   // cash in to the first, cash out to the second
        None,               // none of the four: the register keeps cash elsewhere
    };
    CashCounters cashCounters = CashCounters::InFourthOutThird;
    // When: at once, or only once the next receipt is closed.
    bool cashCountedAtClose = false;

    // What cancelling sale 0 removes.
    enum class AnnulZero { LastSale, WholeReceipt };
    AnnulZero annulZero = AnnulZero::LastSale;
    // Which sale a number 1 ... names.
    enum class SaleNumbers {
        FromFirst,   // 1: the receipt's first sale
        FromLast,    // 1: its last sale
    };
    SaleNumbers saleNumbers = SaleNumbers::FromFirst;

    // What the register does with a name block whose plain sum is wrong.
    enum class NameSum {
        Refused,          // refuses the price with 3 and keeps nothing
        TakenWithError,   // answers 3 but takes the price with the name as it came
        Unchecked,        // never looks at the sum: takes it and answers 0
    };
    NameSum nameSum = NameSum::Refused;

    // How long after its answer the effect of a command that changes the
    // receipt or the cash (department, cancelling, closing, cash in and out)
    // shows in memory; 0: before the answer is sent.
    std::uint32_t effectDelayMs = 0;
};

// The record that cancelling sale `number` removes from a receipt of
// `records` sales: its index from 0, kAnnulsAll, or kAnnulsNone (no such sale).
inline constexpr int kAnnulsAll = -1;
inline constexpr int kAnnulsNone = -2;
int annulledRecord(const Zelvar15Readings& readings, int number, int records);

// A named set of readings: every reading of each point on its own, then the
// combinations where two points meet in one outcome decision.
struct Zelvar15Variant {
    std::string name;
    Zelvar15Readings readings;
    std::string what;   // one line for listings
};
// The first is the reference.
const std::vector<Zelvar15Variant>& zelvar15Variants();
const Zelvar15Variant* findZelvar15Variant(const std::string& name);

// The readings in one line: "cash counters 4/3 at once, annul 0 = last sale, ...".
std::string describeReadings(const Zelvar15Readings& readings);

// Command-line words of each reading; false for an unknown word.
bool parseCashCounters(const std::string& word, Zelvar15Readings::CashCounters& out);   // 4-3, 1-2, none
bool parseCashCounted(const std::string& word, bool& atClose);                        // at-once, at-close
bool parseAnnulZero(const std::string& word, Zelvar15Readings::AnnulZero& out);       // last-sale, whole-receipt
bool parseSaleNumbers(const std::string& word, Zelvar15Readings::SaleNumbers& out);   // from-first, from-last
bool parseNameSum(const std::string& word, Zelvar15Readings::NameSum& out);           // refused, taken, unchecked

}  // namespace sim
