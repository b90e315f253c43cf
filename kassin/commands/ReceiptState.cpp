#include "kassin/commands/ReceiptState.h"

#include <algorithm>
#include <cmath>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/RegisterMemoryMap.h"

namespace kassin {
namespace {

constexpr int kRecordBytes = memory::kSaleRecordBytes;
// Records below the extension-module byte; a longer receipt cannot exist.
constexpr int kRecordCapacity = (memory::kExtensionModule - memory::kReceiptRecords) / kRecordBytes;
constexpr int kRecordsPerRead = 16;

std::uint16_t RecordAddress(int k) { return static_cast<std::uint16_t>(memory::kReceiptRecords + k * kRecordBytes); }

bool AllZero(const std::uint8_t* record) {
    return std::all_of(record, record + kRecordBytes, [](std::uint8_t b) { return b == 0; });
}

void Keep(const std::uint8_t* record, SaleRecordBytes& out) { std::copy(record, record + kRecordBytes, out.begin()); }

bool CountAll(RegisterLink& link, ReceiptRecords& records) {
    std::array<std::uint8_t, kRecordsPerRead * kRecordBytes> bytes{};
    records = ReceiptRecords{};
    while (records.count < kRecordCapacity) {
        const int n = std::min(kRecordsPerRead, kRecordCapacity - records.count);
        if (!ReadBytes(link, memory::kSettingsRead, RecordAddress(records.count), n * kRecordBytes, bytes.data()))
            return false;
        for (int k = 0; k < n; ++k, ++records.count) {
            const std::uint8_t* record = bytes.data() + k * kRecordBytes;
            if (AllZero(record)) return true;
            Keep(record, records.last);
        }
    }
    return true;
}

// The largest amount a record holds (25 bits of hundredths) and the largest
// quantity a PLU record holds (14 bits, units or thousandths).
constexpr std::int64_t kMaxPrice = 33554431 * 10;
constexpr std::int64_t kMaxQuantity = 999999999;
constexpr int kMaxRecordQuantity = 16383;

std::int64_t FreeSaleHundredths(const SaleRecordBytes& r) {
    return static_cast<std::int64_t>(r[2] & 0x01) << 24 | static_cast<std::int64_t>(r[3]) << 16 |
           static_cast<std::int64_t>(r[4]) << 8 | r[5];
}

// The price times the quantity, with the sale's tax, lies within one step of
// rounding of the amount recorded (two with a tax: the register may round the
// product before it applies the rate).
bool AmountFits(std::int64_t recorded, const PendingSale& sale) {
    if (sale.priceThousandths <= 0 || sale.priceThousandths > kMaxPrice || sale.quantityThousandths <= 0 ||
        sale.quantityThousandths > kMaxQuantity)
        return true;   // never sent as such: nothing to judge
    const std::int64_t millionths = sale.priceThousandths * sale.quantityThousandths;
    if (sale.tax == 0) return recorded >= millionths / 10000 && recorded <= (millionths + 9999) / 10000;
    const long double exact = millionths / 10000.0L * (10000 + sale.taxRateHundredths) / 10000.0L;
    return recorded >= static_cast<std::int64_t>(std::floor(exact)) - 1 &&
           recorded <= static_cast<std::int64_t>(std::ceil(exact)) + 1;
}

bool PluQuantityFits(const SaleRecordBytes& r, std::int64_t thousandths) {
    const bool fraction = thousandths % 1000 != 0;
    if ((fraction ? thousandths : thousandths / 1000) > kMaxRecordQuantity) return true;   // not recordable as such
    const int raw = ((r[2] & 0x1F) | (r[4] & 0x20)) * 256 + r[3];
    return ((r[4] & 0x40) ? raw : std::int64_t{raw} * 1000) == thousandths;
}

}  // namespace

bool ReadReceiptRecords(RegisterLink& link, int expected, ReceiptRecords& records) {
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
        records = ReceiptRecords{};
        records.count = first + k;
        if (k > 0) Keep(bytes.data() + (k - 1) * kRecordBytes, records.last);
        return true;
    }
    return CountAll(link, records);
}

bool ReadReceiptRecordCount(RegisterLink& link, int expected, int& records) {
    ReceiptRecords read;
    if (!ReadReceiptRecords(link, expected, read)) return false;
    records = read.count;
    return true;
}

bool ReadReceiptRecordList(RegisterLink& link, int expected, ReceiptRecordList& list) {
    list.clear();
    std::array<std::uint8_t, kRecordBlockBytes> bytes{};
    int block = std::clamp(expected + 2, 4, kRecordBlockRecords);
    for (int first = 0; first < kRecordCapacity; first += block, block = kRecordBlockRecords) {
        block = std::min(block, kRecordCapacity - first);
        if (!ReadRecordBlock(link, memory::kSettingsRead, RecordAddress(first), block, bytes.data())) return false;
        for (int k = 0; k < block; ++k) {
            const std::uint8_t* record = bytes.data() + k * kRecordBytes;
            if (AllZero(record)) return true;
            list.emplace_back();
            Keep(record, list.back());
        }
    }
    return true;
}

bool ReadReceiptRecord(RegisterLink& link, int index, SaleRecordBytes& record) {
    return ReadBytes(link, memory::kSettingsRead, RecordAddress(index), record);
}

bool ReadMoneyCounters(RegisterLink& link, MoneyCounterBytes& counters) {
    return ReadBytes(link, memory::kSettingsRead, memory::kMoneyCounter1, counters);
}

bool RecordFits(const SaleRecordBytes& bytes, const PendingSale& sale, int department) {
    using Goods = PendingSale::Goods;
    const TapeRecord record{bytes};
    if (sale.taxKnown && record.taxNumber() != sale.tax) return false;
    if (record.pluSale()) {
        if (sale.goods == Goods::Free) return false;
        if (sale.goods != Goods::Plu) return true;
        return record.pluNumber() == sale.plu && (!sale.quantityKnown || PluQuantityFits(bytes, sale.quantityThousandths));
    }
    if (record.department() != department || sale.goods == Goods::Plu) return false;
    if (sale.goods != Goods::Free || !sale.quantityKnown || !sale.taxKnown) return true;
    return AmountFits(FreeSaleHundredths(bytes), sale);
}

}  // namespace kassin
