#include "kassin/commands/RecordArea.h"

#include <algorithm>

namespace kassin {

void RecordArea::Reset(std::uint8_t space, std::uint16_t start, int capacity) {
    space_ = space;
    start_ = start;
    capacity_ = capacity;
    Drop();
}

bool RecordArea::ReadFrom(RegisterLink& link, int k, int records) {
    Drop();
    const int n = std::min({std::max(records, 1), kRecordBlockRecords, capacity_ - k});
    if (k < 0 || n < 1) return false;
    std::array<std::uint8_t, kRecordBlockBytes> bytes{};
    const auto address = static_cast<std::uint16_t>(start_ + memory::kSaleRecordBytes * k);
    if (!ReadRecordBlock(link, space_, address, n, bytes.data())) return false;
    first_ = k;
    count_ = n;
    for (int i = 0; i < n; ++i)
        std::copy_n(bytes.begin() + memory::kSaleRecordBytes * i, memory::kSaleRecordBytes,
                    block_[static_cast<std::size_t>(i)].r.begin());
    return true;
}

}  // namespace kassin
