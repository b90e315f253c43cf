#include "tools/zvtest/DriverCatalog.h"

namespace zvtest {
namespace {

const DriverInfo kDrivers[] = {
    {L"rivona", L"AddIn.Rivona", L"ККМ ЗЕЛВАР-12 (Чековый On-Line)",
     {ErrorMembers::Kind::Functions, L"GetFrErr", L"GetFrErrMsg"},
     {{kFirstJobControl + 0, L"Пустой чек", L"ПечатьПустогоЧека", L""},
      {kFirstJobControl + 1, L"Протяжка", L"ПрогонБумаги", L"3"}}},
    {L"dislet", L"AddIn.AddInDisplay", L"дисплей покупателя",
     {ErrorMembers::Kind::Properties, L"CodeError", L"ErrorDescription"},
     {{kFirstJobControl + 2, L"Вывести строку", L"ВывестиСтроку", L"\"Добро пожаловать!\""},
      {kFirstJobControl + 3, L"Очистить", L"Очистить", L"1 40"}}},
    {L"kassin", L"AddIn.kassin", L"ККМ ЗЕЛВАР-15",
     {ErrorMembers::Kind::Properties, L"LastError", L"ErrorDescription"},
     {{kFirstJobControl + 4, L"Проверка связи", L"ПроверкаПодключения", L""},
      {kFirstJobControl + 5, L"Отчёт по ленте", L"ПолучитьСумму", L""}}},
};

}  // namespace

const DriverInfo* drivers() { return kDrivers; }
std::size_t driverCount() { return sizeof kDrivers / sizeof kDrivers[0]; }

const Job* findJob(int control, const DriverInfo** driver) {
    for (const DriverInfo& d : kDrivers)
        for (const Job& job : d.jobs)
            if (job.control == control) {
                if (driver) *driver = &d;
                return &job;
            }
    return nullptr;
}

}  // namespace zvtest
