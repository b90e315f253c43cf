#include "kassin/commands/SalesCommands.h"

#include <array>
#include <cmath>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/NumberFormat.h"
#include "kassin/commands/PluCommands.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/ResultCodes.h"
#include "kassin/commands/ShiftExpired.h"
#include "kassin/commands/TaxRecords.h"
#include "kassin/link/DeviceCharset.h"
#include "kassin/link/RoundedProduct.h"

namespace kassin {
namespace {

constexpr int kPriceTextBytes = 16;
constexpr int kPriceCycles = 5;

std::int64_t Thousandths(double value) { return std::llrint(value * 1000.0); }
std::int64_t TruncatedThousandths(double value) { return static_cast<std::int64_t>(value * 1000.0); }

// Written as "not inside" so that a NaN is out of every range.
bool OutOfRange(double value, double minimum, double maximum) { return !(value >= minimum && value <= maximum); }
bool AmountOutOfRange(double amount, double minimum) { return OutOfRange(amount, minimum, kMaxAmount); }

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
    return link_.ReadResultByte();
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
    return link_.ReadResultByte();
}

int SalesCommands::ResetMode() {
    if (!link_.Execute(execute::kResetMode, ExecuteData{})) return kNoLink;
    link_.Pause(200);
    return link_.ReadResultByte();
}

int SalesCommands::SetPrice(double price, const std::string& name) {
    runningAmount_ = price;
    if (AmountOutOfRange(price, kMinPrice)) return kWrongPrice;
    if (DigitsAfterComma(price) > 2) return kWrongPrice;
    if (ShiftExpired(link_)) return kShiftOver24Hours;

    int digitLimit = 0;
    if (!ReadDigitLimit(link_, digitLimit)) return kNoLink;
    if (PrintedDigits(static_cast<std::int64_t>(price)) >= digitLimit) return kPriceDigitsExceeded;

    std::array<std::uint8_t, 2> tapeNumber{};
    if (!ReadBytes(link_, memory::kSettingsRead, memory::kTapeNumber, tapeNumber)) return kNoLink;
    if (tapeNumber[0] * 256 + tapeNumber[1] >= memory::kFiscalMemoryFullTapeNumber) return kFiscalMemoryFull;

    std::array<std::uint8_t, 2> position{};
    if (!ReadBytes(link_, memory::kSettingsRead, memory::kTapeWritePosition, position)) return kNoLink;
    const int writePosition = position[0] * 256 + position[1];
    if (writePosition == memory::kTapeHalfB || writePosition == memory::kPluPrices) return kTapeBufferFull;

    std::array<std::uint8_t, kPriceTextBytes> text{};
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = i < name.size() ? ToDeviceChar(name[i]) : ' ';

    const ExecuteData data = Bcd12Data(Thousandths(price));
    int result = kNoLink;
    for (int cycle = 1; cycle <= kPriceCycles; ++cycle) {
        if (!link_.Execute(execute::kSetPrice, data)) break;   // -1 in the first cycle, else the last result
        std::copy(text.begin(), text.end(), link_.ReplyBuffer().begin());
        link_.SendDataBlock(kPriceTextBytes);
        result = link_.ReadResultByte();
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
    runningAmount_ = RoundedProduct(runningAmount_, quantity);
    if (AmountOutOfRange(runningAmount_, kMinQuantity)) return kProductError;

    int digitLimit = 0;
    if (!ReadDigitLimit(link_, digitLimit)) return kNoLink;
    if (PrintedDigits(std::llrint(quantity)) >= digitLimit) return kQuantityDigitsExceeded;

    const int result = ExecuteForResult(execute::kSetQuantity, Bcd12Data(Thousandths(quantity)));
    if (result == kNoLink) return result;
    link_.Pause(50);
    return result;
}

int SalesCommands::SetDepartment(int department) {
    if (department < 1 || department > 8) return kWrongDepartment;
    std::uint8_t open = 0;
    if (!ReadByte(link_, memory::kSettingsRead, memory::kOpenDepartments, open)) return kNoLink;
    if (((open >> (department - 1)) & 1u) == 0) return kDepartmentClosed;
    const int result = ExecuteForResult(execute::kSetDepartment, BcdData(department - 1));
    if (result != 0) return result;
    if (!link_.WaitForByte(kStatusPolls)) return kNoLink;
    return link_.ReplyBuffer()[0] == 0x01 ? kNegativeResult : kOk;
}

int SalesCommands::CloseCheck() { return ExecuteForResult(execute::kCloseCheck, ExecuteData{}); }

int SalesCommands::SetSignCheck(int isReturn, int isCredit) {
    if (isReturn && isCredit) {
        ExecuteData data{};
        data[5] = 0x01;
        return ExecuteForResult(execute::kReturnReceipt, data);
    }
    if (isReturn) return ExecuteForResult(execute::kReturnReceipt, ExecuteData{});
    if (isCredit) return ExecuteForResult(execute::kCreditReceipt, ExecuteData{});
    return kOk;
}

int SalesCommands::SubResult() {
    const int result = ExecuteForResult(execute::kSubResult, ExecuteData{});
    if (result == 0 && link_.WaitForByte(kStatusPolls)) link_.Pause(100);
    return result;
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
    return link_.ReadResultByte();
}

int SalesCommands::CloseCheckDelivery(double cash) {
    if (OutOfRange(cash, kMinPrice, kMaxCash)) return kWrongCash;
    return ExecuteForResult(execute::kCloseCheckDelivery, Bcd12Data(Thousandths(cash)));
}

int SalesCommands::CashOperation(std::uint8_t code, double cash) {
    if (OutOfRange(cash, kMinPrice, kMaxCash)) return kWrongCash;
    const int result = ExecuteForResult(code, Bcd12Data(TruncatedThousandths(cash)));
    if (result == kNoLink) return result;
    link_.Pause(100);
    return result;
}

int SalesCommands::AddCash(double cash) { return CashOperation(execute::kAddCash, cash); }

int SalesCommands::RemoveCash(double cash) { return CashOperation(execute::kRemoveCash, cash); }

int SalesCommands::SaleAnnulate(int number) {
    if (number < 0 || number > 16) return kWrongSaleNumber;
    const Bcd12 bcd = PackBcd12(number);
    ExecuteData data{};
    data[4] = bcd[1];
    data[5] = bcd[0];
    if (!link_.Execute(execute::kSaleAnnulate, data)) return kNoLink;
    if (!link_.WaitForByte(kStatusPolls)) return kNoLink;
    const int status = link_.ReplyBuffer()[0];
    if (status != 0) return status;
    link_.WaitForByte(kStatusPolls);
    return kOk;
}

}  // namespace kassin
