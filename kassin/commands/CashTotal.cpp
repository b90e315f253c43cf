#include "kassin/commands/CashTotal.h"

#include <array>
#include <cmath>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/PluCommands.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/ResultCodes.h"
#include "kassin/commands/TapeRecords.h"
#include "kassin/commands/TaxRecords.h"
#include "kassin/link/RoundedProduct.h"

namespace kassin {
namespace {

using TaxRates = std::array<double, 16>;   // percent, by tax number; [0] unused

bool ReadCounters(RegisterLink& link, double& cash) {
    std::array<std::uint8_t, 5> c1{}, c2{}, c3{};
    std::array<std::uint8_t, 4> c4{};
    if (!ReadBytes(link, memory::kSettingsRead, memory::kMoneyCounter1, c1) ||
        !ReadBytes(link, memory::kSettingsRead, memory::kMoneyCounter2, c2) ||
        !ReadBytes(link, memory::kSettingsRead, memory::kMoneyCounter3, c3) ||
        !ReadBytes(link, memory::kSettingsRead, memory::kMoneyCounter4, c4))
        return false;
    cash = MoneyCounter5(c1) - MoneyCounter5(c2) - MoneyCounter5(c3) + MoneyCounter4(c4);
    return true;
}

bool ReadTaxRates(RegisterLink& link, TaxRates& rates) {
    for (int t = 1; t <= 15; ++t) {
        std::array<std::uint8_t, 2> bytes{};
        if (!ReadBytes(link, memory::kSettingsRead, memory::TaxRecordAddress(t), bytes)) return false;
        rates[static_cast<std::size_t>(t)] = TaxRecord{bytes[0], bytes[1]}.percent();
    }
    return true;
}

// Adds one record to the cash; false when the PLU's price could not be read.
bool AddRecord(RegisterLink& link, const TapeRecord& record, const TaxRates& rates, double& cash) {
    if (record.credit()) return true;
    if (!record.pluSale()) {
        cash += record.isReturn() ? -record.amount() : record.amount();
        return true;
    }
    PluPrice price;
    if (!ReadPluPrice(link, record.pluNumber(), price)) return false;
    const double quantity = record.quantity();
    double amount = RoundedProduct(price.price(), std::fabs(quantity));
    const int tax = record.taxNumber();
    if (tax != 0) amount = RoundedProduct(amount, rates[static_cast<std::size_t>(tax)] / 100.0 + 1.0);
    cash += quantity < 0 ? -amount : amount;
    return true;
}

// Walks one area from its record 0 up to its all-zero record, at most a tape half's records.
bool WalkArea(RegisterLink& link, std::uint8_t space, std::uint16_t first, const TaxRates& rates, double& cash) {
    for (int k = 0; k < memory::kTapeRecordCapacity; ++k) {
        TapeRecord record;
        const auto address = static_cast<std::uint16_t>(first + memory::kSaleRecordBytes * k);
        if (!ReadBytes(link, space, address, record.r)) return false;
        if (record.empty()) return true;
        if (!AddRecord(link, record, rates, cash)) return false;
    }
    return true;
}

}  // namespace

int GetSumm(RegisterLink& link, double& Cash) {
    Cash = 0;
    double cash = 0;
    if (!ReadCounters(link, cash)) return kNoLink;
    Cash = cash;
    std::uint16_t half = 0;
    std::uint8_t shift = 0;
    if (!ReadActiveHalfStart(link, half) || !ReadByte(link, memory::kTapeRead, half, shift)) return kNoLink;
    if (shift == memory::kNoShift) return kOk;
    TaxRates rates{};
    if (!ReadTaxRates(link, rates)) return kNoLink;
    const bool walked =
        WalkArea(link, memory::kSettingsRead, memory::kReceiptRecords, rates, cash) &&
        WalkArea(link, memory::kTapeRead, static_cast<std::uint16_t>(half + memory::kHalfRecordsOffset), rates, cash);
    Cash = cash;
    return walked ? kOk : kNoLink;
}

}  // namespace kassin
