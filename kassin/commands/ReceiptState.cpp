#include "kassin/commands/ReceiptState.h"

#include <algorithm>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/RegisterMemoryMap.h"

namespace kassin {
namespace {

constexpr int kRecordBytes = 6;
// Records below the extension-module byte; a longer receipt cannot exist.
constexpr int kRecordCapacity = (memory::kExtensionModule - memory::kReceiptRecords) / kRecordBytes;
// Records per read: the tape position and 16 records come in one block.
constexpr int kRecordsPerRead = 16;

bool AllZero(const std::uint8_t* record) {
    return std::all_of(record, record + kRecordBytes, [](std::uint8_t b) { return b == 0; });
}

// Counts the records in `count` bytes; true when the all-zero record was among them.
bool CountRecords(const std::uint8_t* bytes, int count, int& records) {
    for (int at = 0; at + kRecordBytes <= count; at += kRecordBytes) {
        if (AllZero(bytes + at)) return true;
        ++records;
    }
    return false;
}

}  // namespace

bool ReadReceiptState(RegisterLink& link, ReceiptState& state) {
    state = ReceiptState{};
    // The write position sits 4 bytes below the records: one read gives both.
    constexpr int kLead = memory::kReceiptRecords - memory::kTapeWritePosition;
    std::array<std::uint8_t, kLead + kRecordsPerRead * kRecordBytes> first{};
    if (!ReadBytes(link, memory::kSettingsRead, memory::kTapeWritePosition, first)) return false;
    state.tapePosition = static_cast<std::uint16_t>(first[0] << 8 | first[1]);
    if (CountRecords(first.data() + kLead, kRecordsPerRead * kRecordBytes, state.records)) return true;
    std::array<std::uint8_t, kRecordsPerRead * kRecordBytes> more{};
    while (state.records < kRecordCapacity) {
        const int records = std::min(kRecordsPerRead, kRecordCapacity - state.records);
        const auto address = static_cast<std::uint16_t>(memory::kReceiptRecords + state.records * kRecordBytes);
        if (!ReadBytes(link, memory::kSettingsRead, address, records * kRecordBytes, more.data())) return false;
        if (CountRecords(more.data(), records * kRecordBytes, state.records)) return true;
    }
    return true;
}

bool ReadMoneyCounters(RegisterLink& link, MoneyCounterBytes& counters) {
    return ReadBytes(link, memory::kSettingsRead, memory::kMoneyCounter1, counters);
}

}  // namespace kassin
