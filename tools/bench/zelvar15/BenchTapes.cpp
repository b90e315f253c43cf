/*
 * Builds benchmark tapes as script text, together with the totals a caller can check a run
 * against. Both builders follow one path: write the header, program the PLUs while noting their
 * prices, then let writeRecords emit the records and ask a callback which PLU each PLU sale takes.
 * One Draws object feeds all these steps in turn, so adding, dropping or reordering a draw changes
 * everything generated after it. PLUs must be programmed before the records, since the cash total
 * looks their prices up.
 */
#include "tools/bench/zelvar15/BenchTapes.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <utility>

namespace bench {
namespace {

constexpr int kRecords = 2560;   // a full tape half
constexpr int kReceiptRecords = 5;
constexpr int kShopGoods = 400;
constexpr int kPluLimit = 5700;

// Raw 32-bit draws of the standard generator (its sequence is fixed by the
// standard, unlike the distributions'), turned into numbers here.
class Draws {
public:
    // Seed 0 is taken as 1, so both give the same draws, though the script's header still shows
    // the seed passed in.
    explicit Draws(unsigned seed) : engine_(seed ? seed : 1) {}
    // Gives 0 ... n - 1; n must not be 0.
    unsigned below(unsigned n) { return static_cast<unsigned>(engine_() % n); }
    double unit() { return static_cast<double>(engine_()) / 4294967296.0; }   // [0, 1)

private:
    std::mt19937 engine_;
};

// Expects an amount of zero or more: 105 gives "1.05", but a negative one would get a second minus
// sign after the point.
std::string money(long long hundredths) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%02lld", hundredths / 100, hundredths % 100);
    return buf;
}

// Programs the PLU with a price (0.50 ... 999.99), a department, a name
// and, for every fourth, a barcode.
void programPlu(int plu, Draws& draws, std::map<int, long long>& prices, std::string& script) {
    const long long price = 50 + draws.below(99950);
    prices[plu] = price;
    script += "plu " + std::to_string(plu) + " " + money(price) + " dept " + std::to_string(1 + plu % 8) +
              " name \"Товар " + std::to_string(plu) + "\"";
    // Adding the PLU to 1000000000 keeps the barcode at 12 digits: PLU 4 gives 461000000004.
    if (plu % 4 == 0) script += " barcode 46" + std::to_string(1000000000 + plu);
    script += "\n";
}

// The 2560 records, each PLU sale's PLU from `nextPlu`.
void writeRecords(BenchTape& tape, Draws& draws, const std::map<int, long long>& prices,
                  const std::function<int()>& nextPlu) {
    std::string& s = tape.script;
    s += "tape\n";
    std::map<int, int> sold;
    bool returnReceipt = false;
    for (int k = 0; k < kRecords; ++k) {
        std::string options;
        // Time and return flag are settled at a receipt's first record; the flag then holds for
        // all five. Receipts are a minute apart: k = 2555 is receipt 511, at 16:31.
        if (k % kReceiptRecords == 0) {
            const int minutes = 8 * 60 + k / kReceiptRecords;
            char at[16];
            std::snprintf(at, sizeof at, " at %d:%02d", minutes / 60 % 24, minutes % 60);
            options += at;
            returnReceipt = draws.below(40) == 0;
        }
        // Drawn anew for each record, so one receipt can mix cash and credit.
        const bool credit = draws.below(25) == 0;
        if (returnReceipt) options += " return";
        if (credit) options += " credit";
        const long long sign = returnReceipt ? -1 : 1;
        if (k % 3 == 2) {
            const int plu = nextPlu();
            const long long quantity = 1 + draws.below(3);
            s += "plu-sale " + std::to_string(plu) + " " + std::to_string(quantity) + options + "\n";
            // Credit leaves the drawer alone and a return takes from it: 3 pieces at 250 returned
            // for cash add -750. A PLU without a price makes at() throw.
            if (!credit) tape.cashHundredths += sign * prices.at(plu) * quantity;
            ++sold[plu];
            ++tape.pluSales;
        } else {
            const long long amount = 100 + draws.below(100000);
            s += "sale " + money(amount) + " dept " + std::to_string(1 + draws.below(8)) + options + "\n";
            if (!credit) tape.cashHundredths += sign * amount;
        }
        ++tape.records;
    }
    tape.distinctPlus = static_cast<int>(sold.size());
    for (const auto& entry : sold)
        if (entry.second > tape.mostSales) tape.mostSales = entry.second;
}

std::string header(unsigned seed) {
    return "# zv-zelvar15-bench tape, seed " + std::to_string(seed) + "\nshift 01.07.24 08:00\n";
}

}  // namespace

BenchTape ShopTape(unsigned seed) {
    BenchTape tape;
    tape.name = "shop";
    tape.script = header(seed);
    Draws draws(seed);
    std::map<int, long long> prices;
    for (int plu = 1; plu <= kShopGoods; ++plu) programPlu(plu, draws, prices, tape.script);
    // Which PLU is the n-th best seller: a shuffle of 1 ... 400.
    std::vector<int> byRank(kShopGoods);
    for (int i = 0; i < kShopGoods; ++i) byRank[static_cast<std::size_t>(i)] = i + 1;
    // Each step draws from positions 0 ... i, the element's own included, which keeps all orders
    // about equally likely.
    for (int i = kShopGoods - 1; i > 0; --i)
        std::swap(byRank[static_cast<std::size_t>(i)], byRank[draws.below(static_cast<unsigned>(i + 1))]);
    std::vector<double> cumulative(kShopGoods);
    double total = 0;
    for (int n = 1; n <= kShopGoods; ++n) cumulative[static_cast<std::size_t>(n - 1)] = total += 1.0 / n;
    // Picks the first rank whose running sum exceeds x. The sums start 1, 1.5, 1.83, so x = 1.2
    // gives n = 1, the second best seller.
    writeRecords(tape, draws, prices, [&] {
        const double x = draws.unit() * total;
        std::size_t n = 0;
        while (n + 1 < cumulative.size() && cumulative[n] <= x) ++n;
        return byRank[n];
    });
    // The counts are filled in by writeRecords, so this text has to come after it.
    tape.what = "shop mix: " + std::to_string(tape.pluSales) + " PLU sales of 400 goods (PLUs 1 ... 400), Zipf-like, " +
                std::to_string(tape.distinctPlus) + " distinct PLUs, the best seller " +
                std::to_string(tape.mostSales) + " times";
    return tape;
}

BenchTape DistinctTape(unsigned seed) {
    BenchTape tape;
    tape.name = "distinct";
    tape.script = header(seed);
    Draws draws(seed);
    // As many PLUs as the tape has PLU sales (records 2, 5, 8, ...), drawn from 1 ... 5700.
    const int pluSales = kRecords / 3;
    std::vector<int> all(kPluLimit);
    for (int i = 0; i < kPluLimit; ++i) all[static_cast<std::size_t>(i)] = i + 1;
    // A partial shuffle: step i swaps in one of the entries from i on, so the first 853 end up
    // distinct and the rest are not used.
    for (int i = 0; i < pluSales; ++i)
        std::swap(all[static_cast<std::size_t>(i)],
                  all[static_cast<std::size_t>(i) + draws.below(static_cast<unsigned>(kPluLimit - i))]);
    std::map<int, long long> prices;
    for (int i = 0; i < pluSales; ++i) programPlu(all[static_cast<std::size_t>(i)], draws, prices, tape.script);
    std::size_t next = 0;
    // Takes the programmed PLUs in order. writeRecords calls this once for each k with k % 3 == 2,
    // 853 times in 2560 records, which matches pluSales; a further call would return a PLU without
    // a price.
    writeRecords(tape, draws, prices, [&] { return all[next++]; });
    tape.what = "every PLU distinct: " + std::to_string(tape.pluSales) + " PLU sales of as many PLUs (of 1 ... 5700)";
    return tape;
}

// TapeChoice::Known accepts what is listed here, so a new name needs a branch in MakeBenchTape
// too.
const std::vector<std::string>& BenchTapeNames() {
    static const std::vector<std::string> names = {"shop", "distinct"};
    return names;
}

// An unknown name leaves tape as it was.
bool MakeBenchTape(const std::string& name, BenchTape& tape, unsigned seed) {
    if (name == "shop") tape = ShopTape(seed);
    else if (name == "distinct") tape = DistinctTape(seed);
    else return false;
    return true;
}

}  // namespace bench
