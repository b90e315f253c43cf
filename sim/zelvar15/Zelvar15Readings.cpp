/*
 * Gives each choice in the register's readings a short word and keeps a list of named reading
 * sets. Parsing and describing go through the same word tables, so a word printed for a choice in
 * a table is also one that can be parsed back. Each named set starts from the default readings and
 * changes only the points it is about. The function that picks the record to annul turns two of
 * these readings into an index and keeps no state.
 */
#include "sim/zelvar15/Zelvar15Readings.h"

namespace sim {
namespace {

using R = Zelvar15Readings;

// An effect that shows a while after the answer, as on a register that
// stores a line once it has printed it.
constexpr std::uint32_t kLateEffectMs = 400;

// One table row pairing a word with its enum value. The enum type is a template parameter, so
// using a table with another enum's variable does not compile.
template <typename Enum>
struct Word {
    const char* word;
    Enum value;
};

// A value missing from its table cannot be parsed and is described as "?", so a new enumerator
// needs a row here too.
const Word<R::CashCounters> kCashCounters[] = {
    {"4-3", R::CashCounters::InFourthOutThird}, {"1-2", R::CashCounters::InFirstOutSecond}, {"none", R::CashCounters::None}};
const Word<R::AnnulZero> kAnnulZero[] = {{"last-sale", R::AnnulZero::LastSale},
                                         {"whole-receipt", R::AnnulZero::WholeReceipt}};
const Word<R::SaleNumbers> kSaleNumbers[] = {{"from-first", R::SaleNumbers::FromFirst},
                                             {"from-last", R::SaleNumbers::FromLast}};
const Word<R::NameSum> kNameSum[] = {
    {"refused", R::NameSum::Refused}, {"taken", R::NameSum::TakenWithError}, {"unchecked", R::NameSum::Unchecked}};

// Matches the whole word, case included. On an unknown word out keeps its old value, so a caller's
// default survives.
template <typename Enum, std::size_t N>
bool parse(const Word<Enum> (&words)[N], const std::string& word, Enum& out) {
    for (const auto& w : words)
        if (word == w.word) {
            out = w.value;
            return true;
        }
    return false;
}

template <typename Enum, std::size_t N>
const char* wordOf(const Word<Enum> (&words)[N], Enum value) {
    for (const auto& w : words)
        if (w.value == value) return w.word;
    return "?";
}

// The change function works on default readings, so points it leaves alone follow the defaults if
// those are altered later.
Zelvar15Variant variant(const char* name, const char* what, void (*change)(R&)) {
    Zelvar15Variant v{name, R{}, what};
    change(v.readings);
    return v;
}

}  // namespace

int annulledRecord(const Zelvar15Readings& readings, int number, int records) {
    // An empty receipt has to stop here even for number 0: records - 1 would be -1, which is
    // kAnnulsAll. Likewise number 4 of 3 counted from the last would give -1.
    if (records <= 0 || number < 0 || number > records) return kAnnulsNone;
    if (number == 0) return readings.annulZero == R::AnnulZero::WholeReceipt ? kAnnulsAll : records - 1;
    // With 3 sales, number 1 gives index 0 counted from the first and 2 counted from the last;
    // number 3 gives 2 and 0.
    return readings.saleNumbers == R::SaleNumbers::FromFirst ? number - 1 : records - number;
}

const std::vector<Zelvar15Variant>& zelvar15Variants() {
    // Built once, on the first call, and never changed, so references and pointers into it stay
    // valid between calls. The reference set must stay first.
    static const std::vector<Zelvar15Variant> variants = {
        variant("reference", "the model as it was: cash in to counter 4, out to 3, at once; 0 annuls the last sale; "
                             "a bad name sum refuses the price; effects before the answer",
                [](R&) {}),
        variant("cash-counters-1-2", "cash in to counter 1, cash out to counter 2",
                [](R& r) { r.cashCounters = R::CashCounters::InFirstOutSecond; }),
        variant("cash-counters-none", "cash in and out move none of the four counters",
                [](R& r) { r.cashCounters = R::CashCounters::None; }),
        variant("cash-at-close", "the counters move only when the next receipt is closed",
                [](R& r) { r.cashCountedAtClose = true; }),
        variant("annul-zero-whole-receipt", "cancelling sale 0 clears the whole receipt",
                [](R& r) { r.annulZero = R::AnnulZero::WholeReceipt; }),
        variant("sale-numbers-from-last", "sale number 1 is the receipt's last sale",
                [](R& r) { r.saleNumbers = R::SaleNumbers::FromLast; }),
        variant("name-sum-taken", "a bad name sum answers 3 but the price is taken with the name as it came",
                [](R& r) { r.nameSum = R::NameSum::TakenWithError; }),
        variant("name-sum-unchecked", "the name block's sum is not checked",
                [](R& r) { r.nameSum = R::NameSum::Unchecked; }),
        variant("effect-late", "records and counters change 400 ms after the answer",
                [](R& r) { r.effectDelayMs = kLateEffectMs; }),
        variant("effect-late+whole-receipt", "late effects, and 0 clears the whole receipt",
                [](R& r) {
                    r.effectDelayMs = kLateEffectMs;
                    r.annulZero = R::AnnulZero::WholeReceipt;
                }),
        variant("effect-late+cash-at-close", "late effects, and cash counted at the close",
                [](R& r) {
                    r.effectDelayMs = kLateEffectMs;
                    r.cashCountedAtClose = true;
                }),
        variant("whole-receipt+from-last", "0 clears the whole receipt, and sale 1 is the last",
                [](R& r) {
                    r.annulZero = R::AnnulZero::WholeReceipt;
                    r.saleNumbers = R::SaleNumbers::FromLast;
                }),
    };
    return variants;
}

// Needs the exact name, combinations included, such as "effect-late+whole-receipt". The result
// points into the shared list, so the caller must not delete it; an unknown name gives null.
const Zelvar15Variant* findZelvar15Variant(const std::string& name) {
    for (const Zelvar15Variant& v : zelvar15Variants())
        if (v.name == name) return &v;
    return nullptr;
}

std::string describeReadings(const Zelvar15Readings& r) {
    // The defaults give "cash counters 4-3 at once, annul 0: last-sale, sale numbers from-first,
    // bad name sum: refused, effects before the answer".
    return std::string("cash counters ") + wordOf(kCashCounters, r.cashCounters) +
           (r.cashCountedAtClose ? " at the close" : " at once") + ", annul 0: " + wordOf(kAnnulZero, r.annulZero) +
           ", sale numbers " + wordOf(kSaleNumbers, r.saleNumbers) + ", bad name sum: " + wordOf(kNameSum, r.nameSum) +
           ", effects " + (r.effectDelayMs ? std::to_string(r.effectDelayMs) + " ms after the answer" : "before the answer");
}

bool parseCashCounters(const std::string& word, R::CashCounters& out) { return parse(kCashCounters, word, out); }

bool parseCashCounted(const std::string& word, bool& atClose) {
    // Checked before the assignment, so an unknown word leaves atClose as it was, as in the
    // table-based parsers.
    if (word != "at-once" && word != "at-close") return false;
    atClose = word == "at-close";
    return true;
}

bool parseAnnulZero(const std::string& word, R::AnnulZero& out) { return parse(kAnnulZero, word, out); }
bool parseSaleNumbers(const std::string& word, R::SaleNumbers& out) { return parse(kSaleNumbers, word, out); }
bool parseNameSum(const std::string& word, R::NameSum& out) { return parse(kNameSum, word, out); }

}  // namespace sim
