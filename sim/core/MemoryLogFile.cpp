#include "sim/core/MemoryLogFile.h"

namespace sim {

common::LocalTime MemoryLogFile::localTime() {
    const std::uint64_t ms = clock_.now() + 10ull * 3600 * 1000;
    common::LocalTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 21 + static_cast<int>(ms / 86400000);
    t.hour = static_cast<int>(ms / 3600000 % 24);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

}  // namespace sim
