// The 24-hour rule of the open shift, and the day after a date.
#include <gtest/gtest.h>

#include "KassinTestSupport.h"
#include "kassin/commands/ShiftExpired.h"

using namespace kassin;
using namespace ktest;

namespace {

// Checks the day-after-a-date arithmetic and, against a simulated register, the decision whether
// an open shift has run past 24 hours. The register tests put an opening moment on the simulated
// tape, set the register's clock and ask ShiftExpired, comparing its answer and, in several tests,
// the reads logged by wire(). That log grows from call to call, so forget() empties it before a
// second call is judged.
TEST(NextDay, RollsOverMonthsYearsAndTheCentury) {
    const struct {
        ShortDate date, next;
    } cases[] = {
        {{14, 5, 24}, {15, 5, 24}}, {{31, 1, 24}, {1, 2, 24}},  {{28, 2, 23}, {1, 3, 23}},
        {{28, 2, 24}, {29, 2, 24}}, {{29, 2, 24}, {1, 3, 24}},  {{28, 2, 0}, {29, 2, 0}},
        {{30, 4, 24}, {1, 5, 24}},  {{30, 6, 24}, {1, 7, 24}},  {{31, 12, 23}, {1, 1, 24}},
        {{31, 12, 99}, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        const ShortDate n = NextDay(c.date);
        EXPECT_TRUE(n == c.next) << c.date.day << "." << c.date.month << "." << c.date.year << " -> " << n.day << "."
                                 << n.month << "." << n.year;
    }
}

struct Shift : RegisterFixture {
    void openedAt(int day, int month, int year, int hour, int minute) {
        // Seconds stay 0, so one minute is the smallest step past the limit tried here.
        tape.openShift(sim::ShortDateTime{day, month, year, hour, minute, 0});
    }
};

TEST_F(Shift, NoShiftOpenIsNeverExpired) {
    EXPECT_FALSE(ShiftExpired(link));
    EXPECT_EQ(wire(), (Strings{"R1 0015 x2", "R5 0000 x5"}));
}

TEST_F(Shift, ComparesTheRegistersClockWithTheOpeningDateAndTime) {
    const struct {
        int oD, oM, oY, oH, oMin;   // opened
        int d, m, y, h, min;        // the register's clock now
        bool expired;
    } cases[] = {
        {31, 12, 99, 23, 50, 31, 12, 99, 23, 59, false},  // same day
        {31, 12, 99, 23, 50, 1, 1, 0, 0, 10, false},      // the next day, before the opening time
        {31, 12, 99, 23, 50, 1, 1, 0, 23, 50, false},     // exactly 24 hours
        {31, 12, 99, 23, 50, 1, 1, 0, 23, 51, true},
        {31, 12, 99, 23, 50, 2, 1, 0, 0, 0, true},        // the day after the next
        {31, 1, 24, 8, 0, 1, 2, 24, 7, 59, false},        // across a month end
        {31, 1, 24, 8, 0, 1, 2, 24, 8, 1, true},
        {28, 2, 24, 9, 0, 1, 3, 24, 8, 0, true},          // 2024: February has 29 days
        {28, 2, 23, 9, 0, 1, 3, 23, 8, 0, false},
        {31, 12, 23, 12, 0, 1, 1, 24, 11, 0, false},      // across a year end
        {15, 6, 24, 12, 0, 14, 6, 24, 12, 0, true},       // the clock went back a day
    };
    // The rows share one register, so each opening replaces the last. For 31.12.99 23:50 the next
    // day is 1.1.0: on that date 23:50 is still in time and 23:51 is late. A clock at 14.6.24 is
    // neither the opening date 15.6.24 nor the day after it, so it counts as expired.
    for (const auto& c : cases) {
        openedAt(c.oD, c.oM, c.oY, c.oH, c.oMin);
        clockAt(c.d, c.m, c.y, c.h, c.min);
        forget();
        EXPECT_EQ(ShiftExpired(link), c.expired) << c.d << "." << c.m << "." << c.y << " " << c.h << ":" << c.min;
    }
}

TEST_F(Shift, ReadsTheTimeOnlyOnTheNextDay) {
    openedAt(10, 5, 24, 9, 0);
    clockAt(10, 5, 24, 18, 0);
    EXPECT_FALSE(ShiftExpired(link));
    // An equal date settles the answer, so no TIME request goes out.
    EXPECT_EQ(wire(), (Strings{"R1 0015 x2", "R5 0000 x5", "DATE"}));
    forget();
    clockAt(11, 5, 24, 10, 0);
    EXPECT_TRUE(ShiftExpired(link));
    EXPECT_EQ(wire(), (Strings{"R1 0015 x2", "R5 0000 x5", "DATE", "TIME"}));
}

TEST_F(Shift, LooksAtTheActiveTapeHalf) {
    tape.setTapeNumber(8, false);   // half B
    openedAt(10, 5, 24, 9, 0);
    clockAt(12, 5, 24, 10, 0);
    EXPECT_TRUE(ShiftExpired(link));
    EXPECT_EQ(wire().at(1), "R5 3C80 x5");
}

TEST_F(Shift, ALinkFailureCountsAsNotExpired) {
    openedAt(10, 5, 24, 9, 0);
    clockAt(12, 5, 24, 10, 0);
    // On a clean line these dates would give true, so the false comes from the failure, and only
    // the alert tells the two apart.
    model.faults().inject(sim::Zelvar15Fault::BadBlockCheck);
    EXPECT_FALSE(ShiftExpired(link));
    EXPECT_EQ(alerts.shown, std::vector<LinkAlert>{LinkAlert::InterfaceError});
}

}  // namespace
