#include "kassin/commands/SalesCommands.h"

#include <algorithm>
#include <array>
#include <optional>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/NumberFormat.h"
#include "kassin/commands/PluCommands.h"
#include "kassin/commands/RegisterDescriber.h"
#include "kassin/commands/RecordArea.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/RequestExchange.h"
#include "kassin/commands/ResultCodes.h"
#include "kassin/commands/ShiftExpired.h"
#include "kassin/commands/TaxRecords.h"
#include "kassin/link/DeviceCharset.h"
#include "kassin/link/RoundedProduct.h"
#include "kassin/link/ScaledInteger.h"

namespace kassin {
namespace {

constexpr int kPriceTextBytes = 16;
// The department's status byte for a negative result.
constexpr int kNegativeStatus = 0x01;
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

// The receipt's record count once the command has run (the likeliest count
// to find afterwards).
int RecordsIfRan(Effect effect, int before) {
    switch (effect) {
    case Effect::AddsRecord: return before + 1;
    case Effect::RemovesRecord:
    case Effect::AnnulsZero:
    case Effect::RemovesLastRecord: return before - 1;
    case Effect::EmptiesReceipt: return 0;
    case Effect::MovesCounters: break;
    }
    return before;
}

bool ListsEffect(Effect effect) {
    return effect == Effect::RemovesRecord || effect == Effect::AnnulsZero || effect == Effect::RemovesLastRecord;
}

// The one record whose removal turns `before` into `after`, or -1.
int RemovedRecord(const ReceiptRecordList& before, const ReceiptRecordList& after) {
    if (after.size() + 1 != before.size()) return -1;
    std::size_t i = 0;
    while (i < after.size() && after[i] == before[i]) ++i;
    return std::equal(after.begin() + static_cast<std::ptrdiff_t>(i), after.end(),
                      before.begin() + static_cast<std::ptrdiff_t>(i) + 1)
               ? static_cast<int>(i)
               : -1;
}

std::string SaleText(int index) { return "sale " + std::to_string(index + 1); }

// Nothing but the command itself changes this memory meanwhile: a change as
// the command makes it means it ran, no change means it did not (so far).
// `found` says what the memory showed.
Ran Judge(Effect effect, const Evidence& before, const Evidence& after, std::string& found) {
    if (effect == Effect::MovesCounters) {
        const bool moved = after.counters != before.counters;
        found = moved ? "the money counters changed" : "the money counters did not change";
        return moved ? Ran::Yes : Ran::No;
    }
    if (!ListsEffect(effect)) {
        found = "receipt records " + std::to_string(before.records) + " -> " + std::to_string(after.records);
        if (after.records == before.records) return Ran::No;
        return after.records == RecordsIfRan(effect, before.records) ? Ran::Yes : Ran::Unclear;
    }
    found = "receipt records " + std::to_string(before.list.size()) + " -> " + std::to_string(after.list.size());
    if (after.list == before.list) return Ran::No;
    const int removed = RemovedRecord(before.list, after.list);
    const int last = static_cast<int>(before.list.size()) - 1;
    if (effect == Effect::AnnulsZero && after.list.empty()) {
        found += last == 0 ? ", its only sale went" : ", the whole receipt went";
        return Ran::Yes;
    }
    if (removed < 0) {
        found += ", not one sale removed";
        return Ran::Unclear;
    }
    found += removed == last ? ", the last sale (" + SaleText(removed) + ") went" : ", " + SaleText(removed) + " went";
    if (effect == Effect::RemovesRecord) return Ran::Yes;
    return removed == last ? Ran::Yes : Ran::Unclear;   // sale 0, or the garbled one: the last must be it
}

// The digit capacity of prices and quantities (high nibble of 0x0014, capacity + 1).
bool ReadDigitLimit(RegisterLink& link, int& limit) {
    std::uint8_t capacity = 0;
    if (!ReadByte(link, memory::kSettingsRead, memory::kDigitCapacity, capacity)) return false;
    limit = capacity >> 4;
    return true;
}

}  // namespace

bool SalesCommands::ReadEvidence(Effect effect, int recordsGuess, Evidence& evidence) {
    if (effect == Effect::MovesCounters) return ReadMoneyCounters(link_, evidence.counters);
    if (ListsEffect(effect)) {
        if (!ReadReceiptRecordList(link_, recordsGuess, evidence.list)) return false;
        evidence.records = recordsSeen_ = static_cast<int>(evidence.list.size());
        if (!evidence.list.empty()) evidence.last = evidence.list.back();
        return true;
    }
    ReceiptRecords records;
    if (!ReadReceiptRecords(link_, recordsGuess, records)) return false;
    evidence.records = recordsSeen_ = records.count;
    evidence.last = records.last;
    return true;
}

SalesCommands::Look SalesCommands::LookAtExpected(Effect effect, const Evidence& before, const RecordCheck& fits,
                                                  Evidence& after, std::string& found) {
    int index = 0;   // the record a close empties first
    if (effect == Effect::AddsRecord) index = before.records;
    else if (effect != Effect::EmptiesReceipt || before.records == 0) return Look::NotSeen;
    if (index >= kReceiptAreaRecords) return Look::NotSeen;
    SaleRecordBytes record{};
    if (!ReadReceiptRecord(link_, index, record)) return Look::Failed;
    const bool empty = TapeRecord{record}.empty();
    if (effect == Effect::AddsRecord ? empty || (fits && !fits(record)) : !empty) return Look::NotSeen;
    after.records = recordsSeen_ = RecordsIfRan(effect, before.records);
    if (effect == Effect::AddsRecord) after.last = record;
    found = "receipt records " + std::to_string(before.records) + " -> " + std::to_string(after.records);
    return Look::Seen;
}

bool SalesCommands::Observe(Effect effect, const Evidence& before, std::uint64_t sentAt, Evidence& after, Ran& ran,
                            std::string& found) {
    for (;;) {
        if (!ReadEvidence(effect, RecordsIfRan(effect, before.records), after)) return false;
        ran = Judge(effect, before, after, found);
        const std::uint64_t waited = link_.NowMs() - sentAt;
        if (ran != Ran::No || waited >= kEffectWaitMs) {
            if (ran == Ran::No) found += " in " + common::milliseconds(waited);
            return true;
        }
        link_.Pause(kEffectPollMs);
    }
}

int SalesCommands::RunVerified(std::uint8_t code, const ExecuteData& data, Effect effect,
                               const std::function<RegisterAnswer()>& readReply, const RecordCheck& fits) {
    if (!memoryChecks_) return RunUnverifiable(code, data, readReply);
    // The count carried from this receipt's last check stands for a read
    // before; whatever happens now, it holds only once confirmed again.
    const int carried = carriedRecords_;
    ForgetReceiptCount();
    Evidence before;
    if (carried >= 0 && !ListsEffect(effect)) before.records = recordsSeen_ = carried;
    else if (!ReadEvidence(effect, recordsSeen_, before)) return kNoLink;
    for (int cycle = 1; cycle <= RegisterLink::kExecuteCycles; ++cycle) {
        SentCycle sent;
        if (!SendCycle(code, data, cycle, readReply, sent)) continue;   // the register saw no block
        const bool answeredAfterEcho = !sent.acknowledged && (sent.shifted || link_.BytesWaiting() > 0);
        Evidence after;
        Ran ran = Ran::Unclear;
        std::string found;
        // A first block answered 0: the one record that shows its effect,
        // read once. Anything else it shows is left to the watch below.
        const bool cleanZero = cycle == 1 && sent.acknowledged && sent.answer.kind == RegisterAnswer::Kind::Done;
        const Look look = cleanZero ? LookAtExpected(effect, before, fits, after, found) : Look::NotSeen;
        if (look == Look::Seen) ran = Ran::Yes;
        if (look == Look::Failed || (look == Look::NotSeen && !Observe(effect, before, sent.at, after, ran, found))) {
            Note(code, "the register's memory could not be read after it: outcome unknown");
            return kOutcomeUnknown;
        }
        const RegisterAnswer& answer = sent.answer;
        switch (ran) {
        case Ran::Unclear:
            Note(code, [&] { return sent.Witness() + "; " + found + ": not what it makes, outcome unknown"; });
            return kOutcomeUnknown;
        case Ran::Yes:
            if (answer.kind == RegisterAnswer::Kind::Refused) {
                Note(code, [&] { return sent.Witness() + ", but " + found + ": the two disagree, outcome unknown"; });
                return kOutcomeUnknown;
            }
            Note(code, [&] { return sent.Witness() + "; " + found + ": it ran"; });
            {
                const int result = ConfirmRan(code, data, sent.shifted, after, fits);
                if (result == kOk && effect == Effect::AddsRecord) carriedRecords_ = after.records;
                return result;
            }
        case Ran::No:
            if (answer.kind == RegisterAnswer::Kind::Refused) {   // refused, and nothing changed
                Note(code, [&] { return sent.Witness() + "; " + found + ": it did not run"; });
                return answer.code;
            }
            if (answer.kind == RegisterAnswer::Kind::Done) {
                Note(code, [&] { return sent.Witness() + ", but " + found + ": the two disagree, outcome unknown"; });
                return kOutcomeUnknown;
            }
            if (sent.acknowledged || answeredAfterEcho) {   // the block reached the register
                Note(code, [&] {
                    return sent.Witness() + (sent.acknowledged ? " after a right echo" : ", then an answer") + "; " +
                           found + ": it may still have run, outcome unknown";
                });
                return kOutcomeUnknown;
            }
            // Never echoed right, nothing answered it, no effect: it did not reach the register.
            Note(code, [&] {
                return sent.Witness() + " and no answer; " + found + ": it did not run" +
                       (cycle < RegisterLink::kExecuteCycles ? ", sending it again" : "");
            });
            break;
        }
    }
    Note(code, [] { return "never ran in " + std::to_string(RegisterLink::kExecuteCycles) + " cycles"; });
    return kNoLink;   // it never ran
}

bool SalesCommands::SendCycle(std::uint8_t code, const ExecuteData& data, int cycle,
                             const std::function<RegisterAnswer()>& readReply, SentCycle& sent) {
    sent = SentCycle{};
    sent.at = link_.NowMs();
    const RegisterLink::ExecuteSent block = link_.ExecuteOnce(code, data, cycle);
    if (block == RegisterLink::ExecuteSent::NotSent) return false;
    sent.acknowledged = block == RegisterLink::ExecuteSent::Acknowledged;
    if (sent.acknowledged) {
        sent.answer = readReply();
    } else {
        link_.Pause(kSettleMs);
        sent.shifted = AnsweredShifted(code, data);
    }
    return true;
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
        Note(code, [&] {
            return "the record added is not the sale sent (" + DescribeSaleRecord(again) + "): cancelling it";
        });
        const int cancelled = CancelGarbledSale(after.records);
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

RegisterAnswer SalesCommands::CancelReply() {
    if (!link_.WaitForByte(kStatusPolls)) return RegisterAnswer::Missing();
    const int status = link_.ReplyBuffer()[0];
    if (status != kOk) return Trailing(link_, AnswerOfResult(status));
    link_.WaitForByte(kStatusPolls);   // a second byte may follow; its value is not used
    return Trailing(link_, RegisterAnswer::Done());
}

int SalesCommands::CancelGarbledSale(int number) {
    // By its own number: 0 may clear the whole receipt, and the customer's
    // earlier sales must stay.
    const Bcd12 bcd = PackBcd12(number);
    ExecuteData data{};
    data[4] = bcd[1];
    data[5] = bcd[0];
    return RunVerified(execute::kSaleAnnulate, data, Effect::RemovesLastRecord, [this] { return CancelReply(); });
}

int SalesCommands::RunUnverifiable(std::uint8_t code, const ExecuteData& data,
                                   const std::function<RegisterAnswer()>& readReply) {
    const RequestSent sent = SendRequest(link_, code, data, false);
    return RequestOutcome(link_, code, sent, sent.acknowledged ? readReply() : RegisterAnswer::Missing());
}

int SalesCommands::RunRequest(std::uint8_t code, const ExecuteData& data, std::uint32_t pauseMs) {
    const RequestSent sent = SendRequest(link_, code, data, true);
    if (!sent.acknowledged) return RequestOutcome(link_, code, sent, RegisterAnswer::Missing());
    if (pauseMs) link_.Pause(pauseMs);
    return RequestOutcome(link_, code, sent, ReadResultAnswer(link_, true));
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

// A sale's own steps keep the receipt's carried count when they are done.
int SalesCommands::SaleStep(int result) {
    if (result != kOk) ForgetReceiptCount();
    return result;
}
int SalesCommands::SetPrice(double price, const std::string& name) { return SaleStep(SendPrice(price, name)); }
int SalesCommands::SetPricePLU(int plu) { return SaleStep(SendPricePLU(plu)); }
int SalesCommands::SetQuantity(double quantity) { return SaleStep(SendQuantity(quantity)); }
int SalesCommands::SetTaxSale(int tax) { return SaleStep(SendTaxSale(tax)); }
int SalesCommands::SetDepartment(int department) { return SaleStep(RegisterDepartment(department)); }

int SalesCommands::SendModePassword(int password) {
    ForgetReceiptCount();
    std::uint8_t flag = 0;
    if (!ReadByte(link_, memory::kSettingsRead, memory::kPasswordFlag, flag)) return kNoLink;
    if (flag & 0x01) return kPasswordRNotEntered;
    // A mode entered twice is the same mode: the block may go again.
    return RunRequest(execute::kModePassword, Bcd12Data(password), 1000);
}

int SalesCommands::ResetMode() {
    ForgetReceiptCount();
    return RunRequest(execute::kResetMode, ExecuteData{}, 200);
}

int SalesCommands::SendPrice(double price, const std::string& name) {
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
        const RequestSent sent = SendRequest(link_, execute::kSetPrice, data, true);
        if (!sent.acknowledged) {   // -1 (or unknown) in the first cycle, else the last result
            if (cycle == 1) result = RequestOutcome(link_, execute::kSetPrice, sent, RegisterAnswer::Missing());
            break;
        }
        std::copy(text.begin(), text.end(), link_.ReplyBuffer().begin());
        const RegisterLink::BlockSent block = link_.SendDataBlock(kPriceTextBytes);
        const RegisterAnswer answer = ReadResultAnswer(link_, true);
        link_.Pause(100);
        // The name block has no check but its plain sum: a stray byte that
        // keeps it goes unseen but for the early answer. Such a price holds
        // another name than the one sent; the next one replaces it.
        if (block == RegisterLink::BlockSent::AnsweredEarly) {
            result = kOutcomeUnknown;
            continue;
        }
        result = OutcomeOf(answer);
        if (result == kOk) break;
    }
    if (result == kOutcomeUnknown) Note(execute::kSetPrice, "no price was answered clearly: outcome unknown");
    // Also after an unknown outcome: a sale registered at another price than
    // this one is not the sale asked for.
    if (result == kOk || result == kOutcomeUnknown) TookPrice(PendingSale::Goods::Free, *thousandths, 0);
    return result;
}

int SalesCommands::SendPricePLU(int plu) {
    pending_.goods = PendingSale::Goods::Unknown;   // until the register took it
    if (!ValidPlu(plu)) return kWrongPluNumber;
    if (ShiftExpired(link_)) return kShiftOver24Hours;
    if (const int reachable = CheckPluMemory(link_, plu); reachable != kOk) return reachable;
    PluPrice price;
    if (!ReadPluPrice(link_, plu, price)) return kNoLink;
    runningAmount_ = price.valid() ? price.price() : 0.0;
    if (AmountOutOfRange(runningAmount_, kMinPrice)) return kWrongPrice;

    const ExecuteData data = Bcd12Data(plu);
    RequestSent sent = SendRequest(link_, execute::kSetPricePlu, data, true);
    if (!sent.acknowledged) return RequestOutcome(link_, execute::kSetPricePlu, sent, RegisterAnswer::Missing());
    link_.Pause(10);
    sent = SendRequest(link_, execute::kSetPricePlu, data, true);
    if (!sent.acknowledged) {   // the first block reached the register
        sent.mayHaveRun = true;
        RequestOutcome(link_, execute::kSetPricePlu, sent, RegisterAnswer::Missing());
        TookPrice(PendingSale::Goods::Plu, 0, plu);   // as after an unknown price
        return kOutcomeUnknown;
    }
    link_.Pause(100);
    TookPrice(PendingSale::Goods::Plu, 0, plu);
    return kOk;
}

int SalesCommands::SendQuantity(double quantity) {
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
    const RequestSent sent = SendRequest(link_, execute::kSetQuantity, Bcd12Data(*thousandths), true);
    const int result = RequestOutcome(link_, execute::kSetQuantity, sent,
                                      sent.acknowledged ? ReadResultAnswer(link_, true, 50) : RegisterAnswer::Missing());
    // Also after an unknown outcome: a sale registered with another quantity
    // than this one is not the sale asked for.
    if (result == kOk || result == kOutcomeUnknown) {
        pending_.quantityKnown = pending_.quantityEntered = true;
        pending_.quantityThousandths = *thousandths;
    }
    return result;
}

int SalesCommands::RegisterDepartment(int department) {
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
            const RegisterAnswer result = ReadResultAnswer(link_, false);
            if (result.kind != RegisterAnswer::Kind::Done) return Trailing(link_, result);   // a refusal comes alone
            if (!link_.WaitForByte(kStatusPolls)) return RegisterAnswer::Missing();
            // The status byte: 01 a negative result, 00 none; nothing else is one.
            const int status = link_.ReplyBuffer()[0];
            if (status == kNegativeStatus) return Trailing(link_, RegisterAnswer::Refused(kNegativeResult));
            return status == kOk ? Trailing(link_, RegisterAnswer::Done()) : RegisterAnswer::Spoilt(status);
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
        RunVerified(execute::kCloseCheck, ExecuteData{}, Effect::EmptiesReceipt, [this] { return ReadResultAnswer(link_, true); }));
}

int SalesCommands::AfterClose(int result) {
    if (result == kOk) pending_.Clear();
    if (result == kOutcomeUnknown) pending_.Forget();
    return result;
}

int SalesCommands::SetSignCheck(int isReturn, int isCredit) {
    ForgetReceiptCount();
    const auto result = [this] { return ReadResultAnswer(link_, true); };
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
    ForgetReceiptCount();
    return RunUnverifiable(execute::kSubResult, ExecuteData{}, [this] {
        const RegisterAnswer result = ReadResultAnswer(link_, false);
        if (result.kind == RegisterAnswer::Kind::Done && link_.WaitForByte(kStatusPolls)) link_.Pause(100);
        return result;
    });
}

int SalesCommands::CheckTaxSet(int tax) {
    std::array<std::uint8_t, 2> mask{};
    if (!ReadBytes(link_, memory::kSettingsRead, memory::kTaxMask, mask)) return kNoLink;
    return TaxIsSet(mask[0], mask[1], tax) ? kOk : kTaxNotSet;
}

int SalesCommands::SendTaxSale(int tax) {
    if (!IsSaleTax(tax)) return kWrongTaxNumber;
    pending_.taxKnown = false;   // until the register took it
    const int set = CheckTaxSet(tax);
    if (set != kOk) return set;
    std::array<std::uint8_t, 2> bytes{};
    if (!ReadBytes(link_, memory::kSettingsRead, memory::TaxRecordAddress(tax), bytes)) return kNoLink;
    const TaxRecord record{bytes[0], bytes[1]};
    runningAmount_ = RoundedProduct(runningAmount_, record.percent() / 100.0 + 1.0);
    if (AmountOutOfRange(runningAmount_, kMinPrice)) return kTaxChargeError;
    // A second tax the register refuses, and the sale's record shows the one
    // taken: the block may go again.
    const RequestSent sent = SendRequest(link_, execute::kSetTaxSale, BcdData(tax), true);
    const int result = RequestOutcome(link_, execute::kSetTaxSale, sent,
                                      sent.acknowledged ? ReadResultAnswer(link_, true) : RegisterAnswer::Missing());
    if (result == kOk || result == kOutcomeUnknown) {   // as for a price
        pending_.taxKnown = true;
        pending_.tax = tax;
        pending_.taxRateHundredths = record.discount() ? -record.hundredths() : record.hundredths();
    }
    return result;
}

int SalesCommands::SetTaxCheck(int tax) {
    ForgetReceiptCount();
    if (!IsSaleTax(tax)) return kWrongTaxNumber;
    const int set = CheckTaxSet(tax);
    if (set != kOk) return set;
    // The receipt's tax shows nowhere in memory and might apply twice: not sent again.
    return RunUnverifiable(execute::kSetTaxCheck, BcdData(tax), [this] {
        link_.Pause(1000);
        return ReadResultAnswer(link_, true);
    });
}

int SalesCommands::CloseCheckDelivery(double cash) {
    const auto refused = [this] {
        ForgetReceiptCount();
        return kWrongCash;
    };
    if (OutOfRange(cash, kMinPrice, kMaxCash)) return refused();
    const std::optional<std::int64_t> thousandths = Thousandths(cash);
    if (!thousandths) return refused();
    return AfterClose(RunVerified(execute::kCloseCheckDelivery, Bcd12Data(*thousandths), Effect::EmptiesReceipt,
                                  [this] { return ReadResultAnswer(link_, true); }));
}

int SalesCommands::CashOperation(std::uint8_t code, double cash) {
    ForgetReceiptCount();
    if (OutOfRange(cash, kMinPrice, kMaxCash)) return kWrongCash;
    const std::optional<std::int64_t> thousandths = TruncatedThousandths(cash);
    if (!thousandths) return kWrongCash;
    const ExecuteData data = Bcd12Data(*thousandths);
    const auto readReply = [this] { return ReadResultAnswer(link_, true, 100); };
    if (!memoryChecks_) return RunUnverifiable(code, data, readReply);
    Evidence before;
    if (!ReadEvidence(Effect::MovesCounters, 0, before)) return kNoLink;
    for (int cycle = 1; cycle <= RegisterLink::kExecuteCycles; ++cycle) {
        SentCycle sent;
        if (!SendCycle(code, data, cycle, readReply, sent)) continue;   // the register saw no block
        const RegisterAnswer& answer = sent.answer;
        if (answer.kind == RegisterAnswer::Kind::Done) return kOk;   // the answer decides
        // What the counters count is not documented: moved, they show that it
        // ran; unmoved, they show nothing.
        Evidence after;
        Ran ran = Ran::No;
        std::string found;
        const bool read = Observe(Effect::MovesCounters, before, sent.at, after, ran, found);
        if (answer.kind == RegisterAnswer::Kind::Refused) {
            if (read && ran == Ran::Yes) {
                Note(code, [&] { return sent.Witness() + ", but " + found + ": the two disagree, outcome unknown"; });
                return kOutcomeUnknown;
            }
            return answer.code;
        }
        if (!read) {
            Note(code, "the money counters could not be read after it: outcome unknown");
            return kOutcomeUnknown;
        }
        if (ran == Ran::Yes) {
            Note(code, [&] { return sent.Witness() + "; " + found + ": it ran"; });
            return ConfirmRan(code, data, sent.shifted, after, {});
        }
        Note(code, [&] {
            return sent.Witness() + "; " + found +
                   ", and what they count is not documented: it may have run, outcome unknown";
        });
        return kOutcomeUnknown;
    }
    return kNoLink;   // the block never left
}

int SalesCommands::AddCash(double cash) { return CashOperation(execute::kAddCash, cash); }

int SalesCommands::RemoveCash(double cash) { return CashOperation(execute::kRemoveCash, cash); }

int SalesCommands::SaleAnnulate(int number) {
    if (number < 0 || number > 16) {
        ForgetReceiptCount();
        return kWrongSaleNumber;
    }
    const Bcd12 bcd = PackBcd12(number);
    ExecuteData data{};
    data[4] = bcd[1];
    data[5] = bcd[0];
    // A number removes one record of the receipt; 0 its last record or all of
    // them, as the register has it (the log names which).
    return RunVerified(execute::kSaleAnnulate, data, number == 0 ? Effect::AnnulsZero : Effect::RemovesRecord,
                       [this] { return CancelReply(); });
}

}  // namespace kassin
