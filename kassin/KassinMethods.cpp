// The handlers of KassinObject's methods: each reads its inputs from
// properties, calls one register operation, stores the outputs in
// properties and answers the operation's code, which the call stores in
// LastError.
#include "kassin/KassinObject.h"

namespace kassin {

#define KASSIN_METHOD_HANDLER(name, russian, parameters, kind, handler) &KassinObject::handler,
const KassinObject::Run KassinObject::kMethodHandlers[] = {KASSIN_METHODS(KASSIN_METHOD_HANDLER)};
#undef KASSIN_METHOD_HANDLER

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

int KassinObject::resetMode() { return reg_.sales.ResetMode(); }
int KassinObject::setPrice() { return reg_.sales.SetPrice(real(kPrice), text(kName)); }
int KassinObject::setDepartment() { return reg_.sales.SetDepartment(integer(kDepartment)); }
int KassinObject::closeCheck() { return reg_.sales.CloseCheck(); }
int KassinObject::setSignCheck() { return reg_.sales.SetSignCheck(integer(kReturn), integer(kCredit)); }
int KassinObject::setQuantity() { return reg_.sales.SetQuantity(real(kQuantity)); }
int KassinObject::subResult() { return reg_.sales.SubResult(); }
int KassinObject::setTaxSale() { return reg_.sales.SetTaxSale(integer(kTaxNumber)); }
int KassinObject::closeCheckDelivery() { return reg_.sales.CloseCheckDelivery(real(kCash)); }
int KassinObject::addCash() { return reg_.sales.AddCash(real(kCash)); }
int KassinObject::removeCash() { return reg_.sales.RemoveCash(real(kCash)); }
int KassinObject::setTaxCheck() { return reg_.sales.SetTaxCheck(integer(kTaxNumber)); }
// What the register does with the number it gets twice is not documented:
// as after a written PLU record, a ReadSale pass reads the PLUs again.
int KassinObject::setPricePLU() {
    const int code = reg_.sales.SetPricePLU(integer(kPLUNumber));
    reg_.tape.PluRecordsChanged();
    return code;
}
int KassinObject::saleAnnulate() { return reg_.sales.SaleAnnulate(integer(kSaleNumber)); }

int KassinObject::setCaption() {
    return SetCaption(reg_.link, integer(kCaptionPurpose), text(kCaption), integer(kCaptionSign));
}

int KassinObject::getCaption() {
    std::string caption = text(kCaption);
    int sign = integer(kCaptionSign);
    const int code = GetCaption(reg_.link, integer(kCaptionPurpose), caption, sign);
    setText(kCaption, std::move(caption));
    setInteger(kCaptionSign, sign);
    return code;
}

int KassinObject::setTime() { return SetTime(reg_.link, integer(kHour), integer(kMinute), integer(kSecond)); }

int KassinObject::getTime() { return readIntegers(GetTime, kHour, kMinute, kSecond); }

int KassinObject::setDate() { return SetDate(reg_.link, integer(kDay), integer(kMonth), integer(kYear)); }

int KassinObject::getDate() { return readIntegers(GetDate, kDay, kMonth, kYear); }

int KassinObject::readIntegers(ReadThree read, long first, long second, long third) {
    int a = integer(first), b = integer(second), c = integer(third);
    const int code = read(reg_.link, a, b, c);
    setInteger(first, a);
    setInteger(second, b);
    setInteger(third, c);
    return code;
}

int KassinObject::getRecord() {
    std::string name = text(kName), barcode = text(kBarCode);
    double price = real(kPrice);
    int department = integer(kDepartment), sign = integer(kPLUSign);
    const int code = GetRecord(reg_.link, integer(kPLUNumber), name, barcode, price, department, sign);
    setText(kName, std::move(name));
    setText(kBarCode, std::move(barcode));
    setReal(kPrice, price);
    setInteger(kDepartment, department);
    setInteger(kPLUSign, sign);
    return code;
}

// Whatever the outcome (a failure may follow a written name record), a
// ReadSale pass reads the PLUs again.
int KassinObject::setRecord() {
    const int code = SetRecord(reg_.link, integer(kPLUNumber), text(kName), text(kBarCode), real(kPrice),
                               integer(kDepartment), integer(kPLUSign));
    reg_.tape.PluRecordsChanged();
    return code;
}

int KassinObject::movePaper() { return MovePaper(reg_.link); }

int KassinObject::getSumm() {
    double cash = real(kCash);
    const int code = GetSumm(reg_.link, cash);
    setReal(kCash, cash);
    return code;
}

int KassinObject::checkLink() { return reg_.link.CheckLink(); }

int KassinObject::getPassword() {
    int password = integer(kPassword);
    const int code = GetPassword(reg_.link, integer(kPasswordPurpose), password);
    setInteger(kPassword, password);
    return code;
}

int KassinObject::getTax() {
    double tax = real(kTax);
    int sign = integer(kTaxSign);
    const int code = GetTax(reg_.link, integer(kTaxNumber), tax, sign);
    setReal(kTax, tax);
    setInteger(kTaxSign, sign);
    return code;
}

int KassinObject::getStatus() {
    std::string version = text(kVersion), fm = text(kFMVersion), serial = text(kSerialNumber);
    int fiscal = integer(kFiscal), base = integer(kBasePLU), digits = integer(kMaxDidit), session = integer(kSession);
    const int code = GetStatus(reg_.link, version, fm, serial, fiscal, base, digits, session);
    if (code == 0) reg_.link.NoteFirmware(version);   // for the log's header
    setText(kVersion, std::move(version));
    setText(kFMVersion, std::move(fm));
    setText(kSerialNumber, std::move(serial));
    setInteger(kFiscal, fiscal);
    setInteger(kBasePLU, base);
    setInteger(kMaxDidit, digits);
    setInteger(kSession, session);
    return code;
}

int KassinObject::resetReadSale() { return reg_.tape.ResetReadSale(); }

int KassinObject::readSale() {
    TapeSale sale;
    sale.Credit = integer(kCredit);
    sale.TaxNumber = integer(kTaxNumber);
    const int code = reg_.tape.ReadSale(sale);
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
    setInteger(kTaxNumber, sale.TaxNumber);
    setReal(kTax, sale.Tax);
    setInteger(kTaxSign, sale.TaxSign);
    setReal(kSum, sale.Sum);
    return code;
}

}  // namespace kassin
