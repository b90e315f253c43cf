#include "kassin/commands/ReceiptState.h"

#include <algorithm>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/RegisterMemoryMap.h"

namespace kassin {
namespace {

constexpr int kRecordBytes = 6;
// Records below the extension-module byte; a longer receipt cannot exist.
constexpr int kRecordCapacity = (memory::kExtensionModule - memory::kReceiptRecords) / kRecordBytes;
constexpr int kRecordsPerRead = 16;

std::uint16_t RecordAddress(int k) { return static_cast<std::uint16_t>(memory::kReceiptRecords + k * kRecordBytes); }

bool AllZero(const std::uint8_t* record) {
    return std::all_of(record, record + kRecordBytes, [](std::uint8_t b) { return b == 0; });
}

bool CountAll(RegisterLink& link, int& records) {
    std::array<std::uint8_t, kRecordsPerRead * kRecordBytes> bytes{};
    records = 0;
    while (records < kRecordCapacity) {
        const int n = std::min(kRecordsPerRead, kRecordCapacity - records);
        if (!ReadBytes(link, memory::kSettingsRead, RecordAddress(records), n * kRecordBytes, bytes.data()))
            return false;
        for (int k = 0; k < n; ++k, ++records)
            if (AllZero(bytes.data() + k * kRecordBytes)) return true;
    }
    return true;
}

}  // namespace

bool ReadReceiptRecordCount(RegisterLink& link, int expected, int& records) {
    // Records are contiguous from 0: the count is the first all-zero record of
    // a window around the guess, when a record in the window precedes it (or
    // the window starts at 0). The window covers the guess and one either side.
    constexpr int kWindow = 4;
    const int first = std::clamp(expected - 2, 0, kRecordCapacity - kWindow);
    std::array<std::uint8_t, kWindow * kRecordBytes> bytes{};
    if (!ReadBytes(link, memory::kSettingsRead, RecordAddress(first), kWindow * kRecordBytes, bytes.data()))
        return false;
    for (int k = 0; k < kWindow; ++k) {
        if (!AllZero(bytes.data() + k * kRecordBytes)) continue;
        if (k == 0 && first > 0) break;   // where the records end below the window is not known
        records = first + k;
        return true;
    }
    return CountAll(link, records);
}

bool ReadMoneyCounters(RegisterLink& link, MoneyCounterBytes& counters) {
    return ReadBytes(link, memory::kSettingsRead, memory::kMoneyCounter1, counters);
}

}  // namespace kassin
