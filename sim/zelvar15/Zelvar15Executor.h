// What the simulated register does with an execute block: mode passwords,
// the receipt (price, PLU, quantity, tax, department = registration into the
// receipt-in-progress area, return and credit marks, subtotal, closing =
// moving the records onto the control tape), cash in and out, the clock and
// cancelling a sale. The first registration opens the shift. Where the
// documents leave the register's behaviour open (the money counters cash
// moves, what cancelling sale 0 removes, how sale numbers count, the name
// block's sum) it follows its readings.
//
// Result codes of its own choosing: 0 success, 3 name block spoilt, 4 wrong
// number, 6 quantity already entered, 7 no price, 8 tax not programmed,
// 12 wrong password, 13 nothing registered, 15 bad time, 16 bad date,
// 19 receipt open, 26 no room on the tape or in the receipt area.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/zelvar15/Zelvar15Clock.h"
#include "sim/zelvar15/Zelvar15Memory.h"
#include "sim/zelvar15/Zelvar15Readings.h"

namespace sim {

using ExecuteBytes = std::array<std::uint8_t, 6>;

class Zelvar15Executor {
public:
    struct Outcome {
        std::vector<std::uint8_t> reply;   // result byte, then any status bytes
        std::string text;                  // readable, UTF-8
    };

    Zelvar15Executor(Zelvar15Memory& memory, Zelvar15Clock& clock) : memory_(memory), clock_(clock) {}

    // Every code but 0x02 (whose text block follows the execute block).
    Outcome execute(std::uint8_t code, const ExecuteBytes& data, std::uint64_t nowMs);
    // Code 0x02 with its 16 text bytes; textOk: their sum was right.
    Outcome setPrice(const ExecuteBytes& data, const std::uint8_t* text, bool textOk, std::uint64_t nowMs);

    static const char* codeName(std::uint8_t code);
    // The 12 BCD digits of d0 ... d5 as a number; -1 when a nibble is not a digit.
    static std::int64_t bcd12(const ExecuteBytes& data);

    const Zelvar15Readings& readings() const { return readings_; }
    void setReadings(const Zelvar15Readings& readings) { readings_ = readings; }

    bool receiptOpen() const { return receipt_.records > 0 || receipt_.havePrice; }
    int receiptRecords() const { return receipt_.records; }
    void clearReceipt() { receipt_ = Receipt{}; }

private:
    struct Receipt {
        bool isReturn = false;
        bool credit = false;
        bool havePrice = false;
        std::int64_t priceThousandths = 0;
        int plu = 0;                    // 0: a free sale
        std::string name;               // UTF-8, for the log
        bool haveQuantity = false;
        std::int64_t quantityThousandths = 1000;
        int saleTax = 0;
        int checkTax = 0;
        int records = 0;
        std::int64_t totalHundredths = 0;
    };

    Outcome modePassword(const ExecuteBytes& d);
    Outcome pluPrice(const ExecuteBytes& d);
    Outcome quantity(const ExecuteBytes& d);
    Outcome saleTax(const ExecuteBytes& d);
    Outcome department(const ExecuteBytes& d, std::uint64_t nowMs);
    Outcome subtotal();
    Outcome cash(std::uint8_t code, const ExecuteBytes& d);
    Outcome receiptKind(std::uint8_t code, const ExecuteBytes& d);
    Outcome checkTax(const ExecuteBytes& d);
    Outcome close(std::uint8_t code, const ExecuteBytes& d);
    Outcome setTime(const ExecuteBytes& d, std::uint64_t nowMs);
    Outcome setDate(const ExecuteBytes& d, std::uint64_t nowMs);
    Outcome annulate(const ExecuteBytes& d);

    void openShiftIfNeeded(std::uint64_t nowMs);
    // Adds to a money counter (4 bytes of hundredths below its 5th byte, or the 4-byte counter).
    void addToCounter(int counter, std::int64_t hundredths);
    void countCash(bool in, std::int64_t hundredths);
    double taxPercent(int tax) const;
    bool taxProgrammed(int tax) const;
    int mode() const;
    std::uint16_t receiptRecordAddress(int k) const;

    Zelvar15Memory& memory_;
    Zelvar15Clock& clock_;
    Zelvar15Readings readings_;
    Receipt receipt_;
    // Cash in (+) and out (-) not yet counted (counted at the close).
    std::vector<std::int64_t> cashToCount_;
};

}  // namespace sim
