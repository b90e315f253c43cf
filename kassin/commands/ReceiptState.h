// What the register shows of the receipt in its settings memory, read to find
// out whether a command that changes the receipt ran when its answer was
// lost or garbled: the records of the receipt in progress (a department adds
// one, cancelling a sale removes one, closing moves them all onto the tape)
// and the money counters (cash in and out change them). The record a
// department added is also held against what the register was told for the
// sale, so that a block a stray byte shifted on the line (which the plain sum
// of an execute block cannot see) does not pass as the sale sent.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kassin/commands/TapeRecords.h"
#include "kassin/link/RegisterLink.h"

namespace kassin {

struct ReceiptRecords {
    int count = 0;
    SaleRecordBytes last{};   // record count - 1, when count > 0
};

// Counts the records of the receipt in progress, up to the first all-zero
// one, and keeps the last of them. `expected` is a guess (the count last seen
// or the one a command makes), checked with one short read of the records
// around it; the whole area is read only when the guess was wrong. False on a
// link failure.
bool ReadReceiptRecords(RegisterLink& link, int expected, ReceiptRecords& records);
bool ReadReceiptRecordCount(RegisterLink& link, int expected, int& records);
// Every record of the receipt in progress, up to the first all-zero one,
// read in blocks from record 0; the first block covers `expected` records and
// two more. False on a link failure.
using ReceiptRecordList = std::vector<SaleRecordBytes>;
bool ReadReceiptRecordList(RegisterLink& link, int expected, ReceiptRecordList& list);
// Record `index` (0-based) of the receipt in progress.
bool ReadReceiptRecord(RegisterLink& link, int index, SaleRecordBytes& record);

// The four money counters (0x0134 ... 0x0146) as they stand.
using MoneyCounterBytes = std::array<std::uint8_t, 19>;
bool ReadMoneyCounters(RegisterLink& link, MoneyCounterBytes& counters);

// What the register was told, and took, for the sale in progress since the
// last registration: what a department's record must then show. A part the
// component cannot be sure of is unknown and not judged.
struct PendingSale {
    enum class Goods { None, Unknown, Free, Plu };
    Goods goods = Goods::None;
    std::int64_t priceThousandths = 0;       // Goods::Free
    int plu = 0;                             // Goods::Plu
    bool quantityKnown = true;
    bool quantityEntered = false;            // a quantity went since the last registration
    std::int64_t quantityThousandths = 1000;
    bool taxKnown = true;
    int tax = 0;                             // 0: none
    int taxRateHundredths = 0;               // of a percent; negative for a discount

    // After a registration or a close the register holds nothing pending.
    void Clear() { *this = PendingSale{}; }
    void Forget() {
        goods = Goods::Unknown;
        quantityKnown = taxKnown = false;
    }
};

// Whether the record a department added can be the sale sent: a free sale's
// department, and its amount when price, quantity and tax are known (the
// product with the sale's tax, rounded either way, as the register's own
// rounding is its matter); a PLU sale's number and quantity; the tax number.
bool RecordFits(const SaleRecordBytes& record, const PendingSale& sale, int department);

}  // namespace kassin
