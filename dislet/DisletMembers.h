// The members of "AddIn.AddInDisplay", one row each in the host's order (the
// rows' words: frame/MemberTable.h). No property is writable, yet a write
// stores all the same: each has a read and a write handler. Every method is
// a procedure. The handlers are declared from the rows.
#pragma once

#include "frame/MemberTable.h"

// P(name, Russian name, kind, access, read handler, write handler)
#define DISLET_PROPERTIES(P)                                                                               \
    P(NumPort,          u"НомерПорта",     Integer, ReadOnly, readNumPort, writeNumPort)                   \
    P(BaudRate,         u"СкоростьОбмена", Integer, ReadOnly, readBaudRate, writeBaudRate)                 \
    P(CodeTable,        u"КодоваяТаблица", Integer, ReadOnly, readCodeTable, writeCodeTable)               \
    P(String,           u"Строка",         Text,    ReadOnly, readString, writeString)                     \
    P(PosCursor,        u"ПозицияКурсора", Integer, ReadOnly, readPosCursor, writePosCursor)               \
    P(Enabled,          u"Включен",        Integer, ReadOnly, readEnabled, writeEnabled)                   \
    P(CodeError,        u"КодОшибки",      Integer, ReadOnly, readCodeError, writeCodeError)               \
    P(ErrorDescription, u"ОписаниеОшибки", Text,    ReadOnly, readErrorDescription, writeErrorDescription)

// M(name, Russian name, parameter count, procedure or function, handler)
#define DISLET_METHODS(M)                                                    \
    M(Connect,      u"Соединить",                0, Procedure, connect)      \
    M(Disconnect,   u"Разъединить",              0, Procedure, disconnect)   \
    M(SetNumPort,   u"УстановитьНомерПорта",     1, Procedure, setNumPort)   \
    M(SetBaudRate,  u"УстановитьСкорость",       1, Procedure, setBaudRate)  \
    M(SetCodeTable, u"УстановитьКодовуюТаблицу", 1, Procedure, setCodeTable) \
    M(AddString,    u"ДобавитьСтроку",           1, Procedure, addString)    \
    M(PutString,    u"ВывестиСтроку",            1, Procedure, putString)    \
    M(AddChar,      u"ДобавитьСимвол",           1, Procedure, addChar)      \
    M(Clear,        u"Очистить",                 2, Procedure, clear)        \
    M(SetCursor,    u"УстановитьКурсор",         1, Procedure, setCursor)    \
    M(SaveDemo,     u"СохранитьДемо",            1, Procedure, saveDemo)     \
    M(ShowDemo,     u"ПоказатьДемо",             2, Procedure, showDemo)     \
    M(PrinterOn,    u"ВключитьПринтер",          0, Procedure, printerOn)    \
    M(PrinterOff,   u"ВыключитьПринтер",         0, Procedure, printerOff)   \
    M(GetString,    u"ПолучитьСтроку",           0, Procedure, getString)

namespace dislet {

inline constexpr frame::PropertyInfo kProperties[] = {DISLET_PROPERTIES(ZV_PROPERTY_INFO)};
inline constexpr frame::MethodInfo kMethods[] = {DISLET_METHODS(ZV_METHOD_INFO)};
inline constexpr frame::MemberTable kMembers(kProperties, kMethods);

}  // namespace dislet
