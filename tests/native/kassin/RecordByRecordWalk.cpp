#include "RecordByRecordWalk.h"

#include <array>
#include <cmath>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/PasswordTaxCommands.h"
#include "kassin/commands/PluCommands.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/ResultCodes.h"
#include "kassin/commands/TapeRecords.h"
#include "kassin/commands/TaxRecords.h"
#include "kassin/link/RoundedProduct.h"

namespace ktest {
namespace record_by_record {

using namespace kassin;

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
    // Counters 1 and 4 add, 2 and 3 subtract: 100, 20, 5 and 10 give 85. Nothing is written to
    // cash until the four reads have succeeded.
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

// The tape's amounts are whole hundredths: so is their sum, whatever the
// doubles added up to.
double ToHundredths(double cash) { return std::round(cash * 100.0) / 100.0; }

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
    // The size is worked out from the absolute quantity and the sign put back last, so a return
    // rounds like the sale it mirrors. Price 2.00, quantity -3 and a 10 % tax: 6.00, then 6.60,
    // then cash falls by 6.60.
    double amount = RoundedProduct(price.price(), std::fabs(quantity));
    const int tax = record.taxNumber();
    if (tax != 0) amount = RoundedProduct(amount, rates[static_cast<std::size_t>(tax)] / 100.0 + 1.0);
    cash += quantity < 0 ? -amount : amount;
    return true;
}

// Walks one area from its record 0 up to its all-zero record or its last record.
bool WalkArea(RegisterLink& link, std::uint8_t space, int first, int records, const TaxRates& rates, double& cash) {
    for (int k = 0; k < records; ++k) {
        TapeRecord record;
        const auto address = static_cast<std::uint16_t>(first + 6 * k);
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
    Cash = ToHundredths(cash);
    std::uint16_t half = 0;
    std::uint8_t shift = 0;
    if (!ReadActiveHalfStart(link, half) || !ReadByte(link, memory::kTapeRead, half, shift)) return kNoLink;
    if (shift == memory::kNoShift) return kOk;
    TaxRates rates{};
    if (!ReadTaxRates(link, rates)) return kNoLink;
    const bool walked =
        WalkArea(link, memory::kSettingsRead, kReceiptAreaStart, kReceiptAreaRecords, rates, cash) &&
        WalkArea(link, memory::kTapeRead, half + kTapeHalfRecordsOffset, kTapeHalfRecords, rates, cash);
    Cash = ToHundredths(cash);
    return walked ? kOk : kNoLink;
}



int ControlTapeReader::ResetReadSale() {
    position_ = 0;
    return kOk;
}

int ControlTapeReader::StartPass(bool& shiftOpen) {
    area_ = Area::ControlTape;
    tapeNumber_ = receipts_ = records_ = 0;
    for (int t = 1; t <= 16; ++t) {
        Tax& tax = taxes_[static_cast<std::size_t>(t - 1)];
        const int result = GetTax(link_, t, tax.rate, tax.kind);
        if (result != kOk) return result;
    }
    std::array<std::uint8_t, 2> number{};
    if (!ReadBytes(link_, memory::kSettingsRead, memory::kTapeNumber, number)) return kNoLink;
    // High byte first: 0x07 and 0xDA give 7 * 256 + 218 = 2010.
    tapeNumber_ = number[0] * 256 + number[1];
    if (!ReadActiveHalfStart(link_, halfStart_)) return kNoLink;
    ShiftRecord shift;
    if (!ReadBytes(link_, memory::kTapeRead, halfStart_, shift.b)) return kNoLink;
    shiftOpen = shift.open();
    // A closed shift is kOk with shiftOpen false; position_ stays 0, so the next ReadSale looks at
    // the shift again.
    if (!shiftOpen) return kOk;
    openingDate_ = shift.openingDateText();
    followingDate_ = shift.followingDateText();
    openingMinutes_ = shift.openingMinutes();
    return kOk;
}

int ControlTapeReader::ReadSale(kassin::TapeSale& sale) {
    const int credit = sale.Credit;
    const int taxNumber = sale.TaxNumber;
    sale = kassin::TapeSale{};
    sale.Credit = credit;
    sale.TaxNumber = taxNumber;

    if (position_ == 0) {
        bool shiftOpen = false;
        const int started = StartPass(shiftOpen);
        if (started != kOk || !shiftOpen) return started;
    }
    if (position_ >= kTapeHalfRecords) {
        area_ = Area::ControlTape;
        return kOk;
    }

    TapeRecord record;
    if (area_ == Area::ControlTape) {
        const auto address = static_cast<std::uint16_t>(halfStart_ + kTapeHalfRecordsOffset + 6 * position_);
        if (!ReadBytes(link_, memory::kTapeRead, address, record.r)) return kNoLink;
        if (record.empty()) {
            area_ = Area::ReceiptInProgress;
            position_ = 0;
        }
    }
    if (area_ == Area::ReceiptInProgress) {
        if (position_ >= kReceiptAreaRecords) {   // a full area: the pass ends
            position_ = 0;
            return kOk;
        }
        const auto address = static_cast<std::uint16_t>(kReceiptAreaStart + 6 * position_);
        if (!ReadBytes(link_, memory::kSettingsRead, address, record.r)) return kNoLink;
        if (record.empty()) {
            position_ = 0;
            return kOk;
        }
    }

    ++position_;
    ++records_;
    sale.RecordClass = record.recordClass();
    const int tax = record.taxNumber();
    sale.TaxNumber = tax;
    if (record.receiptStart()) {
        const int minutes = record.receiptMinutes();
        sale.DateTimeString =
            (minutes < openingMinutes_ ? followingDate_ : openingDate_) + " " + ReceiptTimeText(minutes);
        ++receipts_;
    }
    if (record.pluSale()) {
        sale.Credit = record.credit() ? 1 : 0;
        if (DeliverPluSale(record.pluNumber(), record.quantity(), tax, sale) != kOk) return kNoLink;
    } else {
        DeliverFreeSale(record.amount(), record.isReturn(), record.department(), record.credit(), tax, sale);
    }
    sale.ControlTypeNumber = tapeNumber_;
    sale.SaleNumber = records_;
    sale.CheckNumber = receipts_;
    if (tax > 0) {
        sale.Tax = taxes_[static_cast<std::size_t>(tax - 1)].rate;
        sale.TaxSign = taxes_[static_cast<std::size_t>(tax - 1)].kind;
    }
    return kOk;
}

int ControlTapeReader::DeliverPluSale(int plu, double quantity, int tax, kassin::TapeSale& sale) {
    sale.PLUNumber = plu;
    sale.Quantity = quantity;
    PluPrice price;
    if (!ReadPluPrice(link_, plu, price)) return kNoLink;
    sale.Price = price.price();
    sale.Department = price.department();
    sale.PLUSign = price.sign();
    PluNameBytes name{};
    if (!ReadPluName(link_, plu, name)) return kNoLink;
    sale.Name = DecodePluName(name);
    sale.BarCode = DecodePluBarcode(name);
    // Tax is rounded apart and then added, and the quantity keeps its sign: price 10.00, quantity
    // -2 and 10 % give -20.00 - 2.00 = -22.00. Price stays without tax.
    sale.Sum = RoundedProduct(sale.Price, sale.Quantity);
    if (tax != 0) sale.Sum += RoundedProduct(sale.Sum, taxes_[static_cast<std::size_t>(tax - 1)].rate / 100.0);
    return kOk;
}

void ControlTapeReader::DeliverFreeSale(double amount, bool isReturn, int department, bool credit, int tax,
                                        kassin::TapeSale& sale) {
    sale.PLUNumber = 0;
    sale.Quantity = isReturn ? -1 : 1;
    sale.Price = amount;
    // Taken before the tax is removed from Price: amount 110 at 10 % gives Sum 110 and Price 110 *
    // 100 / 110 = 100.
    sale.Sum = sale.Price * sale.Quantity;
    if (tax != 0) {
        const double rate = taxes_[static_cast<std::size_t>(tax - 1)].rate;
        // A 100 % discount has no price before it: the amount stays.
        if (rate + 100.0 != 0.0) sale.Price = RoundedProduct(sale.Price, 100.0 / (rate + 100.0));
    }
    sale.Department = department;
    sale.Credit = credit ? 1 : 0;
}


}  // namespace record_by_record
}  // namespace ktest
