#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "rivona/zelvar12/ReceiptTransfer.h"

#include "rivona/zelvar12/ReceiptImage.h"
#include "rivona/zelvar12/Zelvar12Device.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Zelvar12Keys.h"
#include "rivona/zelvar12/Zelvar12Describer.h"

namespace rivona {
namespace {

bool NearFullHour(int minute) { return minute == 0 || minute == 59; }

std::string Money(double amount) {
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
}

// Switches the device's write journal for a scope, and back at its end.
class JournalSwitch {
public:
    JournalSwitch(Zelvar12Device& device, bool on) : device_(device), was_(device.JournalOn()) { device.SetJournalOn(on); }
    ~JournalSwitch() { device_.SetJournalOn(was_); }
    JournalSwitch(const JournalSwitch&) = delete;
    JournalSwitch& operator=(const JournalSwitch&) = delete;

private:
    Zelvar12Device& device_;
    bool was_;
};

}  // namespace

ReceiptTransfer::ReceiptTransfer(Zelvar12Device& device, ReceiptImage& image) : device_(device), image_(image) {}

Outcome ReceiptTransfer::WriteInternalBytes(const InternalBytes& list) {
    for (std::size_t i = 0; i < list.count; ++i)
        if (const Outcome o = device_.WriteInternal(list.bytes[i].address, list.bytes[i].value); !o) return o;
    return kErrOk;
}

Outcome ReceiptTransfer::CheckRegisterReady() {
    const FirmwareMap& map = device_.Map();
    // The register clock must agree with the PC's to the hour; near a full
    // hour (minutes 0 or 59 on either side) it is neither compared nor set.
    DateTime reg;
    if (const Outcome o = device_.ReadClock(reg); !o) return o;
    const DateTime pc = device_.PcNow();
    common::ExchangeLog& log = device_.Log();
    clockSync_ = false;
    if (!NearFullHour(reg.minute) && !NearFullHour(pc.minute)) {
        if (reg.year % 100 != pc.year % 100 || reg.month != pc.month || reg.day != pc.day || reg.hour != pc.hour)
            return device_.Fail(kErrClock, [&] {
                return "register clock " + describer::ClockText(reg) + ", PC " + describer::ClockText(pc) +
                       ": the date or hour differs";
            });
        clockSync_ = true;
    }
    log.note([&] {
        return "register clock " + describer::ClockText(reg) + ", PC " + describer::ClockText(pc) +
               (clockSync_ ? ": the register takes the PC's minutes" : ": near a full hour, not compared");
    });
    // The payment memory must have room; the count is kept for the
    // completion check after printing.
    int count = 0;
    if (const Outcome o = device_.CountPaymentRecords(count); !o) return o;
    device_.SetSavedPaymentCount(count);
    log.note([&] { return "payment records before the print: " + std::to_string(count); });
    if (count > kMaxPaymentRecords)
        return device_.Fail(kErrTape, [] { return "more than " + std::to_string(kMaxPaymentRecords) + " payment records"; },
                            ": ");
    // The register must stand idle in "Касса"; the subtotal key then
    // starts the receipt.
    if (const Outcome o = device_.CheckIdleState(); !o) return o;
    if (const Outcome o = device_.EmulateKeys(kKeysSubtotal); !o) return o;
    // A full control tape must be printed out first.
    std::uint8_t tape = 0;
    if (const Outcome o = device_.ReadBlock(map.TapeState, 1, &tape); !o) return o;
    if (tape == kTapeMustBePrinted) return kErrTape;
    if (const Outcome o = device_.CheckPaper(); !o) return o;
    // A return needs its total in the drawer; a sale needs the cash tendered
    // (when given) to cover its total.
    if (image_.IsReturn()) {
        double drawer = 0;
        if (const Outcome o = device_.ReadDrawerCash(drawer); !o) return o;
        if (std::fabs(image_.Total()) > drawer)
            return device_.Fail(kErrDrawerCash, [&] { return "return of " + Money(std::fabs(image_.Total())) + " above the drawer cash"; },
                                ": ");
    } else if (image_.Cash() != 0 && image_.Total() > image_.Cash()) {
        return device_.Fail(kErrCashTooLow,
                            [&] { return "total " + Money(image_.Total()) + " above the cash tendered " + Money(image_.Cash()); }, ": ");
    }
    return kErrOk;
}

Outcome ReceiptTransfer::TransferAndPrint() {
    printRequested_ = false;
    device_.ClearJournal();
    readBack_ = ReadBackStats{};
    common::ExchangeLog& log = device_.Log();
    log.note([&] {
        return std::string(image_.IsReturn() ? "return" : "sale") + " receipt: " + std::to_string(image_.PurchaseCount()) +
               " purchase(s), total " + Money(image_.Total()) + ", cash " + Money(image_.Cash()) + ", " +
               std::to_string(image_.HeaderCount()) + " header and " + std::to_string(image_.FooterCount()) + " footer line(s)";
    });
    if (const Outcome o = CheckRegisterReady(); !o) return o;
    if (const Outcome o = WriteImage(); !o) return o;
    // From here on the register may print: no outcome says "not printed"
    // unless the register itself reports it (no paper), or the run of "ВВ"
    // provably never reached it.
    printRequested_ = true;
    log.note("\"ВВ\" sent: the register prints");
    const KeyRun run = device_.RunKeys();
    if (run == KeyRun::NotReached) {
        printRequested_ = false;
        return device_.Fail(kErrInterface, "not printed: \"ВВ\" was never run");
    }
    if (run == KeyRun::MayHaveRun)
        log.note("the run of \"ВВ\" was not confirmed: the register may print all the same");
    if (const Outcome o = ConfirmPrinted(run == KeyRun::Ran); !o) return o;
    image_.ClearAfterPrint();
    return kErrOk;
}

// The image into working memory in the register's order, up to the final
// key loaded (not run) and everything written read back.
Outcome ReceiptTransfer::WriteImage() {
    const FirmwareMap& map = device_.Map();
    const ReceiptImage& image = image_;
    const int count = image.PurchaseCount();
    const int nameLines = image.NameLines();
    const int discount = image.Discount();
    const bool isReturn = image.IsReturn();
    constexpr int kBlock = ReceiptImage::kBlockBytes;
    // Each step below returns its failure at once.
#define RIVONA_STEP(step)                        \
    if (const Outcome o = (step); !o) return o;
    // Within the same hour the PC's minutes go into the register clock.
    if (clockSync_) RIVONA_STEP(device_.WriteClock(device_.PcNow()))
    // From here the device journals the image's writes for the read-back
    // (the clock, which runs on, is not read back).
    const JournalSwitch journal(device_, true);
    // Each purchase: its kind byte, its price and quantity, its name blocks.
    for (int i = 0; i < count; ++i) {
        RIVONA_STEP(device_.WriteBlock(static_cast<std::uint16_t>(map.KindArea + i), image.KindByte(i)))
        RIVONA_STEP(device_.WriteBlock(static_cast<std::uint16_t>(map.PriceArea + ReceiptImage::kPriceQuantityBytes * i), image.PriceQuantityBytes(i)))
        if (nameLines > 0)
            RIVONA_STEP(device_.WriteBlock(static_cast<std::uint16_t>(map.NameArea + kBlock * nameLines * i), image.NameBlocks(i)))
    }
    // Header and footer lines, each list closed by a 0 byte; an empty list
    // writes nothing.
    auto writeLines = [&](std::uint16_t area, const std::vector<std::string>& lines) -> Outcome {
        if (lines.empty()) return kErrOk;
        for (std::size_t i = 0; i < lines.size(); ++i)
            RIVONA_STEP(device_.WriteBlock(static_cast<std::uint16_t>(area + kBlock * i), ReceiptImage::TitleLineBytes(lines[i])))
        return device_.WriteBlock(static_cast<std::uint16_t>(area + kBlock * lines.size()), std::uint8_t{0});
    };
    RIVONA_STEP(writeLines(map.HeaderArea, image.HeaderLines()))
    RIVONA_STEP(writeLines(map.FooterArea, image.FooterLines()))
    RIVONA_STEP(device_.WriteBlock(map.HeaderEndMark, kHeaderEndValue))
    if (map.pointZeroZeroKeys && count > 0) {
        const JournalSwitch keys(device_, false);  // keys that run: the register clears them again
        RIVONA_STEP(device_.EmulateKeys(kKeysPointZeroZero))
    }
    RIVONA_STEP(WriteInternalBytes(map.afterHeader))
    // The receipt's control bytes, only with purchases: cash, discount,
    // return mark, name lines, count and the flags that arm the receipt.
    if (count > 0) {
        if (image.Cash() != 0 && !isReturn) {
            RIVONA_STEP(device_.WriteBlock(map.CashTendered, image.CashBytes()))
            RIVONA_STEP(device_.WriteBlock(map.NoCashAmountFlag, std::uint8_t{0}))
        } else {
            RIVONA_STEP(device_.WriteBlock(map.NoCashAmountFlag, std::uint8_t{1}))
        }
        RIVONA_STEP(device_.WriteBlock(map.ReceiptFlag1, std::uint8_t{1}))
        if (device_.DiscountMode() && !isReturn) {
            const std::uint8_t kind = discount == 0 ? 0 : (discount > 0 ? 1 : 2);
            RIVONA_STEP(device_.WriteBlock(map.DiscountKind, kind))
            RIVONA_STEP(device_.WriteBlock(map.DiscountPercent, static_cast<std::uint8_t>(std::abs(discount))))
        } else {
            RIVONA_STEP(device_.WriteBlock(map.DiscountKind, std::uint8_t{0}))
        }
        RIVONA_STEP(device_.WriteBlock(map.ReturnFlag, static_cast<std::uint8_t>(isReturn ? 1 : 0)))
        RIVONA_STEP(device_.WriteBlock(map.NameLinesByte, static_cast<std::uint8_t>(nameLines)))
        RIVONA_STEP(device_.WriteBlock(map.ReceiptFlag2, std::uint8_t{1}))
        if (map.internalPurchaseCount)
            RIVONA_STEP(device_.WriteInternal(kInternalPurchaseCount, static_cast<std::uint8_t>(count)))
        RIVONA_STEP(device_.WriteBlock(map.PurchaseCount, static_cast<std::uint8_t>(count)))
        RIVONA_STEP(device_.WriteBlock(map.ReceiptFlag3, std::uint8_t{1}))
        // 2.2's internal bytes take the register out of its initial state
        // until it prints: what was written so far is read back before them,
        // so that a difference there leaves the register ready for the retry.
        if (map.afterFlags.count > 0 && verifyWrites_) RIVONA_STEP(VerifyWritten())
        RIVONA_STEP(WriteInternalBytes(map.afterFlags))
        RIVONA_STEP(device_.WriteBlock(map.NonCashFlag, static_cast<std::uint8_t>(image.NonCash && !isReturn ? 1 : 0)))
    }
    // The command byte and the final key make the register print; the key
    // is loaded first and run only once everything written reads back the same.
    RIVONA_STEP(device_.WriteBlock(map.CommandByte, kCommandPrint))
    RIVONA_STEP(device_.LoadKeys(kKeysEnter))
    if (verifyWrites_) RIVONA_STEP(VerifyWritten())
#undef RIVONA_STEP
    return kErrOk;  // the journal goes off here: the run of "ВВ" is no part of the image
}

// Printed when the paper lasted and the payment memory holds a record for
// every purchase. What cannot be read is "possibly printed", never a plain
// link failure: the receipt may well be on the paper. A register may add the
// records a while after it reports the keys done (one that clears RunByte as
// soon as it takes the run): a short or unreadable count is read again for
// up to kRecordsWaitMs.
Outcome ReceiptTransfer::ConfirmPrinted(bool ran) {
    const FirmwareMap& map = device_.Map();
    const int count = image_.PurchaseCount();
    common::ExchangeLog& log = device_.Log();
    std::uint8_t printStatus = 0;
    if (!device_.ReadBlock(map.PrintStatus, 1, &printStatus))
        return device_.Fail(kErrOutcomeUnknown, "possibly printed: the print status cannot be read");
    // Without a confirmed run the status may be an older receipt's.
    if (ran && printStatus == kPrintStatusNoPaper) return device_.Fail(kErrNoPaper, "not printed: no paper");
    platform::Clock& clock = device_.Clock();
    const std::uint64_t start = clock.now();
    int after = 0;
    bool counted = false, recorded = false;
    for (;;) {
        counted = bool(device_.CountPaymentRecords(after));
        // With no purchases the count proves nothing; then only a confirmed run counts.
        recorded = counted && after - device_.SavedPaymentCount() >= count && (ran || count > 0);
        if (recorded || count == 0 || clock.now() - start >= kRecordsWaitMs) break;
        clock.sleep(kRecordsPollMs);
    }
    auto records = [&] {
        return counted ? "payment records after the print: " + std::to_string(after) + " (" +
                             std::to_string(after - device_.SavedPaymentCount()) + " new for " + std::to_string(count) +
                             " purchase(s))"
                       : std::string("payment records after the print cannot be read");
    };
    if (!recorded) return device_.Fail(kErrOutcomeUnknown, [&] { return records() + ": possibly printed"; });
    log.note([&] { return records() + ": print confirmed"; });
    return kErrOk;
}

// Reads back every byte the device's journal holds, in spans as long as one
// request carries (gaps of a few bytes are read along: cheaper than another
// frame), and compares.
Outcome ReceiptTransfer::VerifyWritten() {
    const Zelvar12Device::WriteJournal& written = device_.Journal();
    auto it = written.begin();
    std::uint8_t buffer[kMaxReadBack];
    while (it != written.end()) {
        const std::uint16_t start = it->first;
        auto last = it;
        for (auto next = std::next(it); next != written.end(); ++next) {
            if (next->first - last->first > kReadBackGap + 1 || next->first - start >= kMaxReadBack) break;
            last = next;
        }
        const auto n = static_cast<std::uint8_t>(last->first - start + 1);
        const std::uint64_t t0 = device_.Clock().now();
        device_.NameNextData("read-back");
        const Outcome read = device_.ReadBlock(start, n, buffer);
        readBack_.ms += device_.Clock().now() - t0;
        ++readBack_.reads;
        readBack_.bytes += n;
        if (!read) return read;
        for (auto e = it; e != std::next(last); ++e) {
            if (buffer[e->first - start] != e->second)
                return device_.Fail(kErrImageMismatch, [&] {
                    return "read-back mismatch at " + common::hexWord(e->first) + " (" +
                           describer::ItemName(device_.Map(), e->first, image_.NameLines()) + "): written " +
                           common::hexByte(e->second) + ", read " + common::hexByte(buffer[e->first - start]);
                });
        }
        it = std::next(last);
    }
    device_.Log().note([&] {
        return "read-back matches: " + std::to_string(written.size()) + " bytes written, " +
               std::to_string(readBack_.reads) + " read(s) so far";
    });
    device_.ClearJournal();  // verified: a later read-back covers only later writes
    return kErrOk;
}

}  // namespace rivona
