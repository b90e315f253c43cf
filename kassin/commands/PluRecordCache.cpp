#include "kassin/commands/PluRecordCache.h"

namespace kassin {

const PluPriceAndName* PluRecordCache::Find(int plu) const {
    const auto found = kept_.find(plu);
    return found == kept_.end() ? nullptr : &found->second;
}

void PluRecordCache::Keep(int plu, const PluPriceAndName& records) {
    if (keep_) kept_[plu] = records;
}

}  // namespace kassin
