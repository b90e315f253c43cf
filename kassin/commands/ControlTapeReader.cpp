#include "kassin/commands/ControlTapeReader.h"

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/PasswordTaxCommands.h"
#include "kassin/commands/PluCommands.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/ResultCodes.h"
#include "kassin/commands/TapeRecords.h"
#include "kassin/link/RoundedProduct.h"

namespace kassin {

int ControlTapeReader::ResetReadSale() {
    position_ = 0;
    tape_.Drop();
    plus_.Drop();
    return kOk;
}

void ControlTapeReader::EndPass(int position) {
    position_ = position;
    tape_.Drop();
    plus_.Drop();
}

int ControlTapeReader::StartPass(bool& shiftOpen) {
    area_ = Area::ControlTape;
    tape_.Drop();
    plus_.Drop();
    tapeNumber_ = receipts_ = records_ = 0;
    for (int t = 1; t <= kProgrammableTaxes; ++t) {
        Tax& tax = taxes_[static_cast<std::size_t>(t - 1)];
        const int result = GetTax(link_, t, tax.rate, tax.kind);
        if (result != kOk) return result;
    }
    std::array<std::uint8_t, 2> number{};
    if (!ReadBytes(link_, memory::kSettingsRead, memory::kTapeNumber, number)) return kNoLink;
    tapeNumber_ = number[0] * 256 + number[1];
    if (!ReadActiveHalfStart(link_, halfStart_)) return kNoLink;
    tape_.Reset(memory::kTapeRead, static_cast<std::uint16_t>(halfStart_ + memory::kHalfRecordsOffset),
                memory::kTapeRecordCapacity);
    ShiftRecord shift;
    if (!ReadBytes(link_, memory::kTapeRead, halfStart_, shift.b)) return kNoLink;
    shiftOpen = shift.open();
    if (!shiftOpen) return kOk;
    openingDate_ = shift.openingDateText();
    followingDate_ = shift.followingDateText();
    openingMinutes_ = shift.openingMinutes();
    return kOk;
}

int ControlTapeReader::ReadSale(TapeSale& sale) {
    const int credit = sale.Credit;
    const int taxNumber = sale.TaxNumber;
    sale = TapeSale{};
    sale.Credit = credit;
    sale.TaxNumber = taxNumber;

    if (position_ == 0) {
        bool shiftOpen = false;
        const int started = StartPass(shiftOpen);
        if (started != kOk || !shiftOpen) return started;
    }
    if (position_ >= memory::kTapeRecordCapacity) {
        area_ = Area::ControlTape;
        EndPass(position_);
        return kOk;
    }

    TapeRecord record;
    if (area_ == Area::ControlTape) {
        if (!ReadTapeRecord(record)) return kNoLink;
        if (record.empty()) {
            area_ = Area::ReceiptInProgress;
            position_ = 0;
            tape_.Drop();
        }
    }
    if (area_ == Area::ReceiptInProgress) {
        // A full area ends the pass as an all-zero record does: the bytes
        // after it (extension module, password flag, version) are no record.
        if (position_ >= kReceiptAreaRecords) {
            EndPass(0);
            return kOk;
        }
        const auto address =
            static_cast<std::uint16_t>(memory::kReceiptRecords + memory::kSaleRecordBytes * position_);
        if (!ReadBytes(link_, memory::kSettingsRead, address, record.r)) return kNoLink;
        if (record.empty()) {
            EndPass(0);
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

// The tape record at the current position: from the block read ahead, or
// from a new block; an all-zero record of the block (where the pass would
// leave the tape) is read again on its own, since a sale may have been
// registered since.
bool ControlTapeReader::ReadTapeRecord(TapeRecord& record) {
    if (!tape_.Holds(position_)) {
        if (!tape_.ReadFrom(link_, position_, blocks_.records)) return false;
    } else if (tape_.At(position_).empty()) {
        if (!tape_.ReadFrom(link_, position_, 1)) return false;
    }
    record = tape_.At(position_);
    return true;
}

int ControlTapeReader::DeliverPluSale(int plu, double quantity, int tax, TapeSale& sale) {
    sale.PLUNumber = plu;
    sale.Quantity = quantity;
    // The PLU's records as the pass read them at its first sale, or read
    // now: the price, then the name (a failed name read leaves the price
    // delivered, and nothing kept).
    PluPriceAndName records;
    const PluPriceAndName* kept = plus_.Find(plu);
    if (kept) records = *kept;
    else if (!ReadPluPrice(link_, plu, records.price)) return kNoLink;
    sale.Price = records.price.price();
    sale.Department = records.price.department();
    sale.PLUSign = records.price.sign();
    if (!kept) {
        if (!ReadPluName(link_, plu, records.name)) return kNoLink;
        plus_.Keep(plu, records);
    }
    sale.Name = DecodePluName(records.name);
    sale.BarCode = DecodePluBarcode(records.name);
    sale.Sum = RoundedProduct(sale.Price, sale.Quantity);
    if (tax != 0) sale.Sum += RoundedProduct(sale.Sum, taxes_[static_cast<std::size_t>(tax - 1)].rate / 100.0);
    return kOk;
}

void ControlTapeReader::DeliverFreeSale(double amount, bool isReturn, int department, bool credit, int tax,
                                        TapeSale& sale) {
    sale.PLUNumber = 0;
    sale.Quantity = isReturn ? -1 : 1;
    sale.Price = amount;
    // Sum must be taken before Price is reduced below, because the recorded amount includes the
    // tax. An amount of 110.00 at 10 % keeps Sum 110.00 while Price becomes 100.00.
    sale.Sum = sale.Price * sale.Quantity;
    if (tax != 0) {
        const double rate = taxes_[static_cast<std::size_t>(tax - 1)].rate;
        // A 100 % discount has no price before it: the amount stays.
        if (rate + 100.0 != 0.0) sale.Price = RoundedProduct(sale.Price, 100.0 / (rate + 100.0));
    }
    sale.Department = department;
    sale.Credit = credit ? 1 : 0;
}

}  // namespace kassin
