#include "sim/zelvar15/Zelvar15Executor.h"

#include <cmath>
#include <cstdio>

#include "sim/zelvar15/Zelvar15Records.h"

namespace sim {
namespace {

using Outcome = Zelvar15Executor::Outcome;

// Builds the one-byte reply; department, subtotal and cancel sale answer with two bytes when they
// get past their checks.
Outcome result(std::uint8_t code, std::string text) { return Outcome{{code}, std::move(text)}; }

std::string money(std::int64_t hundredths) {
    char buf[40];
    // The sign is printed separately because the whole part of a small negative amount is 0 and
    // would lose it: -50 becomes -0.50.
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", hundredths < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(hundredths) / 100), static_cast<long long>(std::llabs(hundredths) % 100));
    return buf;
}

std::string thousandths(std::int64_t value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(value / 1000),
                  static_cast<long long>(value % 1000));
    return buf;
}

// The number sits in the last data byte. A byte that is not BCD gives a negative value, which the
// callers' range checks then refuse.
int lowBcd(const ExecuteBytes& d) { return fromBcd(d[5]); }

}  // namespace

const char* Zelvar15Executor::codeName(std::uint8_t code) {
    switch (code) {
    case 0x00: return "mode password";
    case 0x01: return "reset mode";
    case 0x02: return "price";
    case 0x03: return "PLU";
    case 0x05: return "quantity";
    case 0x06: return "sale tax";
    case 0x07: return "department";
    case 0x08: return "subtotal";
    case 0x09: return "cash in";
    case 0x0A: return "cash out";
    case 0x0B: return "return receipt";
    case 0x0C: return "receipt tax";
    case 0x0D: return "close with cash";
    case 0x0E: return "close";
    case 0x0F: return "credit receipt";
    case 0x10: return "set time";
    case 0x11: return "set date";
    case 0x12: return "cancel sale";
    default: return "unknown";
    }
}

// Reads the bytes as pairs of decimal digits, the most significant first, so a tail of 01 25 00
// after zeros gives 12500. One byte that is not BCD makes the whole value -1, which callers catch
// with their checks for a positive number.
std::int64_t Zelvar15Executor::bcd12(const ExecuteBytes& data) {
    std::int64_t value = 0;
    for (std::uint8_t b : data) {
        const int two = fromBcd(b);
        if (two < 0) return -1;
        value = value * 100 + two;
    }
    return value;
}

// The two low bits of the stored byte hold the mode less one, so the result is 1 to 4 whatever the
// other bits are.
int Zelvar15Executor::mode() const { return (memory_.get(Zelvar15Space::Settings, zv15::kMode) & 3) + 1; }

double Zelvar15Executor::taxPercent(int tax) const {
    const std::uint8_t b0 = memory_.get(Zelvar15Space::Settings, static_cast<std::uint16_t>(zv15::kTaxRecords + 2 * tax));
    const std::uint8_t b1 =
        memory_.get(Zelvar15Space::Settings, static_cast<std::uint16_t>(zv15::kTaxRecords + 2 * tax + 1));
    // The low six bits of the first byte and the whole second byte hold hundredths of a percent,
    // and the top bit is the sign: 07 D0 is 2000, or 20 percent, and 87 D0 is -20 percent.
    const double rate = ((b0 & 0x3F) * 256 + b1) / 100.0;
    return (b0 & 0x80) ? -rate : rate;
}

bool Zelvar15Executor::taxProgrammed(int tax) const {
    const std::uint32_t mask = memory_.number(Zelvar15Space::Settings, zv15::kTaxMask, 2);
    // Tax 1 is bit 0, so tax 3 tests mask value 4. The range is checked before the shift, which
    // would be undefined for a negative count; tax 0 therefore counts as not programmed.
    return tax >= 1 && tax <= 16 && ((mask >> (tax - 1)) & 1u);
}

// k counts from 0, and the records lie six bytes apart without gaps.
std::uint16_t Zelvar15Executor::receiptRecordAddress(int k) const {
    return static_cast<std::uint16_t>(zv15::kReceiptRecords + 6 * k);
}

// Writes a shift record with the current time at the start of the active tape half and puts the
// write position behind it, where close() will append. When a shift is already open nothing is
// touched, so its start time stays.
void Zelvar15Executor::openShiftIfNeeded(std::uint64_t nowMs) {
    if (memory_.shiftOpen()) return;
    const auto record = encodeShiftRecord(clock_.at(nowMs));
    const std::uint16_t half = memory_.activeHalf();
    memory_.write(Zelvar15Space::Tape, half, std::vector<std::uint8_t>(record.begin(), record.end()));
    memory_.setTapeWritePosition(static_cast<std::uint16_t>(half + zv15::kRecordsOffset));
}

// Price, code 0x02, has no case because setPrice() also needs the name block; sent this way it
// would be refused with 4. The time is passed on only to the commands that read or set the clock.
Outcome Zelvar15Executor::execute(std::uint8_t code, const ExecuteBytes& d, std::uint64_t nowMs) {
    switch (code) {
    case 0x00: return modePassword(d);
    case 0x01:
        memory_.set(Zelvar15Space::Settings, zv15::kMode, 0);
        return result(0, "mode 1");
    case 0x03: return pluPrice(d);
    case 0x05: return quantity(d);
    case 0x06: return saleTax(d);
    case 0x07: return department(d, nowMs);
    case 0x08: return subtotal();
    case 0x09:
    case 0x0A: return cash(code, d);
    case 0x0B:
    case 0x0F: return receiptKind(code, d);
    case 0x0C: return checkTax(d);
    case 0x0D:
    case 0x0E: return close(code, d);
    case 0x10: return setTime(d, nowMs);
    case 0x11: return setDate(d, nowMs);
    case 0x12: return annulate(d);
    default: return result(4, "unknown code");
    }
}

Outcome Zelvar15Executor::modePassword(const ExecuteBytes& d) {
    const std::int64_t password = bcd12(d);
    // The passwords are tried in order and the first match decides, so of two equal ones the lower
    // mode wins. A password that is not BCD never enters the loop and leaves the mode as it was.
    for (int purpose = 0; purpose < 4 && password >= 0; ++purpose) {
        if (memory_.number(Zelvar15Space::Settings, zv15::kPasswords[purpose], 3) != static_cast<std::uint32_t>(password))
            continue;
        memory_.set(Zelvar15Space::Settings, zv15::kMode, static_cast<std::uint8_t>(purpose));
        return result(0, "password " + std::to_string(password) + ": mode " + std::to_string(purpose + 1));
    }
    return result(12, password < 0 ? "password not BCD" : "wrong password " + std::to_string(password));
}

Outcome Zelvar15Executor::setPrice(const ExecuteBytes& d, const std::uint8_t* text, bool textOk, std::uint64_t) {
    const std::string name = deviceTextToUtf8(text, 16);
    const std::int64_t price = bcd12(d);
    const std::string shown = "price " + (price < 0 ? std::string("not BCD") : thousandths(price)) + " \"" + name + "\"";
    const bool spoilt = !textOk && readings_.nameSum != Zelvar15Readings::NameSum::Unchecked;
    if (spoilt && readings_.nameSum == Zelvar15Readings::NameSum::Refused) return result(3, shown + ": name block spoilt");
    if (price <= 0) return result(4, shown + ": no price");
    receipt_.havePrice = true;
    receipt_.priceThousandths = price;
    receipt_.plu = 0;
    receipt_.name = name;
    if (spoilt) return result(3, shown + ": name block spoilt, taken as it came");
    return result(0, shown + (textOk ? "" : " (its sum not checked)"));
}

Outcome Zelvar15Executor::pluPrice(const ExecuteBytes& d) {
    const std::int64_t plu = bcd12(d);
    if (plu < 1 || plu > 5700) return result(4, "PLU " + std::to_string(plu) + ": wrong number");
    // Numbers up to 4096 have their prices in the tape space and higher ones in the extension,
    // four bytes each: PLU 3 is at offset 8 of the first table and PLU 4100 at offset 12 of the
    // second.
    const bool extension = plu > 4096;
    const std::uint16_t address = extension ? static_cast<std::uint16_t>(zv15::kExtPluPrices + 4 * (plu - 4097))
                                            : static_cast<std::uint16_t>(zv15::kPluPrices + 4 * (plu - 1));
    const std::uint32_t w = memory_.number(extension ? Zelvar15Space::Extension : Zelvar15Space::Tape, address, 4);
    // The five high bits of the word are not part of the price and are masked off before the range
    // check.
    const std::uint32_t hundredths = w & 0x7FFFFFF;
    if (hundredths == 0 || hundredths > 0x1FFFFFF) return result(4, "PLU " + std::to_string(plu) + ": no price");
    receipt_.havePrice = true;
    // Converted to thousandths so that department() can treat both sources of a price alike: 1250
    // becomes 12500.
    receipt_.priceThousandths = static_cast<std::int64_t>(hundredths) * 10;
    receipt_.plu = static_cast<int>(plu);
    receipt_.name.clear();
    return result(0, "PLU " + std::to_string(plu) + " at " + money(hundredths));
}

Outcome Zelvar15Executor::quantity(const ExecuteBytes& d) {
    const std::int64_t q = bcd12(d);
    // A second quantity is refused, even an invalid one, until department() has used the first.
    if (receipt_.haveQuantity) return result(6, "quantity again");
    if (q <= 0) return result(4, "quantity not valid");
    receipt_.haveQuantity = true;
    receipt_.quantityThousandths = q;
    return result(0, "quantity " + thousandths(q));
}

Outcome Zelvar15Executor::saleTax(const ExecuteBytes& d) {
    const int tax = lowBcd(d);
    if (!taxProgrammed(tax)) return result(8, "sale tax " + std::to_string(tax) + " not programmed");
    // Stays pending for the next registration only; department() clears it after storing the
    // record.
    receipt_.saleTax = tax;
    return result(0, "sale tax " + std::to_string(tax));
}

// Registers one sale from the pending fields. The data byte counts departments from 0, so 00 is
// department 1 and a byte that is not BCD falls below 1 and is refused.
Outcome Zelvar15Executor::department(const ExecuteBytes& d, std::uint64_t nowMs) {
    const int department = lowBcd(d) + 1;
    const std::string shown = "department " + std::to_string(department);
    if (!receipt_.havePrice) return result(7, shown + ": no price");
    if (department < 1 || department > 8) return result(4, shown + ": wrong number");
    if (receipt_.records >= zv15::kReceiptCapacity) return result(26, shown + ": receipt area full");

    // The amount of the registration, with the sale's tax or surcharge.
    double amount = static_cast<double>(receipt_.priceThousandths) * receipt_.quantityThousandths / 10000.0;
    // Thousandths times thousandths over 10000 gives hundredths: price 12500 and quantity 2000
    // make 2500, or 25.00, and a tax of 20 percent raises that to 3000. A negative rate lowers the
    // amount.
    if (receipt_.saleTax) amount *= 1.0 + taxPercent(receipt_.saleTax) / 100.0;
    const auto hundredths = static_cast<std::int64_t>(std::llround(amount));
    // An amount that rounds to zero, such as 0.001 for one piece, or one that a negative rate of
    // 100 percent cancels out, gets the reply 00 01 and no record.
    if (hundredths <= 0) {
        receipt_.havePrice = receipt_.haveQuantity = false;
        return Outcome{{0x00, 0x01}, shown + ": negative result"};
    }

    // Comes after the checks so that a refused sale cannot open a shift.
    openShiftIfNeeded(nowMs);
    SaleEntry entry;
    entry.plu = receipt_.plu != 0;
    entry.pluNumber = receipt_.plu;
    entry.quantity = receipt_.quantityThousandths / 1000.0;
    entry.amountHundredths = static_cast<std::uint32_t>(hundredths);
    entry.department = department;
    entry.isReturn = receipt_.isReturn;
    entry.credit = receipt_.credit;
    entry.tax = receipt_.saleTax;
    entry.recordClass = mode();
    // Only the first record of a receipt is given the time, in minutes since midnight: 12:30 is
    // 750.
    if (receipt_.records == 0) {
        const ShortDateTime now = clock_.at(nowMs);
        entry.startMinutes = now.hour * 60 + now.minute;
    }
    const SaleRecord record = encodeSale(entry);
    // The count before the increment is the next free slot, so the records fill slots 0 to records
    // - 1 without gaps, as close() and annulate() expect.
    memory_.write(Zelvar15Space::Settings, receiptRecordAddress(receipt_.records),
                  std::vector<std::uint8_t>(record.begin(), record.end()));
    ++receipt_.records;
    receipt_.totalHundredths += receipt_.isReturn ? -hundredths : hundredths;

    std::string what = entry.plu ? "PLU " + std::to_string(entry.pluNumber) : "\"" + receipt_.name + "\"";
    // Price and quantity are used up, and a sale without its own quantity counts as 1.000. The
    // return and credit marks stay, since they hold for the whole receipt.
    receipt_.havePrice = receipt_.haveQuantity = false;
    receipt_.quantityThousandths = 1000;
    receipt_.saleTax = 0;
    return Outcome{{0x00, 0x00}, shown + ": " + what + " " + money(hundredths) + (entry.isReturn ? " return" : "") +
                                     (entry.credit ? " credit" : "")};
}

// The sum goes into the text only; the reply carries just two zero bytes.
Outcome Zelvar15Executor::subtotal() {
    if (receipt_.records == 0) return result(13, "subtotal: nothing registered");
    return Outcome{{0x00, 0x00}, "subtotal " + money(receipt_.totalHundredths)};
}

void Zelvar15Executor::addToCounter(int counter, std::int64_t hundredths) {
    // The 5-byte counters keep their hundredths in bytes 1 ... 4; the fourth is 4 bytes.
    const std::uint16_t at = counter == 3 ? zv15::kCounters[3] : static_cast<std::uint16_t>(zv15::kCounters[counter] + 1);
    const std::uint32_t value = memory_.number(Zelvar15Space::Settings, at, 4);
    memory_.setNumber(Zelvar15Space::Settings, at, 4, value + static_cast<std::uint32_t>(hundredths));
}

void Zelvar15Executor::countCash(bool in, std::int64_t hundredths) {
    switch (readings_.cashCounters) {
    case Zelvar15Readings::CashCounters::InFourthOutThird: addToCounter(in ? 3 : 2, hundredths); break;
    case Zelvar15Readings::CashCounters::InFirstOutSecond: addToCounter(in ? 0 : 1, hundredths); break;
    case Zelvar15Readings::CashCounters::None: break;
    }
}

Outcome Zelvar15Executor::cash(std::uint8_t code, const ExecuteBytes& d) {
    const std::int64_t amount = bcd12(d);
    const std::string shown = std::string(code == 0x09 ? "cash in " : "cash out ") + thousandths(amount);
    if (receiptOpen()) return result(19, shown + ": receipt open");
    if (amount <= 0) return result(4, shown + ": no amount");
    const bool in = code == 0x09;
    if (readings_.cashCountedAtClose) {
        cashToCount_.push_back(in ? amount / 10 : -(amount / 10));
        return result(0, shown + " (counted at the next close)");
    }
    countCash(in, amount / 10);
    return result(0, shown);
}

Outcome Zelvar15Executor::receiptKind(std::uint8_t code, const ExecuteBytes& d) {
    const bool isReturn = code == 0x0B;
    const std::string shown = isReturn ? (d[5] == 0x01 ? "return receipt on credit" : "return receipt") : "credit receipt";
    // The kind is copied into each record as it is registered, so it has to be chosen before the
    // first sale; a later change would mix kinds within one receipt.
    if (receipt_.records > 0) return result(19, shown + ": receipt open");
    if (isReturn) {
        receipt_.isReturn = true;
        // A return sets or clears credit from its data byte, whereas the credit command below
        // leaves the return mark alone.
        receipt_.credit = d[5] == 0x01;
    } else {
        receipt_.credit = true;
    }
    return result(0, shown);
}

// Passes the same mask test as a sale tax but belongs to the receipt, so it stays set across
// registrations until close() resets receipt_.
Outcome Zelvar15Executor::checkTax(const ExecuteBytes& d) {
    const int tax = lowBcd(d);
    if (!taxProgrammed(tax)) return result(8, "receipt tax " + std::to_string(tax) + " not programmed");
    receipt_.checkTax = tax;
    return result(0, "receipt tax " + std::to_string(tax));
}

Outcome Zelvar15Executor::close(std::uint8_t code, const ExecuteBytes& d) {
    std::string shown = code == 0x0D ? "close, cash " + thousandths(bcd12(d)) : "close";
    if (receipt_.records == 0) return result(13, shown + ": nothing registered");
    const std::uint16_t half = memory_.activeHalf();
    const std::uint16_t end = static_cast<std::uint16_t>(half + zv15::kHalfBytes);
    std::uint16_t position = memory_.tapeWritePosition();
    if (position < half + zv15::kRecordsOffset || position + 6 * receipt_.records > end)
        return result(26, shown + ": tape full");
    for (int k = 0; k < receipt_.records; ++k) {
        const std::uint16_t from = receiptRecordAddress(k);
        memory_.write(Zelvar15Space::Tape, position, memory_.read(Zelvar15Space::Settings, from, 6));
        memory_.write(Zelvar15Space::Settings, from, std::vector<std::uint8_t>(6, 0));
        position = static_cast<std::uint16_t>(position + 6);
    }
    memory_.setTapeWritePosition(position);
    shown += ": " + std::to_string(receipt_.records) + " record(s), total " + money(receipt_.totalHundredths);
    receipt_ = Receipt{};
    for (std::int64_t cash : cashToCount_) countCash(cash > 0, cash > 0 ? cash : -cash);
    if (!cashToCount_.empty()) shown += ", cash counted";
    cashToCount_.clear();
    return result(0, shown);
}

// Takes hour and minute from the last two bytes and starts the minute at second 0. The text prints
// the raw bytes in hex, which reads as the time for BCD and still shows what was sent when it is
// not valid.
Outcome Zelvar15Executor::setTime(const ExecuteBytes& d, std::uint64_t nowMs) {
    const int hour = fromBcd(d[4]);
    const int minute = fromBcd(d[5]);
    char shown[40];
    std::snprintf(shown, sizeof shown, "time %02X:%02X", d[4], d[5]);
    if (!Zelvar15Clock::validTime(hour, minute, 0)) return result(15, std::string(shown) + ": not valid");
    clock_.setTime(hour, minute, 0, nowMs);
    return result(0, shown);
}

// Day, month and year are the last three bytes, so 01 07 24 is 1 July 2024; the time of day runs
// on unchanged.
Outcome Zelvar15Executor::setDate(const ExecuteBytes& d, std::uint64_t nowMs) {
    const int day = fromBcd(d[3]);
    const int month = fromBcd(d[4]);
    const int year = fromBcd(d[5]);
    char shown[40];
    std::snprintf(shown, sizeof shown, "date %02X.%02X.%02X", d[3], d[4], d[5]);
    if (!Zelvar15Clock::validDate(day, month, year)) return result(16, std::string(shown) + ": not valid");
    clock_.setDate(day, month, year, nowMs);
    return result(0, shown);
}

Outcome Zelvar15Executor::annulate(const ExecuteBytes& d) {
    const int high = fromBcd(d[4]);
    const int low = fromBcd(d[5]);
    const int number = (high < 0 || low < 0) ? -1 : high * 100 + low;
    std::string shown = "cancel sale " + std::to_string(number);
    if (receipt_.records == 0) return result(13, shown + ": nothing registered");
    const int index = annulledRecord(readings_, number, receipt_.records);
    if (index == kAnnulsNone) return result(4, shown + ": no such sale");
    if (index == kAnnulsAll) {
        for (int k = 0; k < receipt_.records; ++k)
            memory_.write(Zelvar15Space::Settings, receiptRecordAddress(k), std::vector<std::uint8_t>(6, 0));
        shown += ": the whole receipt (" + std::to_string(receipt_.records) + " sale(s))";
        receipt_ = Receipt{};
        return Outcome{{0x00, 0x00}, shown};
    }
    for (int k = index; k + 1 < receipt_.records; ++k)
        memory_.write(Zelvar15Space::Settings, receiptRecordAddress(k),
                      memory_.read(Zelvar15Space::Settings, receiptRecordAddress(k + 1), 6));
    memory_.write(Zelvar15Space::Settings, receiptRecordAddress(receipt_.records - 1), std::vector<std::uint8_t>(6, 0));
    --receipt_.records;
    return Outcome{{0x00, 0x00}, shown + ": sale " + std::to_string(index + 1) + " of the receipt"};
}

}  // namespace sim
