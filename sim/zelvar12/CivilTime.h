// Calendar arithmetic for the simulated register clock (proleptic Gregorian,
// no time zones): a date and time <-> seconds since 1970-01-01 00:00.
#pragma once

#include <cstdint>

namespace sim {

struct CivilTime {
    int year = 2024;
    int month = 1;
    int day = 1;
    int hour = 12;
    int minute = 0;
    int second = 0;
};

std::int64_t toEpochSeconds(const CivilTime& t);
CivilTime fromEpochSeconds(std::int64_t seconds);
CivilTime addSeconds(const CivilTime& t, std::int64_t seconds);
// The PC's local time now (std::localtime).
CivilTime localCivilTime();

}  // namespace sim
