// The codes the command layer returns besides the register's own result
// bytes: 0 success, -1 link failure, and the component's check codes.
#pragma once

namespace kassin {

inline constexpr int kOk = 0;
inline constexpr int kNoLink = -1;                  // the link failed (an execute block: it never arrived)
inline constexpr int kTaxNotSet = 8;
inline constexpr int kDepartmentClosed = 20;
inline constexpr int kShiftOver24Hours = 21;
inline constexpr int kNegativeResult = 22;
inline constexpr int kWrongPrice = 23;
inline constexpr int kPriceDigitsExceeded = 24;
inline constexpr int kFiscalMemoryFull = 25;
inline constexpr int kTapeBufferFull = 26;
inline constexpr int kWrongQuantity = 27;
inline constexpr int kProductError = 28;
inline constexpr int kQuantityDigitsExceeded = 29;
inline constexpr int kWrongTaxNumber = 30;
inline constexpr int kTaxChargeError = 31;
inline constexpr int kWrongDepartment = 32;
inline constexpr int kWrongCash = 33;
inline constexpr int kWrongPluNumber = 34;
inline constexpr int kNoExtensionModule = 35;
inline constexpr int kBarcodeCheckDigit = 36;
inline constexpr int kShiftOpenWhileProgramming = 37;
inline constexpr int kDeviceNotEnabled = 38;        // the extension object's gate
inline constexpr int kPasswordRNotEntered = 39;
inline constexpr int kWrongSaleNumber = 40;
inline constexpr int kPortUnavailable = 41;         // the extension object's gate
// The command may or may not have run: its acknowledgement or result was lost
// or garbled, and the register's memory could not tell. Look at the register.
inline constexpr int kOutcomeUnknown = 50;
// The register registered a sale other than the one sent (data shifted on the
// line) and the component cancelled it again: the sale is not in the receipt
// and its price, quantity and department must be sent again.
inline constexpr int kSaleCancelled = 51;
inline constexpr int kWrongCaptionPurpose = 254;    // no text of its own ("Ошибка")

}  // namespace kassin
