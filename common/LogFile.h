// The file seam of the exchange log: an append-only text file that can be
// rotated, and the local time its lines are stamped with. The platform
// opens one when a driver's log switch is on (platform::System).
#pragma once

#include <cstdint>
#include <string>

namespace common {

struct LocalTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class LogFile {
public:
    virtual ~LogFile() = default;
    // Appends the bytes at the end; false when they could not all be written.
    virtual bool append(const std::string& bytes) = 0;
    // Bytes in the current file.
    virtual std::uint64_t size() = 0;
    // The current file becomes the previous one (replacing an older previous
    // one) and a new, empty current file is started; false when it failed.
    virtual bool rotate() = 0;
    // The file's size limit: the log rotates before a line would pass it.
    virtual std::uint64_t limit() const = 0;
    virtual LocalTime localTime() = 0;
};

}  // namespace common
