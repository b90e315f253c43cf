#include "kassin/commands/SalesCommands.h"

#include <algorithm>
#include <array>
#include <optional>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/NumberFormat.h"
#include "kassin/commands/PluCommands.h"
#include "kassin/commands/RegisterDescriber.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/ResultCodes.h"
#include "kassin/commands/ShiftExpired.h"
#include "kassin/commands/TaxRecords.h"
#include "kassin/link/DeviceCharset.h"
#include "kassin/link/RoundedProduct.h"
#include "kassin/link/ScaledInteger.h"

namespace kassin {
namespace {

constexpr int kPriceTextBytes = 16;
constexpr int kQuantityAlreadyEntered = 6;   // the register's refusal of a second quantity
constexpr int kPriceCycles = 5;

// Amounts and quantities travel in thousandths. The range checks come
// first, so these always fit; a value that would not is refused all the
// same, never cast.
std::optional<std::int64_t> Thousandths(double value) {
    return ScaledInteger(value, 1000.0, Rounding::NearestEven, kMaxTwelveDigits);
}
std::optional<std::int64_t> TruncatedThousandths(double value) {
    return ScaledInteger(value, 1000.0, Rounding::TowardZero, kMaxTwelveDigits);
}
std::optional<std::int64_t> Whole(double value, Rounding rounding) {
    return ScaledInteger(value, 1.0, rounding, kMaxTwelveDigits);
}

// Written as "not inside" so that a NaN is out of every range.
bool OutOfRange(double value, double minimum, double maximum) { return !(value >= minimum && value <= maximum); }
bool AmountOutOfRange(double amount, double minimum) { return OutOfRange(amount, minimum, kMaxAmount); }

// A pause before reading the register's memory after a block whose echo was
// wrong, so that the rest of its answer is in before the purge.
constexpr std::uint32_t kSettleMs = 50;
// How many of the bytes that came after a wrong echo are looked at.
constexpr int kLateBytesLooked = 8;

using Effect = SalesCommands::Effect;
using Ran = SalesCommands::Ran;
using Evidence = SalesCommands::Evidence;

// The receipt's record count once the command has run.
int RecordsIfRan(Effect effect, int before) {
    switch (effect) {
    case Effect::AddsRecord: return before + 1;
    case Effect::RemovesRecord: return before - 1;
    case Effect::EmptiesReceipt: return 0;
    case Effect::MovesCounters: break;
    }
    return before;
}

// Nothing but the command itself changes this memory meanwhile: a change as
// the command makes it means it ran, no change means it did not.
Ran Judge(Effect effect, const Evidence& before, const Evidence& after) {
    if (effect == Effect::MovesCounters) return after.counters != before.counters ? Ran::Yes : Ran::No;
    if (after.records == before.records) return Ran::No;
    if (after.records == RecordsIfRan(effect, before.records)) return Ran::Yes;
    return Ran::Unclear;
}

// What the memory showed, for the log: "receipt records 2 -> 3".
std::string EvidenceText(Effect effect, const Evidence& before, const Evidence& after) {
    if (effect == Effect::MovesCounters)
        return after.counters != before.counters ? "money counters changed" : "money counters unchanged";
    return "receipt records " + std::to_string(before.records) + " -> " + std::to_string(after.records);
}

// The digit capacity of prices and quantities (high nibble of 0x0014, capacity + 1).
bool ReadDigitLimit(RegisterLink& link, int& limit) {
    std::uint8_t capacity = 0;
    if (!ReadByte(link, memory::kSettingsRead, memory::kDigitCapacity, capacity)) return false;
    limit = capacity >> 4;
    return true;
}

}  // namespace

int SalesCommands::ExecuteForResult(std::uint8_t code, const ExecuteData& data) {
    if (!link_.Execute(code, data)) return kNoLink;
    std::uint8_t result = 0;
    return link_.ReadResult(result) ? result : kOutcomeUnknown;
}

SalesCommands::Reply SalesCommands::ResultReply() {
    std::uint8_t result = 0;
    if (!link_.ReadResult(result)) return Reply{};
    return Reply{true, result};
}

bool SalesCommands::ReadEvidence(Effect effect, int recordsGuess, Evidence& evidence) {
    if (effect == Effect::MovesCounters) return ReadMoneyCounters(link_, evidence.counters);
    ReceiptRecords records;
    if (!ReadReceiptRecords(link_, recordsGuess, records)) return false;
    evidence.records = recordsSeen_ = records.count;
    evidence.last = records.last;
    return true;
}

int SalesCommands::RunVerified(std::uint8_t code, const ExecuteData& data, Effect effect,
                               const std::function<Reply()>& readReply, const RecordCheck& fits) {
    Evidence before;
    if (!ReadEvidence(effect, recordsSeen_, before)) return kNoLink;
    for (int cycle = 1; cycle <= RegisterLink::kExecuteCycles; ++cycle) {
        const RegisterLink::ExecuteSent sent = link_.ExecuteOnce(code, data, cycle);
        if (sent == RegisterLink::ExecuteSent::NotSent) continue;   // the register saw no block
        Reply reply;
        bool shifted = false;
        if (sent == RegisterLink::ExecuteSent::Acknowledged) {
            reply = readReply();
        } else {
            link_.Pause(kSettleMs);
            shifted = AnsweredShifted(code, data);
        }
        Evidence after;
        if (!ReadEvidence(effect, RecordsIfRan(effect, before.records), after)) {
            Note(code, "the register's memory could not be read after it: outcome unknown");
            return kOutcomeUnknown;
        }
        const Ran ran = Judge(effect, before, after);
        switch (ran) {
        case Ran::Yes:
            if (Logging()) Note(code, EvidenceText(effect, before, after) + ": it ran");
            return ConfirmRan(code, data, shifted, after, fits);
        case Ran::Unclear:
            if (Logging()) Note(code, EvidenceText(effect, before, after) + ": not what it makes, outcome unknown");
            return kOutcomeUnknown;
        case Ran::No:
            if (reply.complete && reply.code != kOk) {   // refused, and nothing changed
                if (Logging())
                    Note(code, EvidenceText(effect, before, after) + ": it did not run, refused with " +
                                   std::to_string(reply.code));
                return reply.code;
            }
            // lost on the way or its answer spoilt, but it did not run: it may go again
            if (Logging())
                Note(code, EvidenceText(effect, before, after) + ": it did not run" +
                               (cycle < RegisterLink::kExecuteCycles ? ", sending it again" : ""));
            break;
        }
    }
    if (Logging()) Note(code, "never ran in " + std::to_string(RegisterLink::kExecuteCycles) + " cycles");
    return kNoLink;   // it never ran
}

bool SalesCommands::Logging() { return link_.Log().on(); }

void SalesCommands::Note(std::uint8_t code, const std::string& what) {
    if (Logging()) link_.Log().note("check " + ExecuteName(code) + ": " + what);
}

void SalesCommands::Note(std::uint8_t code, const char* what) {
    if (Logging()) Note(code, std::string(what));
}

bool SalesCommands::AnsweredShifted(std::uint8_t code, const ExecuteData& data) {
    // A block a stray or doubled byte shifted has the byte before the sum
    // where the register looks for the sum: passed, it echoes that byte, then
    // answers. The block's own sum among what follows shows a stale byte taken
    // for the echo instead.
    std::uint8_t echo = 0;
    if (!link_.LastExecuteEcho(echo) || echo != data[5]) return false;
    const std::uint8_t sum = BuildExecuteBlock(code, data)[7];
    bool answered = false;
    for (int i = 0; i < kLateBytesLooked && link_.BytesWaiting() > 0; ++i) {
        std::uint8_t byte = 0;
        if (!link_.ReadLateByte(byte)) break;
        if (byte == sum) {
            Note(code, "its own echo came late: a stale byte was taken for it");
            return false;
        }
        answered = true;
    }
    if (answered) Note(code, "the register answered a block shifted on the line");
    return answered;
}

int SalesCommands::ConfirmRan(std::uint8_t code, const ExecuteData& data, bool shifted, const Evidence& after,
                             const RecordCheck& fits) {
    if (fits) {
        if (fits(after.last)) {
            Note(code, "the record added is the sale sent");
            return kOk;
        }
        // Once more, so that a read spoilt on the way back cannot cancel a right sale.
        SaleRecordBytes again{};
        if (!ReadReceiptRecord(link_, after.records - 1, again)) {
            Note(code, "the record added could not be read again: outcome unknown");
            return kOutcomeUnknown;
        }
        if (fits(again)) {
            Note(code, "the record added is the sale sent");
            return kOk;
        }
        if (Logging())
            Note(code, "the record added is not the sale sent (" + DescribeSaleRecord(again) + "): cancelling it");
        const int cancelled = CancelLastSale();
        Note(code, cancelled == kOk ? "the wrong sale was cancelled"
                                    : "the wrong sale could not be cancelled: outcome unknown");
        return cancelled == kOk ? kSaleCancelled : kOutcomeUnknown;
    }
    // A block of zeros stays zeros however it shifts; other data may have run changed.
    const bool carriesData = std::any_of(data.begin(), data.end(), [](std::uint8_t b) { return b != 0; });
    if (shifted && carriesData) {
        Note(code, "it may have run with data shifted on the line: outcome unknown");
        return kOutcomeUnknown;
    }
    return kOk;
}

SalesCommands::Reply SalesCommands::CancelReply() {
    if (!link_.WaitForByte(kStatusPolls)) return Reply{};
    const int status = link_.ReplyBuffer()[0];
    if (status == 0) link_.WaitForByte(kStatusPolls);   // a second byte may follow; its value is not used
    return Reply{true, status};
}

int SalesCommands::CancelLastSale() {
    // Sale number 0: the last one.
    return RunVerified(execute::kSaleAnnulate, ExecuteData{}, Effect::RemovesRecord, [this] { return CancelReply(); });
}

int SalesCommands::RunUnverifiable(std::uint8_t code, const ExecuteData& data,
                                   const std::function<Reply()>& readReply) {
    for (int cycle = 1; cycle <= RegisterLink::kExecuteCycles; ++cycle) {
        const RegisterLink::ExecuteSent sent = link_.ExecuteOnce(code, data, cycle);
        if (sent == RegisterLink::ExecuteSent::NotSent) continue;
        if (sent == RegisterLink::ExecuteSent::Unacknowledged) {
            Note(code, "no right echo and nothing in the register's memory tells whether it ran: outcome unknown");
            return kOutcomeUnknown;
        }
        const Reply reply = readReply();
        if (!reply.complete) Note(code, "its answer is incomplete and nothing in the memory tells: outcome unknown");
        return reply.complete ? reply.code : kOutcomeUnknown;
    }
    return kNoLink;
}

void SalesCommands::TookPrice(PendingSale::Goods goods, std::int64_t priceThousandths, int plu) {
    pending_.goods = goods;
    pending_.priceThousandths = priceThousandths;
    pending_.plu = plu;
    // Whether a price keeps a quantity entered before it is the register's matter.
    if (pending_.quantityEntered) pending_.quantityKnown = false;
}

int SalesCommands::ReadMode(int& mode) {
    std::uint8_t byte = 0;
    if (!ReadByte(link_, memory::kSettingsRead, memory::kMode, byte)) return kNoLink;
    mode = byte + 1;
    if (mode > 4) mode = 0;
    return kOk;
}

int SalesCommands::SendModePassword(int password) {
    std::uint8_t flag = 0;
    if (!ReadByte(link_, memory::kSettingsRead, memory::kPasswordFlag, flag)) return kNoLink;
    if (flag & 0x01) return kPasswordRNotEntered;
    if (!link_.Execute(execute::kModePassword, Bcd12Data(password))) return kNoLink;
    link_.Pause(1000);
    std::uint8_t result = 0;
    return link_.ReadResult(result) ? result : kOutcomeUnknown;
}

int SalesCommands::ResetMode() {
    if (!link_.Execute(execute::kResetMode, ExecuteData{})) return kNoLink;
    link_.Pause(200);
    std::uint8_t result = 0;
    return link_.ReadResult(result) ? result : kOutcomeUnknown;
}

int SalesCommands::SetPrice(double price, const std::string& name) {
    runningAmount_ = price;
    pending_.goods = PendingSale::Goods::Unknown;   // until the register took it
    if (AmountOutOfRange(price, kMinPrice)) return kWrongPrice;
    if (DigitsAfterComma(price) > 2) return kWrongPrice;
    const std::optional<std::int64_t> thousandths = Thousandths(price);
    const std::optional<std::int64_t> whole = Whole(price, Rounding::TowardZero);
    if (!thousandths || !whole) return kWrongPrice;
    if (ShiftExpired(link_)) return kShiftOver24Hours;

    int digitLimit = 0;
    if (!ReadDigitLimit(link_, digitLimit)) return kNoLink;
    if (PrintedDigits(*whole) >= digitLimit) return kPriceDigitsExceeded;

    std::array<std::uint8_t, 2> tapeNumber{};
    if (!ReadBytes(link_, memory::kSettingsRead, memory::kTapeNumber, tapeNumber)) return kNoLink;
    if (tapeNumber[0] * 256 + tapeNumber[1] >= memory::kFiscalMemoryFullTapeNumber) return kFiscalMemoryFull;

    std::array<std::uint8_t, 2> position{};
    if (!ReadBytes(link_, memory::kSettingsRead, memory::kTapeWritePosition, position)) return kNoLink;
    const int writePosition = position[0] * 256 + position[1];
    if (writePosition == memory::kTapeHalfB || writePosition == memory::kPluPrices) return kTapeBufferFull;

    std::array<std::uint8_t, kPriceTextBytes> text{};
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = i < name.size() ? ToDeviceChar(name[i]) : ' ';

    // A price registers nothing by itself (the department does), it only
    // replaces the pending one: so a price that was refused, or whose result
    // was lost or spoilt, may go again.
    const ExecuteData data = Bcd12Data(*thousandths);
    int result = kNoLink;
    for (int cycle = 1; cycle <= kPriceCycles; ++cycle) {
        if (!link_.Execute(execute::kSetPrice, data)) break;   // -1 in the first cycle, else the last result
        std::copy(text.begin(), text.end(), link_.ReplyBuffer().begin());
        const RegisterLink::BlockSent sent = link_.SendDataBlock(kPriceTextBytes);
        std::uint8_t byte = 0;
        result = link_.ReadResult(byte) ? byte : kOutcomeUnknown;
        link_.Pause(100);
        // The name block has no check but its plain sum: a stray byte that
        // keeps it goes unseen but for the early answer. Such a price holds
        // another name than the one sent; the next one replaces it.
        if (sent == RegisterLink::BlockSent::AnsweredEarly) {
            result = kOutcomeUnknown;
            continue;
        }
        if (result == 0) break;
    }
    // Also after an unknown outcome: a sale registered at another price than
    // this one is not the sale asked for.
    if (result == kOk || result == kOutcomeUnknown) TookPrice(PendingSale::Goods::Free, *thousandths, 0);
    return result;
}

int SalesCommands::SetPricePLU(int plu) {
    pending_.goods = PendingSale::Goods::Unknown;   // until the register took it
    if (plu < 1 || plu > memory::kExtendedBasePlu) return kWrongPluNumber;
    if (ShiftExpired(link_)) return kShiftOver24Hours;
    if (plu > memory::kBasePlu) {
        bool present = false;
        if (!ReadExtensionPresent(link_, present)) return kNoLink;
        if (!present) return kNoExtensionModule;
    }
    PluPrice price;
    if (!ReadPluPrice(link_, plu, price)) return kNoLink;
    runningAmount_ = price.valid() ? price.price() : 0.0;
    if (AmountOutOfRange(runningAmount_, kMinPrice)) return kWrongPrice;

    const ExecuteData data = Bcd12Data(plu);
    if (!link_.Execute(execute::kSetPricePlu, data)) return kNoLink;
    link_.Pause(10);
    if (!link_.Execute(execute::kSetPricePlu, data)) return kNoLink;
    link_.Pause(100);
    TookPrice(PendingSale::Goods::Plu, 0, plu);
    return kOk;
}

int SalesCommands::SetQuantity(double quantity) {
    pending_.quantityKnown = false;   // until the register took it
    if (OutOfRange(quantity, kMinQuantity, kMaxQuantity)) return kWrongQuantity;
    if (DigitsAfterComma(quantity) > 3) return kWrongQuantity;
    const std::optional<std::int64_t> thousandths = Thousandths(quantity);
    const std::optional<std::int64_t> whole = Whole(quantity, Rounding::NearestEven);
    if (!thousandths || !whole) return kWrongQuantity;
    runningAmount_ = RoundedProduct(runningAmount_, quantity);
    if (AmountOutOfRange(runningAmount_, kMinQuantity)) return kProductError;

    int digitLimit = 0;
    if (!ReadDigitLimit(link_, digitLimit)) return kNoLink;
    if (PrintedDigits(*whole) >= digitLimit) return kQuantityDigitsExceeded;

    // The register takes one quantity per sale and refuses a second one, so a
    // block whose echo was lost may go again; but then that refusal may be
    // the first block's doing, and the outcome is unknown.
    const ExecuteData data = Bcd12Data(*thousandths);
    const int result = SendQuantity(data);
    // Also after an unknown outcome: a sale registered with another quantity
    // than this one is not the sale asked for.
    if (result == kOk || result == kOutcomeUnknown) {
        pending_.quantityKnown = pending_.quantityEntered = true;
        pending_.quantityThousandths = *thousandths;
    }
    return result;
}

int SalesCommands::SendQuantity(const ExecuteData& data) {
    bool mayHaveRun = false;
    for (int cycle = 1; cycle <= RegisterLink::kExecuteCycles; ++cycle) {
        const RegisterLink::ExecuteSent sent = link_.ExecuteOnce(execute::kSetQuantity, data, cycle);
        if (sent == RegisterLink::ExecuteSent::NotSent) continue;
        if (sent == RegisterLink::ExecuteSent::Unacknowledged) {
            mayHaveRun = true;
            continue;
        }
        std::uint8_t result = 0;
        if (!link_.ReadResult(result)) return kOutcomeUnknown;
        link_.Pause(50);
        if (mayHaveRun && result == kQuantityAlreadyEntered) {
            Note(execute::kSetQuantity, "refused as entered already after a block without a right echo: "
                                        "that block may have run, outcome unknown");
            return kOutcomeUnknown;
        }
        return result;
    }
    if (mayHaveRun) Note(execute::kSetQuantity, "a block without a right echo may have run: outcome unknown");
    return mayHaveRun ? kOutcomeUnknown : kNoLink;
}

int SalesCommands::SetDepartment(int department) {
    if (department < 1 || department > 8) return kWrongDepartment;
    std::uint8_t open = 0;
    if (!ReadByte(link_, memory::kSettingsRead, memory::kOpenDepartments, open)) return kNoLink;
    if (((open >> (department - 1)) & 1u) == 0) return kDepartmentClosed;
    // The department registers the sale: one more record of the receipt,
    // which must be the sale sent.
    const PendingSale sale = pending_;
    const int result = RunVerified(
        execute::kSetDepartment, BcdData(department - 1), Effect::AddsRecord,
        [this] {
            const Reply result = ResultReply();
            if (!result.complete || result.code != kOk) return result;
            if (!link_.WaitForByte(kStatusPolls)) return Reply{};
            return Reply{true, link_.ReplyBuffer()[0] == 0x01 ? kNegativeResult : kOk};
        },
        [&sale, department](const SaleRecordBytes& record) { return RecordFits(record, sale, department); });
    switch (result) {
    case kOk:
    case kSaleCancelled: pending_.Clear(); break;   // registered (and perhaps cancelled): nothing pending
    case kNegativeResult:
        pending_.Forget();   // the price went; what else the register dropped is its matter
        pending_.goods = PendingSale::Goods::None;
        break;
    case kOutcomeUnknown: pending_.Forget(); break;
    default: break;   // refused or never sent: the register holds what it held
    }
    return result;
}

int SalesCommands::CloseCheck() {
    return AfterClose(
        RunVerified(execute::kCloseCheck, ExecuteData{}, Effect::EmptiesReceipt, [this] { return ResultReply(); }));
}

int SalesCommands::AfterClose(int result) {
    if (result == kOk) pending_.Clear();
    if (result == kOutcomeUnknown) pending_.Forget();
    return result;
}

int SalesCommands::SetSignCheck(int isReturn, int isCredit) {
    const auto result = [this] { return ResultReply(); };
    if (isReturn && isCredit) {
        ExecuteData data{};
        data[5] = 0x01;
        return RunUnverifiable(execute::kReturnReceipt, data, result);
    }
    if (isReturn) return RunUnverifiable(execute::kReturnReceipt, ExecuteData{}, result);
    if (isCredit) return RunUnverifiable(execute::kCreditReceipt, ExecuteData{}, result);
    return kOk;
}

int SalesCommands::SubResult() {
    return RunUnverifiable(execute::kSubResult, ExecuteData{}, [this] {
        const Reply result = ResultReply();
        if (result.complete && result.code == kOk && link_.WaitForByte(kStatusPolls)) link_.Pause(100);
        return result;
    });
}

int SalesCommands::CheckTaxSet(int tax) {
    std::array<std::uint8_t, 2> mask{};
    if (!ReadBytes(link_, memory::kSettingsRead, memory::kTaxMask, mask)) return kNoLink;
    return TaxIsSet(mask[0], mask[1], tax) ? kOk : kTaxNotSet;
}

int SalesCommands::SetTaxSale(int tax) {
    if (tax < 1 || tax > 15) return kWrongTaxNumber;
    pending_.taxKnown = false;   // until the register took it
    const int set = CheckTaxSet(tax);
    if (set != kOk) return set;
    std::array<std::uint8_t, 2> bytes{};
    if (!ReadBytes(link_, memory::kSettingsRead, memory::TaxRecordAddress(tax), bytes)) return kNoLink;
    const TaxRecord record{bytes[0], bytes[1]};
    runningAmount_ = RoundedProduct(runningAmount_, record.percent() / 100.0 + 1.0);
    if (AmountOutOfRange(runningAmount_, kMinPrice)) return kTaxChargeError;
    const int result = ExecuteForResult(execute::kSetTaxSale, BcdData(tax));
    if (result == kOk || result == kOutcomeUnknown) {   // as for a price
        pending_.taxKnown = true;
        pending_.tax = tax;
        pending_.taxRateHundredths = record.discount() ? -record.hundredths() : record.hundredths();
    }
    return result;
}

int SalesCommands::SetTaxCheck(int tax) {
    if (tax < 1 || tax > 15) return kWrongTaxNumber;
    const int set = CheckTaxSet(tax);
    if (set != kOk) return set;
    if (!link_.Execute(execute::kSetTaxCheck, BcdData(tax))) return kNoLink;
    link_.Pause(1000);
    std::uint8_t result = 0;
    return link_.ReadResult(result) ? result : kOutcomeUnknown;
}

int SalesCommands::CloseCheckDelivery(double cash) {
    if (OutOfRange(cash, kMinPrice, kMaxCash)) return kWrongCash;
    const std::optional<std::int64_t> thousandths = Thousandths(cash);
    if (!thousandths) return kWrongCash;
    return AfterClose(RunVerified(execute::kCloseCheckDelivery, Bcd12Data(*thousandths), Effect::EmptiesReceipt,
                                  [this] { return ResultReply(); }));
}

int SalesCommands::CashOperation(std::uint8_t code, double cash) {
    if (OutOfRange(cash, kMinPrice, kMaxCash)) return kWrongCash;
    const std::optional<std::int64_t> thousandths = TruncatedThousandths(cash);
    if (!thousandths) return kWrongCash;
    return RunVerified(code, Bcd12Data(*thousandths), Effect::MovesCounters, [this] {
        const Reply result = ResultReply();
        if (result.complete) link_.Pause(100);
        return result;
    });
}

int SalesCommands::AddCash(double cash) { return CashOperation(execute::kAddCash, cash); }

int SalesCommands::RemoveCash(double cash) { return CashOperation(execute::kRemoveCash, cash); }

int SalesCommands::SaleAnnulate(int number) {
    if (number < 0 || number > 16) return kWrongSaleNumber;
    const Bcd12 bcd = PackBcd12(number);
    ExecuteData data{};
    data[4] = bcd[1];
    data[5] = bcd[0];
    // Cancelling removes one record of the receipt.
    return RunVerified(execute::kSaleAnnulate, data, Effect::RemovesRecord, [this] { return CancelReply(); });
}

}  // namespace kassin
