/*
 * Converts a civil date and time to a count of seconds and back by way of a day number, so adding
 * seconds is a round trip through that count and carries over hours, days and leap years by
 * itself. Both day helpers work in years that begin in March, which puts the leap day last.
 * Reading the PC's clock is separate and only copies fields.
 */
#include "sim/zelvar12/CivilTime.h"

#include <ctime>

namespace sim {
namespace {

// Howard Hinnant's days_from_civil / civil_from_days.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count to the year before: 1970-01-01 becomes year 1969, era 4, and
    // comes out as day 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

}  // namespace

std::int64_t toEpochSeconds(const CivilTime& t) {
    return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

CivilTime fromEpochSeconds(std::int64_t s) {
    std::int64_t days = s / 86400;
    std::int64_t rest = s % 86400;
    // Division truncates toward zero, so s = -1 gives day 0 and rest -1; the shift makes it day
    // -1, 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    CivilTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

CivilTime addSeconds(const CivilTime& t, std::int64_t seconds) { return fromEpochSeconds(toEpochSeconds(t) + seconds); }

CivilTime localCivilTime() {
    const std::time_t now = std::time(nullptr);
    const std::tm* lt = std::localtime(&now);
    CivilTime t;
    // Without a local time the struct's defaults stand.
    if (!lt) return t;
    t.year = lt->tm_year + 1900;
    t.month = lt->tm_mon + 1;
    t.day = lt->tm_mday;
    t.hour = lt->tm_hour;
    t.minute = lt->tm_min;
    t.second = lt->tm_sec;
    return t;
}

}  // namespace sim
