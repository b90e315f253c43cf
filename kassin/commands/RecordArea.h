// An area of 6-byte sale records (the receipt in progress in settings
// memory, the control tape of the active half in tape memory) read in
// blocks of whole records: one ReadMemory brings up to 42 records, never
// past the area's end, and the area holds the last block it read.
#pragma once

#include <array>
#include <cstdint>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/TapeRecords.h"
#include "kassin/link/RegisterLink.h"

namespace kassin {

// The records of the receipt in progress: those below the extension-module byte (255).
inline constexpr int kReceiptAreaRecords =
    (memory::kExtensionModule - memory::kReceiptRecords) / memory::kSaleRecordBytes;

// How the tape walks read the register.
struct TapeBlocks {
    int records = kRecordBlockRecords;   // records per read, 1 ... 42
    // GetSumm reads each PLU's price once per call, a ReadSale pass each
    // PLU's price and name once per pass.
    bool keepPluRecords = true;

    // One read per record and one read of each PLU record per PLU sale.
    static TapeBlocks RecordByRecord() { return TapeBlocks{1, false}; }
};

class RecordArea {
public:
    RecordArea() = default;
    RecordArea(std::uint8_t space, std::uint16_t start, int capacity) { Reset(space, start, capacity); }

    // Another area; drops the block held.
    void Reset(std::uint8_t space, std::uint16_t start, int capacity);
    int Capacity() const { return capacity_; }

    // Reads up to `records` records from record k on (fewer at the area's
    // end) and holds them. False on a link failure, with nothing held.
    bool ReadFrom(RegisterLink& link, int k, int records);
    void Drop() { count_ = 0; }

    // Record k is in the block held.
    bool Holds(int k) const { return k >= first_ && k < first_ + count_; }
    const TapeRecord& At(int k) const { return block_[static_cast<std::size_t>(k - first_)]; }

private:
    std::uint8_t space_ = 0;
    std::uint16_t start_ = 0;
    int capacity_ = 0;
    int first_ = 0;
    int count_ = 0;
    std::array<TapeRecord, kRecordBlockRecords> block_{};
};

}  // namespace kassin
