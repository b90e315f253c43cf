// The error table of the device side: the codes an operation ends with
// (Outcome) and their texts, in code page 1251.
#pragma once

#include <string>

namespace rivona {

enum ErrorCode : int {
    kErrOk = 0,
    kErrPortInit = 1,
    kErrInterface = 2,
    kErrVersion = 3,
    kErrFeedLines = 4,
    kErrNoPaper = 5,
    kErrNotIdle = 6,
    kErrDiscountMode = 7,
    kErrTape = 8,
    kErrDepartment = 12,
    kErrCash = 13,
    kErrPrice = 14,
    kErrQuantity = 15,
    kErrNameLines = 16,
    kErrPurchasesFull = 17,
    kErrPurchasesNotEmpty = 18,
    kErrDiscount = 19,
    kErrDrawerCash = 20,
    kErrCashTooLow = 21,
    kErrZeroSum = 22,
    kErrHeaderLines = 23,
    kErrFooterLines = 24,
    kErrClock = 27,
    kErrOutcomeUnknown = 31,  // the register may have printed; nothing says whether it did
    kErrImageMismatch = 56,  // the image read back differs from what was written; nothing printed
};

// What an operation ended with: kErrOk, or the code of its failure. It
// tests true when the operation succeeded.
class Outcome {
public:
    constexpr Outcome(ErrorCode code = kErrOk) : code_(code) {}
    constexpr ErrorCode Code() const { return code_; }
    constexpr explicit operator bool() const { return code_ == kErrOk; }
    friend constexpr bool operator==(Outcome a, Outcome b) { return a.code_ == b.code_; }
    friend constexpr bool operator!=(Outcome a, Outcome b) { return a.code_ != b.code_; }

private:
    ErrorCode code_;
};

// The text of a code; empty for 33..49 and for codes outside the table.
std::string ErrorText(int code);

}  // namespace rivona
