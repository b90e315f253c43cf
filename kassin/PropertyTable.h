// The 44 properties of KassinObject: index, value kind and writability.
#pragma once

#include "frame/Value.h"

namespace kassin {

// The position is the property's number. PropertyKind and PropertyWritable index kRows with it, so
// a new entry goes in before kPropertyCount and its row at the same place in the table.
// kLastError, for example, is 10 and finds the eleventh row, a read-only integer.
enum Property {
    kEnabled, kPort, kBaudRate, kDeviceNumber, kOperatorPassword, kReturn, kCredit, kName, kPrice, kDepartment,
    kLastError, kBarCode, kQuantity, kTaxNumber, kTax, kErrorDescription, kCash, kCaption, kCaptionPurpose,
    kCaptionSign, kDay, kMonth, kYear, kHour, kMinute, kSecond, kPLUNumber, kPLUSign, kPassword, kPasswordPurpose,
    kTaxSign, kVersion, kFMVersion, kFiscal, kBasePLU, kSaleNumber, kPortAccess, kMaxDidit, kSerialNumber, kSession,
    kControlTypeNumber, kCheckNumber, kDateTimeString, kSum,
    kPropertyCount
};

enum Method {
    kSetMode, kResetMode, kSetPrice, kSetDepartment, kCloseCheck, kSetSignCheck, kSetQuantity, kSubResult,
    kSetTaxSale, kCloseCheckDelivery, kAddCash, kRemoveCash, kSetCaption, kGetCaption, kSetTime, kGetTime, kSetDate,
    kGetDate, kGetRecord, kSetRecord, kMovePaper, kGetSumm, kSetTaxCheck, kCheckLink, kGetPassword, kGetTax,
    kGetStatus, kSetPricePLU, kSaleAnnulate, kResetReadSale, kReadSale,
    kMethodCount
};

// Integer, Real or Text; Empty outside the table.
frame::Value::Kind PropertyKind(long index);
// False for a read-only property and also for an index outside the table.
bool PropertyWritable(long index);
// The count is the first index refused: 43 passes, 44 and negative numbers do not.
inline bool IsProperty(long index) { return index >= 0 && index < kPropertyCount; }
inline bool IsMethod(long index) { return index >= 0 && index < kMethodCount; }

}  // namespace kassin
