// The exchange log's file in memory, for native tests: what the driver
// wrote, the previous file after a rotation, and switches that make the
// open or the writes fail. Lines are stamped with the virtual clock's time
// on 2026-12-21 from 10:00.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/LogFile.h"
#include "platform/virtual/VirtualClock.h"

namespace sim {

struct MemoryLog {
    std::string current;
    std::string previous;
    std::uint64_t limit = 1 << 20;
    int rotations = 0;
    bool failOpen = false;    // the folder does not exist
    bool failWrite = false;   // the disk is full
};

// The lines of a log text without the byte-order mark, the time stamps and
// the writers' headers ("> 1F 00 ...  read block ..."); a last line without
// CRLF is kept as it is.
std::vector<std::string> logLines(const std::string& text);

class MemoryLogFile : public common::LogFile {
public:
    MemoryLogFile(std::shared_ptr<MemoryLog> log, platform::VirtualClock& clock, std::string driver = {})
        : log_(std::move(log)), clock_(clock), driver_(std::move(driver)) {}

    bool append(const std::string& bytes) override {
        if (log_->failWrite) return false;
        log_->current += bytes;
        return true;
    }
    std::uint64_t size() override { return log_->current.size(); }
    bool rotate() override {
        log_->previous = std::move(log_->current);
        log_->current.clear();
        ++log_->rotations;
        return true;
    }
    std::uint64_t limit() const override { return log_->limit; }
    common::LocalTime localTime() override;
    // Only the driver is known in memory (no library, no process).
    common::LogOrigin origin() override {
        common::LogOrigin o;
        o.driver = driver_;
        return o;
    }

private:
    std::shared_ptr<MemoryLog> log_;
    platform::VirtualClock& clock_;
    std::string driver_;
};

}  // namespace sim
