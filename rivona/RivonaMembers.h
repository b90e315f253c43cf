// The members of "AddIn.Rivona", one row each in the host's order (the rows'
// words: frame/MemberTable.h). A property's handlers read and write it; a
// method's handler runs it and answers what a function returns (1 or 0, or
// the error's code or text). The handlers are declared from the rows.
#pragma once

#include "frame/MemberTable.h"

// P(name, Russian name, kind, access, read handler, write handler)
#define RIVONA_PROPERTIES(P)                                                               \
    P(IsEnabled,  u"Включен",         Integer, ReadWrite, readIsEnabled, writeIsEnabled)   \
    P(NomerPort,  u"НомерПорта",      Integer, ReadWrite, readNomerPort, writeNomerPort)   \
    P(PathDBF,    u"ПутьБазыФР",      Text,    ReadWrite, readPathDBF, writePathDBF)       \
    P(LinesCount, u"КоличествоСтрок", Integer, ReadWrite, readLinesCount, writeLinesCount) \
    P(Discount,   u"Скидка",          Integer, ReadWrite, readDiscount, writeDiscount)     \
    P(Credit,     u"БезНал",          Integer, ReadWrite, readCredit, writeCredit)         \
    P(KkmNumber,  u"НомерККМ",        Integer, ReadWrite, readKkmNumber, writeKkmNumber)

// M(name, Russian name, parameter count, procedure or function, handler)
#define RIVONA_METHODS(M)                                               \
    M(Enable,       u"Включить",            0, Procedure, enable)       \
    M(Disable,      u"Выключить",           0, Procedure, disable)      \
    M(TakePort,     u"ВыделитьПорт",        0, Function,  takePort)     \
    M(FreePort,     u"ОсвободитьПорт",      0, Procedure, freePort)     \
    M(PrnCheck,     u"ПечатьЧека",          1, Function,  prnCheck)     \
    M(PrnVozv,      u"ПечатьЧекаВозврата",  0, Function,  prnVozv)      \
    M(PrnP,         u"ПечатьПустогоЧека",   0, Function,  prnP)         \
    M(LockKKM,      u"БлокироватьККМ",      0, Function,  lockKKM)      \
    M(UnlockKKM,    u"СнятьБлокировкуККМ",  0, Function,  unlockKKM)    \
    M(FeedPaper,    u"ПрогонБумаги",        1, Function,  feedPaper)    \
    M(GetFrErr,     u"ПолучитьНомерОшибки", 0, Function,  getFrErr)     \
    M(GetFrErrMsg,  u"ПолучитьТекстОшибки", 0, Function,  getFrErrMsg)  \
    M(GetKkmNumber, u"ПолучитьНомерККМ",    0, Function,  getKkmNumber)

namespace rivona {

inline constexpr frame::PropertyInfo kProperties[] = {RIVONA_PROPERTIES(ZV_PROPERTY_INFO)};
inline constexpr frame::MethodInfo kMethods[] = {RIVONA_METHODS(ZV_METHOD_INFO)};
inline constexpr frame::MemberTable kMembers(kProperties, kMethods);

}  // namespace rivona
