// The 31 methods of KassinObject: each reads its inputs from properties,
// calls one register operation, stores the outputs in properties and the
// operation's code in LastError.
#include "kassin/KassinObject.h"

namespace kassin {

// The register's mode is read before and after the password; when it was
// changed elsewhere since the component last looked, the password is dropped.
int KassinObject::setMode() {
    SalesCommands& sales = reg_.sales;
    // ReadMode writes straight into rememberedMode_, so the earlier value has to be saved before
    // the call.
    const int old = rememberedMode_;
    int code = sales.ReadMode(rememberedMode_);
    // An old mode of 0 means nothing was remembered yet, as after onInit, and the password is
    // kept. With 2 remembered and 4 read now, the password becomes -1, the value the constructor
    // also stores, and the next step sends that -1.
    if (rememberedMode_ != old && old != 0) setInteger(kOperatorPassword, -1);
    if (code == kOk) code = sales.SendModePassword(integer(kOperatorPassword));
    // The password can change the mode, so it is read again; otherwise the next call would take
    // the component's own change for one made elsewhere.
    if (code == kOk) code = sales.ReadMode(rememberedMode_);
    return code;
}

// Runs one method by its number. Inputs and outputs travel through properties, so the order in
// which the host sets properties and calls methods matters: several methods share the same
// property.
void KassinObject::run(long method) {
    RegisterLink& link = reg_.link;
    SalesCommands& sales = reg_.sales;
    int code = kOk;
    switch (method) {
    case kSetMode: code = setMode(); break;
    case kResetMode: code = sales.ResetMode(); break;
    // Price and name are the properties that kGetRecord and kReadSale also fill, so a record just
    // read can be passed on without being set again.
    case kSetPrice: code = sales.SetPrice(real(kPrice), text(kName)); break;
    case kSetDepartment: code = sales.SetDepartment(integer(kDepartment)); break;
    case kCloseCheck: code = sales.CloseCheck(); break;
    case kSetSignCheck: code = sales.SetSignCheck(integer(kReturn), integer(kCredit)); break;
    case kSetQuantity: code = sales.SetQuantity(real(kQuantity)); break;
    case kSubResult: code = sales.SubResult(); break;
    case kSetTaxSale: code = sales.SetTaxSale(integer(kTaxNumber)); break;
    case kCloseCheckDelivery: code = sales.CloseCheckDelivery(real(kCash)); break;
    case kAddCash: code = sales.AddCash(real(kCash)); break;
    case kRemoveCash: code = sales.RemoveCash(real(kCash)); break;
    case kSetCaption: code = SetCaption(link, integer(kCaptionPurpose), text(kCaption), integer(kCaptionSign)); break;
    case kGetCaption: {
        // Outputs are loaded with the current property values before the call and stored back
        // whatever the code is. An argument the operation leaves alone thus keeps its property
        // unchanged. The other kGet methods below follow the same pattern.
        std::string caption = text(kCaption);
        int sign = integer(kCaptionSign);
        code = GetCaption(link, integer(kCaptionPurpose), caption, sign);
        setText(kCaption, std::move(caption));
        setInteger(kCaptionSign, sign);
        break;
    }
    case kSetTime: code = SetTime(link, integer(kHour), integer(kMinute), integer(kSecond)); break;
    case kGetTime: {
        int h = integer(kHour), m = integer(kMinute), s = integer(kSecond);
        code = GetTime(link, h, m, s);
        setInteger(kHour, h);
        setInteger(kMinute, m);
        setInteger(kSecond, s);
        break;
    }
    case kSetDate: code = SetDate(link, integer(kDay), integer(kMonth), integer(kYear)); break;
    case kGetDate: {
        int d = integer(kDay), m = integer(kMonth), y = integer(kYear);
        code = GetDate(link, d, m, y);
        setInteger(kDay, d);
        setInteger(kMonth, m);
        setInteger(kYear, y);
        break;
    }
    case kGetRecord: {
        std::string name = text(kName), barcode = text(kBarCode);
        double price = real(kPrice);
        int department = integer(kDepartment), sign = integer(kPLUSign);
        // The PLU number only selects the record. The other five are stored back in the properties
        // that kSetRecord reads, so a record can be read, changed in one property and written
        // again.
        code = GetRecord(link, integer(kPLUNumber), name, barcode, price, department, sign);
        setText(kName, std::move(name));
        setText(kBarCode, std::move(barcode));
        setReal(kPrice, price);
        setInteger(kDepartment, department);
        setInteger(kPLUSign, sign);
        break;
    }
    case kSetRecord:
        code = SetRecord(link, integer(kPLUNumber), text(kName), text(kBarCode), real(kPrice), integer(kDepartment),
                         integer(kPLUSign));
        break;
    case kMovePaper: code = MovePaper(link); break;
    case kGetSumm: {
        double cash = real(kCash);
        code = GetSumm(link, cash);
        // This replaces the amount that kAddCash, kRemoveCash and kCloseCheckDelivery take as
        // input, so the host has to set kCash again before calling one of them.
        setReal(kCash, cash);
        break;
    }
    case kSetTaxCheck: code = sales.SetTaxCheck(integer(kTaxNumber)); break;
    case kCheckLink: code = link.CheckLink(); break;
    case kGetPassword: {
        int password = integer(kPassword);
        // The purpose selects which password is asked for; the answer goes to a property the table
        // marks read-only for the host.
        code = GetPassword(link, integer(kPasswordPurpose), password);
        setInteger(kPassword, password);
        break;
    }
    case kGetTax: {
        double tax = real(kTax);
        int sign = integer(kTaxSign);
        // The tax number is an input here, while the rate and its sign come back in read-only
        // properties.
        code = GetTax(link, integer(kTaxNumber), tax, sign);
        setReal(kTax, tax);
        setInteger(kTaxSign, sign);
        break;
    }
    case kGetStatus: {
        std::string version = text(kVersion), fm = text(kFMVersion), serial = text(kSerialNumber);
        int fiscal = integer(kFiscal), base = integer(kBasePLU), digits = integer(kMaxDidit),
            session = integer(kSession);
        // No property selects anything for this call; all seven values are outputs.
        code = GetStatus(link, version, fm, serial, fiscal, base, digits, session);
        setText(kVersion, std::move(version));
        setText(kFMVersion, std::move(fm));
        setText(kSerialNumber, std::move(serial));
        setInteger(kFiscal, fiscal);
        setInteger(kBasePLU, base);
        setInteger(kMaxDidit, digits);
        setInteger(kSession, session);
        break;
    }
    case kSetPricePLU: code = sales.SetPricePLU(integer(kPLUNumber)); break;
    case kSaleAnnulate: code = sales.SaleAnnulate(integer(kSaleNumber)); break;
    case kResetReadSale: code = reg_.tape.ResetReadSale(); break;
    case kReadSale: {
        // Only the credit flag and tax number start from their properties. The other properties
        // below are overwritten with what the sale holds after the call, even when the code
        // reports an error.
        TapeSale sale;
        sale.Credit = integer(kCredit);
        sale.TaxNumber = integer(kTaxNumber);
        code = reg_.tape.ReadSale(sale);
        // The next kSetMode compares the mode it reads with this value, so a differing, non-zero
        // record class makes it reset the operator password to -1.
        rememberedMode_ = sale.RecordClass;   // the record class shares the mode's slot
        setInteger(kControlTypeNumber, sale.ControlTypeNumber);
        setInteger(kCheckNumber, sale.CheckNumber);
        setInteger(kSaleNumber, sale.SaleNumber);
        setText(kDateTimeString, sale.DateTimeString);
        setInteger(kPLUNumber, sale.PLUNumber);
        setInteger(kPLUSign, sale.PLUSign);
        setInteger(kCredit, sale.Credit);
        setText(kName, sale.Name);
        setText(kBarCode, sale.BarCode);
        setReal(kPrice, sale.Price);
        setReal(kQuantity, sale.Quantity);
        setInteger(kDepartment, sale.Department);
        // The sale's tax number replaces the one that kSetTaxSale, kSetTaxCheck and kGetTax take
        // as input.
        setInteger(kTaxNumber, sale.TaxNumber);
        setReal(kTax, sale.Tax);
        setInteger(kTaxSign, sale.TaxSign);
        setReal(kSum, sale.Sum);
        break;
    }
    // An unknown number returns before the store below, so kLastError keeps the code of the
    // previous method.
    default: return;
    }
    // Stored after the outputs and on success too, which clears an earlier error. The error
    // description is worked out from this code whenever it is read.
    setInteger(kLastError, code);
}

}  // namespace kassin
