/*
 * Strips a log text down to its bare lines, and derives the log's local time from the virtual
 * clock alone, so equal clock readings give equal stamps.
 */
#include "sim/core/MemoryLogFile.h"

namespace sim {

std::vector<std::string> logLines(const std::string& text) {
    constexpr std::size_t kStamp = 24;  // "2026-12-21 10:00:00.000 "
    std::vector<std::string> out;
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A line of 24 characters or fewer has nothing after a stamp, so it is kept whole.
        if (line.size() <= kStamp || line[kStamp] != '#')   // a writer's header is not an exchange
            out.push_back(line.size() > kStamp ? line.substr(kStamp) : line);
        // Without this exit, npos + 2 would wrap to 1 and the scan would start over.
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return out;
}

common::LocalTime MemoryLogFile::localTime() {
    const std::uint64_t ms = clock_.now() + 10ull * 3600 * 1000;
    common::LocalTime t;
    t.year = 2026;
    t.month = 12;
    // 14 virtual hours plus the 10-hour start make 86400000 ms, so the day turns to 22.
    t.day = 21 + static_cast<int>(ms / 86400000);
    t.hour = static_cast<int>(ms / 3600000 % 24);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

}  // namespace sim
