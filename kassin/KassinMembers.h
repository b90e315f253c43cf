// The members of "AddIn.kassin", one row each in the host's order (the rows'
// words: frame/MemberTable.h). A property's handlers read and write it
// (readStored/writeStored: the object's own value); a method's handler runs
// it and answers the code that LastError takes. Adding a member: its row
// here and its handler in KassinObject.cpp or KassinMethods.cpp; a method's
// handler is declared from its row.
#pragma once

#include "frame/MemberTable.h"

// P(name, Russian name, kind, access, read handler, write handler)
#define KASSIN_PROPERTIES(P)                                                                                  \
    P(Enabled,           u"Включен",                 Integer, ReadWrite, readEnabled, writeEnabled)           \
    P(Port,              u"Порт",                    Integer, ReadWrite, readPort, writePort)                 \
    P(BaudRate,          u"Скорость",                Integer, ReadWrite, readBaudIndex, writeBaudIndex)       \
    P(DeviceNumber,      u"НомерУстройства",         Integer, ReadWrite, readDeviceNumber, writeDeviceNumber) \
    P(OperatorPassword,  u"ПарольОператора",         Integer, ReadWrite, readStored, writeStored)             \
    P(Return,            u"Возврат",                 Integer, ReadWrite, readStored, writeStored)             \
    P(Credit,            u"Кредит",                  Integer, ReadWrite, readStored, writeStored)             \
    P(Name,              u"Наименование",            Text,    ReadWrite, readStored, writeStored)             \
    P(Price,             u"Цена",                    Real,    ReadWrite, readStored, writeStored)             \
    P(Department,        u"Отдел",                   Integer, ReadWrite, readStored, writeStored)             \
    P(LastError,         u"ПоследняяОшибка",         Integer, ReadOnly,  readStored, writeStored)             \
    P(BarCode,           u"Штрихкод",                Text,    ReadWrite, readStored, writeStored)             \
    P(Quantity,          u"Количество",              Real,    ReadWrite, readStored, writeStored)             \
    P(TaxNumber,         u"НомерНалога",             Integer, ReadWrite, readStored, writeStored)             \
    P(Tax,               u"Налог",                   Real,    ReadOnly,  readStored, writeStored)             \
    P(ErrorDescription,  u"ОписаниеОшибки",          Text,    ReadOnly,  readErrorDescription, writeStored)   \
    P(Cash,              u"Наличные",                Real,    ReadWrite, readStored, writeStored)             \
    P(Caption,           u"Строка",                  Text,    ReadWrite, readStored, writeStored)             \
    P(CaptionPurpose,    u"НазначениеСтроки",        Integer, ReadWrite, readStored, writeStored)             \
    P(CaptionSign,       u"ПризнакСтроки",           Integer, ReadWrite, readStored, writeStored)             \
    P(Day,               u"День",                    Integer, ReadWrite, readStored, writeStored)             \
    P(Month,             u"Месяц",                   Integer, ReadWrite, readStored, writeStored)             \
    P(Year,              u"Год",                     Integer, ReadWrite, readStored, writeStored)             \
    P(Hour,              u"Час",                     Integer, ReadWrite, readStored, writeStored)             \
    P(Minute,            u"Минута",                  Integer, ReadWrite, readStored, writeStored)             \
    P(Second,            u"Секунда",                 Integer, ReadWrite, readStored, writeStored)             \
    P(PLUNumber,         u"НомерПЛУ",                Integer, ReadWrite, readStored, writeStored)             \
    P(PLUSign,           u"ПризнакПЛУ",              Integer, ReadWrite, readStored, writeStored)             \
    P(Password,          u"Пароль",                  Integer, ReadOnly,  readStored, writeStored)             \
    P(PasswordPurpose,   u"НазначениеПароля",        Integer, ReadWrite, readStored, writeStored)             \
    P(TaxSign,           u"ПризнакНалога",           Integer, ReadOnly,  readStored, writeStored)             \
    P(Version,           u"Версия",                  Text,    ReadOnly,  readStored, writeStored)             \
    P(FMVersion,         u"ВерсияФП",                Text,    ReadOnly,  readStored, writeStored)             \
    P(Fiscal,            u"Фискализирована",         Integer, ReadOnly,  readStored, writeStored)             \
    P(BasePLU,           u"БазаПЛУ",                 Integer, ReadOnly,  readStored, writeStored)             \
    P(SaleNumber,        u"НомерПродажи",            Integer, ReadWrite, readStored, writeStored)             \
    P(PortAccess,        u"ДоступностьПорта",        Integer, ReadOnly,  readPortAccess, writePortAccess)     \
    P(MaxDidit,          u"МаксимальнаяРазрядность", Integer, ReadOnly,  readStored, writeStored)             \
    P(SerialNumber,      u"СерийныйНомер",           Text,    ReadOnly,  readStored, writeStored)             \
    P(Session,           u"Смена",                   Integer, ReadOnly,  readStored, writeStored)             \
    P(ControlTypeNumber, u"НомерКонтрольнойЛенты",   Integer, ReadOnly,  readStored, writeStored)             \
    P(CheckNumber,       u"НомерЧека",               Integer, ReadOnly,  readStored, writeStored)             \
    P(DateTimeString,    u"СтрокаДатаВремя",         Text,    ReadOnly,  readStored, writeStored)             \
    P(Sum,               u"Сумма",                   Real,    ReadOnly,  readStored, writeStored)

// M(name, Russian name, parameter count, procedure or function, handler)
#define KASSIN_METHODS(M)                                                              \
    M(SetMode,            u"ВключитьРежим",          0, Procedure, setMode)            \
    M(ResetMode,          u"ВыключитьРежим",         0, Procedure, resetMode)          \
    M(SetPrice,           u"УстановитьЦену",         0, Procedure, setPrice)           \
    M(SetDepartment,      u"УстановитьОтдел",        0, Procedure, setDepartment)      \
    M(CloseCheck,         u"ЗакрытьЧек",             0, Procedure, closeCheck)         \
    M(SetSignCheck,       u"УстановитьПризнакЧека",  0, Procedure, setSignCheck)       \
    M(SetQuantity,        u"УстановитьКоличество",   0, Procedure, setQuantity)        \
    M(SubResult,          u"Подитог",                0, Procedure, subResult)          \
    M(SetTaxSale,         u"УстановитьНалогПродажи", 0, Procedure, setTaxSale)         \
    M(CloseCheckDelivery, u"ЗакрытьЧекСоСдачей",     0, Procedure, closeCheckDelivery) \
    M(AddCash,            u"ВнестиНаличные",         0, Procedure, addCash)            \
    M(RemoveCash,         u"СнятьНаличные",          0, Procedure, removeCash)         \
    M(SetCaption,         u"УстановитьСтроку",       0, Procedure, setCaption)         \
    M(GetCaption,         u"ПолучитьСтроку",         0, Procedure, getCaption)         \
    M(SetTime,            u"УстановитьВремя",        0, Procedure, setTime)            \
    M(GetTime,            u"ПолучитьВремя",          0, Procedure, getTime)            \
    M(SetDate,            u"УстановитьДату",         0, Procedure, setDate)            \
    M(GetDate,            u"ПолучитьДату",           0, Procedure, getDate)            \
    M(GetRecord,          u"ПолучитьЗапись",         0, Procedure, getRecord)          \
    M(SetRecord,          u"УстановитьЗапись",       0, Procedure, setRecord)          \
    M(MovePaper,          u"ПрогонБумаги",           0, Procedure, movePaper)          \
    M(GetSumm,            u"ПолучитьСумму",          0, Procedure, getSumm)            \
    M(SetTaxCheck,        u"УстановитьНалогЧека",    0, Procedure, setTaxCheck)        \
    M(CheckLink,          u"ПроверкаПодключения",    0, Procedure, checkLink)          \
    M(GetPassword,        u"ПолучитьПароль",         0, Procedure, getPassword)        \
    M(GetTax,             u"ПолучитьНалог",          0, Procedure, getTax)             \
    M(GetStatus,          u"ПолучитьСостояние",      0, Procedure, getStatus)          \
    M(SetPricePLU,        u"УстановитьЦенуПЛУ",      0, Procedure, setPricePLU)        \
    M(SaleAnnulate,       u"АннулироватьПродажу",    0, Procedure, saleAnnulate)       \
    M(ResetReadSale,      u"СбросЧтенияПродаж",      0, Procedure, resetReadSale)      \
    M(ReadSale,           u"ЧитатьПродажу",          0, Procedure, readSale)

namespace kassin {

enum Property { KASSIN_PROPERTIES(ZV_MEMBER_INDEX) kPropertyCount };
enum Method { KASSIN_METHODS(ZV_MEMBER_INDEX) kMethodCount };

// GetMethodName answers nothing for it; LookupMethod finds it all the same.
inline constexpr long kUnlistedMethod = kGetPassword;

inline constexpr frame::PropertyInfo kProperties[] = {KASSIN_PROPERTIES(ZV_PROPERTY_INFO)};
inline constexpr frame::MethodInfo kMethods[] = {KASSIN_METHODS(ZV_METHOD_INFO)};
inline constexpr frame::MemberTable kMembers(kProperties, kMethods);

}  // namespace kassin
