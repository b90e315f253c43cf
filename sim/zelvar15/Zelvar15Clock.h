// The simulated register's clock: a date and time of day that runs on with
// the link's time (virtual in-process, real on a pty) and can be set.
#pragma once

#include <cstdint>

#include "sim/zelvar15/Zelvar15Records.h"

namespace sim {

class Zelvar15Clock {
public:
    // 01.07.24 12:00:00 at time 0 until set.
    Zelvar15Clock();

    // The register's time when the link's clock reads nowMs.
    ShortDateTime at(std::uint64_t nowMs) const;
    // From nowMs on, the clock reads `value`.
    void set(const ShortDateTime& value, std::uint64_t nowMs);
    void setTime(int hour, int minute, int second, std::uint64_t nowMs);
    void setDate(int day, int month, int year, std::uint64_t nowMs);

    static bool validTime(int hour, int minute, int second);
    static bool validDate(int day, int month, int year);

private:
    std::int64_t baseSeconds_;   // seconds since 01.01.2000 00:00:00
    std::uint64_t baseMs_ = 0;
};

}  // namespace sim
