// ReceiptImage: the pre-transfer check and the transfer of the image into
// the register's working memory, in the exact order of writes, the final key
// "ВВ" and the completion check.
#include <cmath>
#include <cstdlib>

#include "rivona/zelvar12/ReceiptImage.h"
#include "rivona/zelvar12/Zelvar12Device.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Zelvar12Keys.h"

namespace rivona {
namespace {

bool NearFullHour(int minute) { return minute == 0 || minute == 59; }

}  // namespace

bool ReceiptImage::Write(std::uint16_t address, const Bytes& bytes) { return device_.WriteBlock(address, bytes); }

bool ReceiptImage::Write(std::uint16_t address, std::uint8_t byte) { return device_.WriteBlock(address, byte); }

bool ReceiptImage::WriteInternalByte(std::uint8_t address, std::uint8_t byte) { return device_.WriteInternal(address, byte); }

bool ReceiptImage::CheckRegisterReady() {
    const FirmwareMap& map = device_.Map();
    // 1-2. Clock: compared only away from a full hour.
    DateTime reg;
    if (!device_.ReadClock(reg)) return false;
    const DateTime pc = device_.PcNow();
    clockSync_ = false;
    if (!NearFullHour(reg.minute) && !NearFullHour(pc.minute)) {
        if (reg.year % 100 != pc.year % 100 || reg.month != pc.month || reg.day != pc.day || reg.hour != pc.hour) {
            device_.SetLastError(kErrClock);
            return false;
        }
        clockSync_ = true;
    }
    // 3. Payment memory.
    int count = 0;
    if (!device_.CountPaymentRecords(count)) return false;
    device_.SetSavedPaymentCount(count);
    if (count > kMaxPaymentRecords) {
        device_.SetLastError(kErrTape);
        return false;
    }
    // 4-5.
    if (!device_.CheckIdleState()) return false;
    if (!device_.EmulateKeys(kKeysSubtotal)) return false;
    // 6. Control tape.
    std::uint8_t tape = 0;
    if (!device_.ReadBlock(map.TapeState, 1, &tape)) return false;
    if (tape == 3) {
        device_.SetLastError(kErrTape);
        return false;
    }
    // 7.
    if (!device_.CheckPaper()) return false;
    // 8-9. Cash.
    if (return_) {
        double drawer = 0;
        if (!device_.ReadDrawerCash(drawer)) return false;
        if (std::fabs(total_) > drawer) {
            device_.SetLastError(kErrDrawerCash);
            return false;
        }
    } else if (cash_ != 0 && total_ > cash_) {
        device_.SetLastError(kErrCashTooLow);
        return false;
    }
    device_.SetLastError(kErrOk);
    return true;
}

bool ReceiptImage::TransferAndPrint() {
    // 1.
    if (!CheckRegisterReady()) return false;
    const FirmwareMap& map = device_.Map();
    const int version = device_.Version();
    const int count = PurchaseCount();
    // 2.
    if (clockSync_ && !device_.WriteClock(device_.PcNow())) return false;
    // 3. Purchases: kind, price and quantity, name blocks.
    for (int i = 0; i < count; ++i) {
        if (!Write(static_cast<std::uint16_t>(map.KindArea + i), KindByte(i))) return false;
        if (!Write(static_cast<std::uint16_t>(map.PriceArea + 9 * i), PriceQuantityBytes(i))) return false;
        if (nameLines_ > 0 &&
            !Write(static_cast<std::uint16_t>(map.NameArea + kBlockBytes * nameLines_ * i), NameBlocks(i)))
            return false;
    }
    // 4-5. Header and footer lines, each list closed by a 0 byte.
    auto writeLines = [&](std::uint16_t area, const std::vector<std::string>& lines) {
        if (lines.empty()) return true;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!Write(static_cast<std::uint16_t>(area + kBlockBytes * i), TitleLineBytes(lines[i]))) return false;
        return Write(static_cast<std::uint16_t>(area + kBlockBytes * lines.size()), std::uint8_t{0});
    };
    if (!writeLines(map.HeaderArea, header_)) return false;
    if (!writeLines(map.FooterArea, footer_)) return false;
    // 6.
    if (!Write(map.HeaderEndMark, std::uint8_t{3})) return false;
    // 7-8.
    if (version == 23 && count > 0 && !device_.EmulateKeys(kKeysPointZeroZero)) return false;
    if (version == 22 && !WriteInternalByte(0x49, 1)) return false;
    // 9. The receipt's control bytes, only with purchases.
    if (count > 0) {
        if (cash_ != 0 && !return_) {
            if (!Write(map.CashTendered, CashBytes())) return false;
            if (!Write(map.NoCashAmountFlag, std::uint8_t{0})) return false;
        } else if (!Write(map.NoCashAmountFlag, std::uint8_t{1})) {
            return false;
        }
        if (!Write(map.ReceiptFlag1, std::uint8_t{1})) return false;
        if (device_.DiscountMode() && !return_) {
            const std::uint8_t kind = discount_ == 0 ? 0 : (discount_ > 0 ? 1 : 2);
            if (!Write(map.DiscountKind, kind)) return false;
            if (!Write(map.DiscountPercent, static_cast<std::uint8_t>(std::abs(discount_)))) return false;
        } else if (!Write(map.DiscountKind, std::uint8_t{0})) {
            return false;
        }
        if (!Write(map.ReturnFlag, static_cast<std::uint8_t>(return_ ? 1 : 0))) return false;
        if (!Write(map.NameLinesByte, static_cast<std::uint8_t>(nameLines_))) return false;
        if (!Write(map.ReceiptFlag2, std::uint8_t{1})) return false;
        if (version == 22 && !WriteInternalByte(0x58, static_cast<std::uint8_t>(count))) return false;
        if (!Write(map.PurchaseCount, static_cast<std::uint8_t>(count))) return false;
        if (!Write(map.ReceiptFlag3, std::uint8_t{1})) return false;
        if (version == 22) {
            if (!WriteInternalByte(0x56, 1)) return false;
            if (!WriteInternalByte(0x46, 0)) return false;
            if (!WriteInternalByte(0x47, 0)) return false;
            if (!WriteInternalByte(0x50, 5)) return false;
        }
        if (!Write(map.NonCashFlag, static_cast<std::uint8_t>(NonCash && !return_ ? 1 : 0))) return false;
    }
    // 10-11. The register prints.
    if (!Write(map.CommandByte, std::uint8_t{0x13})) return false;
    if (!device_.EmulateKeys(kKeysEnter)) return false;
    // 12-13. The completion check.
    std::uint8_t printStatus = 0;
    if (!device_.ReadBlock(map.PrintStatus, 1, &printStatus)) return false;
    if (printStatus == 2) {
        device_.SetLastError(kErrNoPaper);
        return false;
    }
    int after = 0;
    if (!device_.CountPaymentRecords(after)) return false;
    if (after - device_.SavedPaymentCount() < count) {
        device_.SetLastError(kErrIncomplete);
        return false;
    }
    // 14.
    ClearPurchases();
    cash_ = 0;
    discount_ = 0;
    device_.SetLastError(kErrOk);
    return true;
}

}  // namespace rivona
