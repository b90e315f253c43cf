/*
 * Compares the register's own clock with the opening date and time kept at the start of the active
 * tape half. The reads go from the shift record to the date and then to the time, and the time is
 * asked for only on the day after opening, the one day it can decide. A read that fails ends the
 * check with false, so false does not prove that the shift is young.
 */
#include "kassin/commands/ShiftExpired.h"

#include <array>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/link/Bcd.h"

namespace kassin {

ShortDate NextDay(ShortDate date) {
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1 to 12 counts as 31 days long, which also keeps the table index in range.
    int length = (date.month >= 1 && date.month <= 12) ? kMonthDays[date.month - 1] : 31;
    if (date.month == 2 && date.year % 4 == 0) length = 29;
    // The carries run from day to month to year: 31.12.99 becomes day 32, then month 13, then year
    // 100, and ends as 1.1.0.
    if (++date.day > length) {
        date.day = 1;
        if (++date.month > 12) {
            date.month = 1;
            if (++date.year > 99) date.year = 0;
        }
    }
    return date;
}

bool ReadClockBytes(RegisterLink& link, std::uint8_t command, std::uint8_t out[3]) {
    if (!link.SendHeader(command, 0, 3)) return false;
    link.Pause(10);
    if (!link.ReceiveBlock(3)) return false;
    for (int i = 0; i < 3; ++i) out[i] = link.ReplyBuffer()[static_cast<std::size_t>(i)];
    return true;
}

bool ShiftExpired(RegisterLink& link) {
    std::uint16_t start = 0;
    if (!ReadActiveHalfStart(link, start)) return false;
    std::array<std::uint8_t, 5> shift{};
    if (!ReadBytes(link, memory::kTapeRead, start, shift)) return false;
    if (shift[0] == memory::kNoShift) return false;
    const ShortDate opened{BcdToByte(shift[0]), BcdToByte(shift[1]), BcdToByte(shift[2])};
    // The opening time is a plain binary count of minutes, high byte first, unlike the BCD date:
    // 02 1C is 540, or 9:00.
    const int openedMinutes = shift[3] * 256 + shift[4];

    std::uint8_t date[3];
    if (!ReadClockBytes(link, memory::kDateCommand, date)) return false;
    const ShortDate today{BcdToByte(date[0]), BcdToByte(date[1]), BcdToByte(date[2])};
    if (today == opened) return false;
    if (today != NextDay(opened)) return true;

    std::uint8_t time[3];
    if (!ReadClockBytes(link, memory::kTimeCommand, time)) return false;
    // Strictly later: a shift opened at 9:00 is not expired at 9:00 the next day, but is at 9:01.
    return openedMinutes < BcdToByte(time[0]) * 60 + BcdToByte(time[1]);
}

}  // namespace kassin
