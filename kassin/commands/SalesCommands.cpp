#include "kassin/commands/SalesCommands.h"

#include <array>
#include <optional>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/NumberFormat.h"
#include "kassin/commands/PluCommands.h"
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
std::optional<ExecuteData> Thousandths(double value) {
    return ScaledBcd12Data(value, 1000.0, Rounding::NearestEven);
}
std::optional<ExecuteData> TruncatedThousandths(double value) {
    return ScaledBcd12Data(value, 1000.0, Rounding::TowardZero);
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
    if (!ReadReceiptRecordCount(link_, recordsGuess, evidence.records)) return false;
    recordsSeen_ = evidence.records;
    return true;
}

int SalesCommands::RunVerified(std::uint8_t code, const ExecuteData& data, Effect effect,
                               const std::function<Reply()>& readReply) {
    Evidence before;
    if (!ReadEvidence(effect, recordsSeen_, before)) return kNoLink;
    for (int cycle = 1; cycle <= RegisterLink::kExecuteCycles; ++cycle) {
        const RegisterLink::ExecuteSent sent = link_.ExecuteOnce(code, data);
        if (sent == RegisterLink::ExecuteSent::NotSent) continue;   // the register saw no block
        Reply reply;
        if (sent == RegisterLink::ExecuteSent::Acknowledged)
            reply = readReply();
        else
            link_.Pause(kSettleMs);
        Evidence after;
        if (!ReadEvidence(effect, RecordsIfRan(effect, before.records), after)) return kOutcomeUnknown;
        switch (Judge(effect, before, after)) {
        case Ran::Yes: return kOk;
        case Ran::Unclear: return kOutcomeUnknown;
        case Ran::No:
            if (reply.complete && reply.code != kOk) return reply.code;   // refused, and nothing changed
            break;   // lost on the way or its answer spoilt, but it did not run: it may go again
        }
    }
    return kNoLink;   // it never ran
}

int SalesCommands::RunUnverifiable(std::uint8_t code, const ExecuteData& data,
                                   const std::function<Reply()>& readReply) {
    for (int cycle = 1; cycle <= RegisterLink::kExecuteCycles; ++cycle) {
        const RegisterLink::ExecuteSent sent = link_.ExecuteOnce(code, data);
        if (sent == RegisterLink::ExecuteSent::NotSent) continue;
        if (sent == RegisterLink::ExecuteSent::Unacknowledged) return kOutcomeUnknown;
        const Reply reply = readReply();
        return reply.complete ? reply.code : kOutcomeUnknown;
    }
    return kNoLink;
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
    if (AmountOutOfRange(price, kMinPrice)) return kWrongPrice;
    if (DigitsAfterComma(price) > 2) return kWrongPrice;
    const std::optional<ExecuteData> data = Thousandths(price);
    const std::optional<std::int64_t> whole = Whole(price, Rounding::TowardZero);
    if (!data || !whole) return kWrongPrice;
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
    int result = kNoLink;
    for (int cycle = 1; cycle <= kPriceCycles; ++cycle) {
        if (!link_.Execute(execute::kSetPrice, *data)) break;   // -1 in the first cycle, else the last result
        std::copy(text.begin(), text.end(), link_.ReplyBuffer().begin());
        link_.SendDataBlock(kPriceTextBytes);
        std::uint8_t byte = 0;
        result = link_.ReadResult(byte) ? byte : kOutcomeUnknown;
        link_.Pause(100);
        if (result == 0) break;
    }
    return result;
}

int SalesCommands::SetPricePLU(int plu) {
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
    return kOk;
}

int SalesCommands::SetQuantity(double quantity) {
    if (OutOfRange(quantity, kMinQuantity, kMaxQuantity)) return kWrongQuantity;
    if (DigitsAfterComma(quantity) > 3) return kWrongQuantity;
    const std::optional<ExecuteData> data = Thousandths(quantity);
    const std::optional<std::int64_t> whole = Whole(quantity, Rounding::NearestEven);
    if (!data || !whole) return kWrongQuantity;
    runningAmount_ = RoundedProduct(runningAmount_, quantity);
    if (AmountOutOfRange(runningAmount_, kMinQuantity)) return kProductError;

    int digitLimit = 0;
    if (!ReadDigitLimit(link_, digitLimit)) return kNoLink;
    if (PrintedDigits(*whole) >= digitLimit) return kQuantityDigitsExceeded;

    // The register takes one quantity per sale and refuses a second one, so a
    // block whose echo was lost may go again; but then that refusal may be
    // the first block's doing, and the outcome is unknown.
    bool mayHaveRun = false;
    for (int cycle = 1; cycle <= RegisterLink::kExecuteCycles; ++cycle) {
        const RegisterLink::ExecuteSent sent = link_.ExecuteOnce(execute::kSetQuantity, *data);
        if (sent == RegisterLink::ExecuteSent::NotSent) continue;
        if (sent == RegisterLink::ExecuteSent::Unacknowledged) {
            mayHaveRun = true;
            continue;
        }
        std::uint8_t result = 0;
        if (!link_.ReadResult(result)) return kOutcomeUnknown;
        link_.Pause(50);
        return mayHaveRun && result == kQuantityAlreadyEntered ? kOutcomeUnknown : result;
    }
    return mayHaveRun ? kOutcomeUnknown : kNoLink;
}

int SalesCommands::SetDepartment(int department) {
    if (department < 1 || department > 8) return kWrongDepartment;
    std::uint8_t open = 0;
    if (!ReadByte(link_, memory::kSettingsRead, memory::kOpenDepartments, open)) return kNoLink;
    if (((open >> (department - 1)) & 1u) == 0) return kDepartmentClosed;
    // The department registers the sale: one more record of the receipt.
    return RunVerified(execute::kSetDepartment, BcdData(department - 1), Effect::AddsRecord, [this] {
        const Reply result = ResultReply();
        if (!result.complete || result.code != kOk) return result;
        if (!link_.WaitForByte(kStatusPolls)) return Reply{};
        return Reply{true, link_.ReplyBuffer()[0] == 0x01 ? kNegativeResult : kOk};
    });
}

int SalesCommands::CloseCheck() {
    return RunVerified(execute::kCloseCheck, ExecuteData{}, Effect::EmptiesReceipt, [this] { return ResultReply(); });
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
    const int set = CheckTaxSet(tax);
    if (set != kOk) return set;
    std::array<std::uint8_t, 2> bytes{};
    if (!ReadBytes(link_, memory::kSettingsRead, memory::TaxRecordAddress(tax), bytes)) return kNoLink;
    const TaxRecord record{bytes[0], bytes[1]};
    runningAmount_ = RoundedProduct(runningAmount_, record.percent() / 100.0 + 1.0);
    if (AmountOutOfRange(runningAmount_, kMinPrice)) return kTaxChargeError;
    return ExecuteForResult(execute::kSetTaxSale, BcdData(tax));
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
    const std::optional<ExecuteData> data = Thousandths(cash);
    if (!data) return kWrongCash;
    return RunVerified(execute::kCloseCheckDelivery, *data, Effect::EmptiesReceipt,
                       [this] { return ResultReply(); });
}

int SalesCommands::CashOperation(std::uint8_t code, double cash) {
    if (OutOfRange(cash, kMinPrice, kMaxCash)) return kWrongCash;
    const std::optional<ExecuteData> data = TruncatedThousandths(cash);
    if (!data) return kWrongCash;
    return RunVerified(code, *data, Effect::MovesCounters, [this] {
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
    return RunVerified(execute::kSaleAnnulate, data, Effect::RemovesRecord, [this] {
        if (!link_.WaitForByte(kStatusPolls)) return Reply{};
        const int status = link_.ReplyBuffer()[0];
        if (status == 0) link_.WaitForByte(kStatusPolls);   // a second byte may follow; its value is not used
        return Reply{true, status};
    });
}

}  // namespace kassin
