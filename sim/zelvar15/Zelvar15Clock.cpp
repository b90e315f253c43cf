/*
 * Keeps a settable clock as a pair: a count of seconds and the link time at which it was valid.
 * Reading adds the whole seconds elapsed since then and splits the sum into date and time; setting
 * folds the parts back into a new pair. The two calendar helpers are inverses that count days from
 * 1 March, so that a leap day falls at the end of the year.
 */
#include "sim/zelvar15/Zelvar15Clock.h"

namespace sim {
namespace {

// Days since 01.01.2000 of a date in 2000 ... 2099 (civil calendar).
std::int64_t daysOf(int day, int month, int year2) {
    std::int64_t y = 2000 + year2;
    const int m = month;
    y -= m <= 2;
    const std::int64_t era = y / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the year from 1 March: 1 July gives (153 * 4 + 2) / 5 + 1 - 1 = 122.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Moves the origin to 1970 and then by 10957 days to 2000; 01.07.24 comes out as 8948.
    return era * 146097 + doe - 719468 - 10957;
}

void dateOf(std::int64_t days, int& day, int& month, int& year2) {
    const std::int64_t z = days + 10957 + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t y = yoe + era * 400 + (month <= 2);
    // Only two digits are kept, so a clock running past 2099 shows year 0 again.
    year2 = static_cast<int>(((y - 2000) % 100 + 100) % 100);
}

}  // namespace

Zelvar15Clock::Zelvar15Clock() : baseSeconds_(daysOf(1, 7, 24) * 86400 + 12 * 3600) {}

ShortDateTime Zelvar15Clock::at(std::uint64_t nowMs) const {
    // The subtraction is unsigned, so nowMs must not lie before the moment of the last setting.
    const std::int64_t seconds = baseSeconds_ + static_cast<std::int64_t>((nowMs - baseMs_) / 1000);
    ShortDateTime t;
    dateOf(seconds / 86400, t.day, t.month, t.year);
    const std::int64_t inDay = seconds % 86400;
    t.hour = static_cast<int>(inDay / 3600);
    t.minute = static_cast<int>(inDay / 60 % 60);
    t.second = static_cast<int>(inDay % 60);
    return t;
}

void Zelvar15Clock::set(const ShortDateTime& v, std::uint64_t nowMs) {
    baseSeconds_ = daysOf(v.day, v.month, v.year) * 86400 + v.hour * 3600 + v.minute * 60 + v.second;
    baseMs_ = nowMs;
}

void Zelvar15Clock::setTime(int hour, int minute, int second, std::uint64_t nowMs) {
    // The date showing at nowMs is kept and only the time of day replaced; setDate() does the
    // reverse.
    ShortDateTime t = at(nowMs);
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    set(t, nowMs);
}

void Zelvar15Clock::setDate(int day, int month, int year, std::uint64_t nowMs) {
    ShortDateTime t = at(nowMs);
    t.day = day;
    t.month = month;
    t.year = year;
    set(t, nowMs);
}

bool Zelvar15Clock::validTime(int hour, int minute, int second) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

bool Zelvar15Clock::validDate(int day, int month, int year) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 0 || year > 99 || month < 1 || month > 12 || day < 1) return false;
    // Dividing by 4 is enough here because 2000 was a leap year and the range ends before 2100.
    const int length = (month == 2 && year % 4 == 0) ? 29 : kDays[month - 1];   // 2000 ... 2099
    return day <= length;
}

}  // namespace sim
