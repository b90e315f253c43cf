/*
 * Turns the system clock's current time into local calendar fields.
 */
#include "rivona/zelvar12/DateTime.h"

#include <ctime>

namespace rivona {

DateTime LocalPcTime() {
    const std::time_t now = std::time(nullptr);
    const std::tm* t = std::localtime(&now);
    DateTime d;
    // A time that cannot be converted yields the defaults, 2000-01-01 00:00:00.
    if (!t) return d;
    // Years count from 1900 and months from 0: 124 and 0 give January 2024.
    d.year = t->tm_year + 1900;
    d.month = t->tm_mon + 1;
    d.day = t->tm_mday;
    d.hour = t->tm_hour;
    d.minute = t->tm_min;
    d.second = t->tm_sec;
    return d;
}

}  // namespace rivona
