// The file seam of the exchange log: an append-only text file that can be
// rotated, and the local time its lines are stamped with. The platform
// opens one when a driver's log switch is on (platform::System).
//
// Several writers may share one file: two host processes, or two objects
// of one driver in a process. Each writes one line at a time between
// lock() and unlock(), and under the lock first asks current(): a file
// that another writer rotated away is left for the new one (reopen()).
#pragma once

#include <cstdint>
#include <string>

namespace common {

struct LocalTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// What a log's header says about its writer.
struct LogOrigin {
    std::string driver;           // "kassin"
    std::string version;          // the library's file version, "1.2.0.0"
    std::string library;          // the library's full path (UTF-8)
    unsigned long processId = 0;
    std::string executable;       // the host program's full path (UTF-8)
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

    // Holds every other writer of the same file off until unlock(); false
    // when the lock could not be had in time (the line is then not written).
    // A file that only this writer writes needs none.
    virtual bool lock() { return true; }
    virtual void unlock() {}
    // Under the lock: false when the file open here is no longer the
    // current one (another writer rotated it); reopen() then opens the
    // current file by its name.
    virtual bool current() { return true; }
    virtual bool reopen() { return true; }

    virtual LogOrigin origin() { return {}; }
};

}  // namespace common
