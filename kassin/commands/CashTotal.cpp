#include "kassin/commands/CashTotal.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/PluCommands.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/ResultCodes.h"
#include "kassin/commands/TapeRecords.h"
#include "kassin/commands/TaxRecords.h"
#include "kassin/link/RoundedProduct.h"
#include "kassin/link/ScaledInteger.h"

namespace kassin {
namespace {

using TaxRates = std::array<double, kSaleTaxes + 1>;   // percent, by tax number; [0] unused

// The cash is added up in whole hundredths: every amount on the tape and in
// the counters is one, so the total is too, without the drift of adding
// binary fractions (0.1 + 0.2).
using Hundredths = std::int64_t;

// A PLU sale's rounded amount in hundredths. The record's fields (a 27-bit
// price, a 14-bit quantity, a tax factor below 2.64) keep it far inside the range.
Hundredths ToHundredths(double amount) {
    return ScaledInteger(amount, 100.0, Rounding::NearestEven, kMaxScaledLimit).value_or(0);
}

double ToCash(Hundredths cash) { return static_cast<double>(cash) / 100.0; }

bool ReadCounters(RegisterLink& link, Hundredths& cash) {
    std::array<std::uint8_t, 5> c1{}, c2{}, c3{};
    std::array<std::uint8_t, 4> c4{};
    if (!ReadBytes(link, memory::kSettingsRead, memory::kMoneyCounter1, c1) ||
        !ReadBytes(link, memory::kSettingsRead, memory::kMoneyCounter2, c2) ||
        !ReadBytes(link, memory::kSettingsRead, memory::kMoneyCounter3, c3) ||
        !ReadBytes(link, memory::kSettingsRead, memory::kMoneyCounter4, c4))
        return false;
    cash = MoneyCounter5Hundredths(c1) - MoneyCounter5Hundredths(c2) - MoneyCounter5Hundredths(c3) +
           MoneyCounter4Hundredths(c4);
    return true;
}

bool ReadTaxRates(RegisterLink& link, TaxRates& rates) {
    for (int t = 1; t <= kSaleTaxes; ++t) {
        std::array<std::uint8_t, 2> bytes{};
        if (!ReadBytes(link, memory::kSettingsRead, memory::TaxRecordAddress(t), bytes)) return false;
        rates[static_cast<std::size_t>(t)] = TaxRecord{bytes[0], bytes[1]}.percent();
    }
    return true;
}

// The PLU price records read so far in this call (when they are kept).
class PriceMemo {
public:
    explicit PriceMemo(bool keep) : keep_(keep) {}
    bool Read(RegisterLink& link, int plu, PluPrice& price) {
        if (keep_) {
            const auto found = prices_.find(plu);
            // The comma operator copies the kept price into the caller's variable first and then
            // returns true.
            if (found != prices_.end()) return price = found->second, true;
        }
        if (!ReadPluPrice(link, plu, price)) return false;
        if (keep_) prices_.emplace(plu, price);
        return true;
    }

private:
    bool keep_;
    std::map<int, PluPrice> prices_;
};

// Adds one record to the cash; false when the PLU's price could not be read.
bool AddRecord(RegisterLink& link, const TapeRecord& record, const TaxRates& rates, PriceMemo& prices,
               Hundredths& cash) {
    if (record.credit()) return true;
    if (!record.pluSale()) {
        const Hundredths amount = record.amountHundredths();
        cash += record.isReturn() ? -amount : amount;
        return true;
    }
    PluPrice price;
    if (!prices.Read(link, record.pluNumber(), price)) return false;
    const double quantity = record.quantity();
    double amount = RoundedProduct(price.price(), std::fabs(quantity));
    const int tax = record.taxNumber();
    if (tax != 0) amount = RoundedProduct(amount, rates[static_cast<std::size_t>(tax)] / 100.0 + 1.0);
    cash += quantity < 0 ? -ToHundredths(amount) : ToHundredths(amount);
    return true;
}

// Walks one area from its record 0 up to its all-zero record or its end,
// the records coming in blocks; a failed block read stops the walk at the
// block's first record.
bool WalkArea(RegisterLink& link, RecordArea area, int blockRecords, const TaxRates& rates, PriceMemo& prices,
              Hundredths& cash) {
    for (int k = 0; k < area.Capacity(); ++k) {
        if (!area.Holds(k) && !area.ReadFrom(link, k, blockRecords)) return false;
        const TapeRecord& record = area.At(k);
        if (record.empty()) return true;
        if (!AddRecord(link, record, rates, prices, cash)) return false;
    }
    return true;
}

}  // namespace

int GetSumm(RegisterLink& link, double& Cash, const TapeBlocks& blocks) {
    Cash = 0;
    Hundredths cash = 0;
    if (!ReadCounters(link, cash)) return kNoLink;
    Cash = ToCash(cash);
    std::uint16_t half = 0;
    std::uint8_t shift = 0;
    if (!ReadActiveHalfStart(link, half) || !ReadByte(link, memory::kTapeRead, half, shift)) return kNoLink;
    if (shift == memory::kNoShift) return kOk;
    TaxRates rates{};
    if (!ReadTaxRates(link, rates)) return kNoLink;
    PriceMemo prices(blocks.keepPluRecords);
    const RecordArea receipt(memory::kSettingsRead, memory::kReceiptRecords, kReceiptAreaRecords);
    const RecordArea tape(memory::kTapeRead, static_cast<std::uint16_t>(half + memory::kHalfRecordsOffset),
                          memory::kTapeRecordCapacity);
    const bool walked = WalkArea(link, receipt, blocks.records, rates, prices, cash) &&
                        WalkArea(link, tape, blocks.records, rates, prices, cash);
    Cash = ToCash(cash);
    return walked ? kOk : kNoLink;
}

}  // namespace kassin
