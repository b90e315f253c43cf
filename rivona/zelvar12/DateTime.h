// Calendar date and time of the register clock and of the PC's local clock.
// The PC clock is a function so that tests can give one.
#pragma once

#include <functional>

namespace rivona {

struct DateTime {
    int year = 2000;   // full year (the register keeps two digits: 2000 + yy)
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const DateTime& o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
               second == o.second;
    }
    bool operator!=(const DateTime& o) const { return !(*this == o); }
};

using PcClock = std::function<DateTime()>;

// The PC's local time (std::time and std::localtime).
DateTime LocalPcTime();

}  // namespace rivona
