// Whether the open shift is older than 24 hours: the register's date is
// neither the opening date nor the day after it, or it is the day after and
// the time of day has passed the opening time. A link failure gives false.
#pragma once

#include "kassin/link/RegisterLink.h"

namespace kassin {

bool ShiftExpired(RegisterLink& link);

struct ShortDate {
    int day = 0;
    int month = 0;
    int year = 0;   // two digits
    bool operator==(const ShortDate& o) const { return day == o.day && month == o.month && year == o.year; }
    bool operator!=(const ShortDate& o) const { return !(*this == o); }
};

// The day after: February has 29 days when the two-digit year divides by 4;
// the year after 99 is 0.
ShortDate NextDay(ShortDate date);

// Reads the register's clock: a header (0x0B or 0x0C), 10 ms, then 3 BCD bytes.
bool ReadClockBytes(RegisterLink& link, std::uint8_t command, std::uint8_t out[3]);

}  // namespace kassin
