// Reading the shift's records one by one: first the control tape of the
// active half, then the receipt in progress, each record fully decoded.
// The pass ends at the receipt's all-zero record or after the last record
// its area holds; it stops at the tape's 2560th record until ResetReadSale.
// The pass state lives as long as the reader (one per process).
//
// The control tape is read ahead in blocks within a pass: during a shift
// the records before the first all-zero one do not change, so they are
// delivered from the block; an all-zero record of a block is read again on
// its own before the pass leaves the tape (a sale may have been registered
// since). The receipt in progress is read record by record. Each PLU's
// price and name records are read once per pass, at its first sale, and
// kept until the pass ends, ResetReadSale or PluRecordsChanged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kassin/commands/PluRecordCache.h"
#include "kassin/commands/RecordArea.h"
#include "kassin/commands/TaxRecords.h"
#include "kassin/link/RegisterLink.h"

namespace kassin {

// One delivered record. ReadSale clears every field but Credit and
// TaxNumber, which keep their values until a record sets them.
struct TapeSale {
    int ControlTypeNumber = 0;
    int CheckNumber = 0;
    int RecordClass = 0;           // 1 ... 4
    int SaleNumber = 0;            // 0: nothing more to read
    std::string DateTimeString;    // set on a receipt's first record: "31.12.99 10:09"
    int PLUNumber = 0;
    int PLUSign = 0;
    int Credit = 0;
    std::string Name;
    std::string BarCode;
    double Price = 0;
    double Quantity = 0;
    int Department = 0;
    int TaxNumber = 0;
    double Tax = 0;
    int TaxSign = 0;
    double Sum = 0;
};

class ControlTapeReader {
public:
    explicit ControlTapeReader(RegisterLink& link, TapeBlocks blocks = TapeBlocks{})
        : link_(link), blocks_(blocks), plus_(blocks.keepPluRecords) {}

    // The next ReadSale starts a new pass; what was read ahead is dropped.
    int ResetReadSale();
    // 0 with the next record (SaleNumber 0 when there is none), -1 on a link failure.
    int ReadSale(TapeSale& sale);
    // A PLU record may have changed (the component wrote one, or set a
    // price by PLU): the pass reads the PLUs again.
    void PluRecordsChanged() { plus_.Drop(); }

    int Position() const { return position_; }
    // The PLUs whose records the pass holds.
    std::size_t KeptPlus() const { return plus_.Kept(); }

private:
    enum class Area { ControlTape, ReceiptInProgress };
    struct Tax {
        double rate = 0;
        int kind = 0;
    };

    int StartPass(bool& shiftOpen);
    // The pass is over: the next ReadSale starts a new one (position 0),
    // or the pass stays at the full tape's end until ResetReadSale.
    void EndPass(int position);
    bool ReadTapeRecord(TapeRecord& record);
    int DeliverPluSale(int plu, double quantity, int tax, TapeSale& sale);
    void DeliverFreeSale(double amount, bool isReturn, int department, bool credit, int tax, TapeSale& sale);

    RegisterLink& link_;
    TapeBlocks blocks_;
    RecordArea tape_;   // the control tape's block read ahead
    PluRecordCache plus_;
    int position_ = 0;
    Area area_ = Area::ControlTape;
    std::uint16_t halfStart_ = 0;
    int tapeNumber_ = 0;
    int receipts_ = 0;
    int records_ = 0;
    std::string openingDate_;
    std::string followingDate_;
    int openingMinutes_ = 0;
    std::array<Tax, kProgrammableTaxes> taxes_{};
};

}  // namespace kassin
