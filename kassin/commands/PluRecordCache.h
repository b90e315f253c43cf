// The PLU price and name records that one ReadSale pass has read, so that
// a PLU sold again later in the same pass is not read again. The pass
// drops them at its start and its end, at ResetReadSale and when the
// component writes a PLU record; a PLU reprogrammed from the register's
// keyboard meanwhile reads as the pass first found it.
#pragma once

#include <cstddef>
#include <map>

#include "kassin/commands/PluRecords.h"

namespace kassin {

struct PluPriceAndName {
    PluPrice price;
    PluNameBytes name{};
};

class PluRecordCache {
public:
    // `keep` false: nothing is kept, every sale reads the records.
    explicit PluRecordCache(bool keep) : keep_(keep) {}

    // The PLU's records as kept, or null.
    const PluPriceAndName* Find(int plu) const;
    // Both records of the PLU, read whole.
    void Keep(int plu, const PluPriceAndName& records);
    void Drop() { kept_.clear(); }
    std::size_t Kept() const { return kept_.size(); }

private:
    bool keep_;
    std::map<int, PluPriceAndName> kept_;
};

}  // namespace kassin
