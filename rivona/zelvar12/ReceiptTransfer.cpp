// ReceiptImage: the pre-transfer check and the transfer of the image into
// the register's working memory, in the exact order of writes, the read-back
// of everything written, the final key "ВВ" and the completion check.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "rivona/zelvar12/ReceiptImage.h"
#include "rivona/zelvar12/Zelvar12Device.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Zelvar12Keys.h"
#include "rivona/zelvar12/Zelvar12LogText.h"

namespace rivona {
namespace {

bool NearFullHour(int minute) { return minute == 0 || minute == 59; }

std::string Money(double amount) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
}

}  // namespace

bool ReceiptImage::Write(std::uint16_t address, const Bytes& bytes) {
    NoteWritten(address, bytes.data(), bytes.size());
    return device_.WriteBlock(address, bytes);
}

bool ReceiptImage::Write(std::uint16_t address, std::uint8_t byte) {
    NoteWritten(address, &byte, 1);
    return device_.WriteBlock(address, byte);
}

bool ReceiptImage::WriteInternalByte(std::uint8_t address, std::uint8_t byte) { return device_.WriteInternal(address, byte); }

bool ReceiptImage::WriteInternalBytes(const InternalBytes& list) {
    for (std::size_t i = 0; i < list.count; ++i)
        if (!WriteInternalByte(list.bytes[i].address, list.bytes[i].value)) return false;
    return true;
}

bool ReceiptImage::CheckRegisterReady() {
    const FirmwareMap& map = device_.Map();
    // The register clock must agree with the PC's to the hour; near a full
    // hour (minutes 0 or 59 on either side) it is neither compared nor set.
    DateTime reg;
    if (!device_.ReadClock(reg)) return false;
    const DateTime pc = device_.PcNow();
    common::ExchangeLog& log = device_.Log();
    clockSync_ = false;
    if (!NearFullHour(reg.minute) && !NearFullHour(pc.minute)) {
        if (reg.year % 100 != pc.year % 100 || reg.month != pc.month || reg.day != pc.day || reg.hour != pc.hour) {
            if (log.on())
                log.note("register clock " + logtext::ClockText(reg) + ", PC " + logtext::ClockText(pc) +
                         ": the date or hour differs, error 27");
            device_.SetLastError(kErrClock);
            return false;
        }
        clockSync_ = true;
    }
    if (log.on())
        log.note("register clock " + logtext::ClockText(reg) + ", PC " + logtext::ClockText(pc) +
                 (clockSync_ ? ": the register takes the PC's minutes" : ": near a full hour, not compared"));
    // The payment memory must have room; the count is kept for the
    // completion check after printing.
    int count = 0;
    if (!device_.CountPaymentRecords(count)) return false;
    device_.SetSavedPaymentCount(count);
    if (log.on()) log.note("payment records before the print: " + std::to_string(count));
    if (count > kMaxPaymentRecords) {
        if (log.on()) log.note("more than 1180 payment records: error 8");
        device_.SetLastError(kErrTape);
        return false;
    }
    // The register must stand idle in "Касса"; the subtotal key then
    // starts the receipt.
    if (!device_.CheckIdleState()) return false;
    if (!device_.EmulateKeys(kKeysSubtotal)) return false;
    // A full control tape must be printed out first.
    std::uint8_t tape = 0;
    if (!device_.ReadBlock(map.TapeState, 1, &tape)) return false;
    if (tape == kTapeMustBePrinted) {
        device_.SetLastError(kErrTape);
        return false;
    }
    if (!device_.CheckPaper()) return false;
    // A return needs its total in the drawer; a sale needs the cash tendered
    // (when given) to cover its total.
    if (return_) {
        double drawer = 0;
        if (!device_.ReadDrawerCash(drawer)) return false;
        if (std::fabs(total_) > drawer) {
            if (log.on()) log.note("return of " + Money(std::fabs(total_)) + " above the drawer cash: error 20");
            device_.SetLastError(kErrDrawerCash);
            return false;
        }
    } else if (cash_ != 0 && total_ > cash_) {
        if (log.on()) log.note("total " + Money(total_) + " above the cash tendered " + Money(cash_) + ": error 21");
        device_.SetLastError(kErrCashTooLow);
        return false;
    }
    device_.SetLastError(kErrOk);
    return true;
}

bool ReceiptImage::TransferAndPrint() {
    printRequested_ = false;
    written_.clear();
    readBack_ = ReadBackStats{};
    common::ExchangeLog& log = device_.Log();
    if (log.on())
        log.note(std::string(return_ ? "return" : "sale") + " receipt: " + std::to_string(PurchaseCount()) +
                 " purchase(s), total " + Money(total_) + ", cash " + Money(cash_) + ", " +
                 std::to_string(header_.size()) + " header and " + std::to_string(footer_.size()) + " footer line(s)");
    if (!CheckRegisterReady()) return false;
    const FirmwareMap& map = device_.Map();
    const int count = PurchaseCount();
    // Within the same hour the PC's minutes go into the register clock.
    if (clockSync_ && !device_.WriteClock(device_.PcNow())) return false;
    // Each purchase: its kind byte, its price and quantity, its name blocks.
    for (int i = 0; i < count; ++i) {
        if (!Write(static_cast<std::uint16_t>(map.KindArea + i), KindByte(i))) return false;
        if (!Write(static_cast<std::uint16_t>(map.PriceArea + 9 * i), PriceQuantityBytes(i))) return false;
        if (nameLines_ > 0 &&
            !Write(static_cast<std::uint16_t>(map.NameArea + kBlockBytes * nameLines_ * i), NameBlocks(i)))
            return false;
    }
    // Header and footer lines, each list closed by a 0 byte; an empty list
    // writes nothing.
    auto writeLines = [&](std::uint16_t area, const std::vector<std::string>& lines) {
        if (lines.empty()) return true;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!Write(static_cast<std::uint16_t>(area + kBlockBytes * i), TitleLineBytes(lines[i]))) return false;
        return Write(static_cast<std::uint16_t>(area + kBlockBytes * lines.size()), std::uint8_t{0});
    };
    if (!writeLines(map.HeaderArea, header_)) return false;
    if (!writeLines(map.FooterArea, footer_)) return false;
    if (!Write(map.HeaderEndMark, kHeaderEndValue)) return false;
    if (map.pointZeroZeroKeys && count > 0 && !device_.EmulateKeys(kKeysPointZeroZero)) return false;
    if (!WriteInternalBytes(map.afterHeader)) return false;
    // The receipt's control bytes, only with purchases: cash, discount,
    // return mark, name lines, count and the flags that arm the receipt.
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
        if (map.internalPurchaseCount && !WriteInternalByte(kInternalPurchaseCount, static_cast<std::uint8_t>(count)))
            return false;
        if (!Write(map.PurchaseCount, static_cast<std::uint8_t>(count))) return false;
        if (!Write(map.ReceiptFlag3, std::uint8_t{1})) return false;
        // 2.2's internal bytes take the register out of its initial state
        // until it prints: what was written so far is read back before them,
        // so that a difference there leaves the register ready for the retry.
        if (map.afterFlags.count > 0 && verifyWrites_ && !VerifyWritten()) return false;
        if (!WriteInternalBytes(map.afterFlags)) return false;
        if (!Write(map.NonCashFlag, static_cast<std::uint8_t>(NonCash && !return_ ? 1 : 0))) return false;
    }
    // The command byte and the final key make the register print; the key
    // is loaded first and run only once everything written reads back the same.
    if (!Write(map.CommandByte, kCommandPrint)) return false;
    if (!device_.LoadKeys(kKeysEnter)) return false;
    NoteKeysWritten(kKeysEnter);
    if (verifyWrites_ && !VerifyWritten()) return false;
    // From here on the register may print: no outcome says "not printed"
    // unless the register itself reports it (no paper), or the run of "ВВ"
    // provably never reached it.
    printRequested_ = true;
    if (log.on()) log.note("\"ВВ\" sent: the register prints");
    const KeyRun run = device_.RunKeys();
    if (run == KeyRun::NotReached) {
        printRequested_ = false;
        if (log.on()) log.note("not printed: \"ВВ\" was never run, error " + std::to_string(kErrInterface));
        return false;
    }
    if (run == KeyRun::MayHaveRun && log.on())
        log.note("the run of \"ВВ\" was not confirmed: the register may print all the same");
    if (!ConfirmPrinted(run == KeyRun::Ran)) return false;
    // Only a printed receipt empties the purchases, the cash and the
    // discount; header, footer and the marks stay for the next one.
    ClearPurchases();
    cash_ = 0;
    discount_ = 0;
    device_.SetLastError(kErrOk);
    return true;
}

// Printed when the paper lasted and the payment memory holds a record for
// every purchase. What cannot be read is "possibly printed", never a plain
// link failure: the receipt may well be on the paper. A register may add the
// records a while after it reports the keys done (one that clears RunByte as
// soon as it takes the run): a short or unreadable count is read again for
// up to kRecordsWaitMs.
bool ReceiptImage::ConfirmPrinted(bool ran) {
    const FirmwareMap& map = device_.Map();
    const int count = PurchaseCount();
    common::ExchangeLog& log = device_.Log();
    std::uint8_t printStatus = 0;
    if (!device_.ReadBlock(map.PrintStatus, 1, &printStatus)) {
        if (log.on()) log.note("possibly printed: the print status cannot be read, error " + std::to_string(kErrIncomplete));
        device_.SetLastError(kErrIncomplete);
        return false;
    }
    // Without a confirmed run the status may be an older receipt's.
    if (ran && printStatus == kPrintStatusNoPaper) {
        if (log.on()) log.note("not printed: no paper, error " + std::to_string(kErrNoPaper));
        device_.SetLastError(kErrNoPaper);
        return false;
    }
    platform::Clock& clock = device_.Clock();
    const std::uint64_t start = clock.now();
    int after = 0;
    bool counted = false, recorded = false;
    for (;;) {
        counted = device_.CountPaymentRecords(after);
        // With no purchases the count proves nothing; then only a confirmed run counts.
        recorded = counted && after - device_.SavedPaymentCount() >= count && (ran || count > 0);
        if (recorded || count == 0 || clock.now() - start >= kRecordsWaitMs) break;
        clock.sleep(kRecordsPollMs);
    }
    if (log.on()) {
        const std::string records =
            counted ? "payment records after the print: " + std::to_string(after) + " (" +
                          std::to_string(after - device_.SavedPaymentCount()) + " new for " + std::to_string(count) +
                          " purchase(s))"
                    : std::string("payment records after the print cannot be read");
        log.note(records + (recorded ? ": print confirmed"
                                     : ": possibly printed, error " + std::to_string(kErrIncomplete)));
    }
    if (!recorded) {
        device_.SetLastError(kErrIncomplete);
        return false;
    }
    return true;
}

void ReceiptImage::NoteWritten(std::uint16_t address, const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) written_[static_cast<std::uint16_t>(address + i)] = bytes[i];
}

void ReceiptImage::NoteKeysWritten(const std::string& sequence) {
    const FirmwareMap& map = device_.Map();
    const std::vector<std::uint8_t> codes = KeySequenceCodes(sequence);
    const std::uint8_t prefix = 0;
    const auto n = static_cast<std::uint8_t>(codes.size());
    NoteWritten(map.KeyPrefixByte, &prefix, 1);
    NoteWritten(map.KeyCount, &n, 1);
    NoteWritten(map.KeyBuffer, codes.data(), codes.size());
}

// Reads back every byte the transfer wrote, in spans as long as one request
// carries (gaps of a few bytes are read along: cheaper than another frame),
// and compares.
bool ReceiptImage::VerifyWritten() {
    auto it = written_.begin();
    std::uint8_t buffer[kMaxReadBack];
    while (it != written_.end()) {
        const std::uint16_t start = it->first;
        auto last = it;
        for (auto next = std::next(it); next != written_.end(); ++next) {
            if (next->first - last->first > kReadBackGap + 1 || next->first - start >= kMaxReadBack) break;
            last = next;
        }
        const auto n = static_cast<std::uint8_t>(last->first - start + 1);
        const std::uint64_t t0 = device_.Clock().now();
        device_.NameNextData("read-back");
        const bool read = device_.ReadBlock(start, n, buffer);
        readBack_.ms += device_.Clock().now() - t0;
        ++readBack_.reads;
        readBack_.bytes += n;
        if (!read) return false;
        for (auto e = it; e != std::next(last); ++e) {
            if (buffer[e->first - start] != e->second) {
                common::ExchangeLog& log = device_.Log();
                if (log.on())
                    log.note("read-back mismatch at " + common::hexWord(e->first) + " (" +
                             logtext::ItemName(device_.Map(), e->first, nameLines_) + "): written " +
                             common::hexByte(e->second) + ", read " + common::hexByte(buffer[e->first - start]) +
                             ", error 56");
                device_.SetLastError(kErrImageMismatch);
                return false;
            }
        }
        it = std::next(last);
    }
    common::ExchangeLog& log = device_.Log();
    if (log.on())
        log.note("read-back matches: " + std::to_string(written_.size()) + " bytes written, " +
                 std::to_string(readBack_.reads) + " read(s) so far");
    written_.clear();  // verified: a later read-back covers only later writes
    return true;
}

}  // namespace rivona
