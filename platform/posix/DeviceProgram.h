// A device program on a pty (a simulator such as zv-zelvar12-sim): starts
// it, reads its first line "PTY /dev/pts/N", collects the rest of its output
// on a thread and types lines to its standard input; ends it with SIGTERM
// (its own pid only) when stopped or destroyed.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class DeviceProgram {
public:
    DeviceProgram() = default;
    ~DeviceProgram();
    DeviceProgram(const DeviceProgram&) = delete;
    DeviceProgram& operator=(const DeviceProgram&) = delete;

    // False (with a reason in error()) when it cannot start or prints no PTY line in time.
    bool start(const std::vector<std::string>& argv, int timeoutMs = 10000);
    void stop();
    const std::string& pty() const { return pty_; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    // Everything printed after the PTY line so far.
    std::string output();
    // Waits until the output contains text; false after timeoutMs.
    bool waitFor(const std::string& text, int timeoutMs);
    // Writes a line to its stdin.
    bool send(const std::string& line);

private:
    void readLoop();

    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string pty_;
    std::string error_;
    std::thread reader_;
    std::mutex mutex_;
    std::string output_;
    std::string firstLine_;
    bool haveFirstLine_ = false;
    bool ended_ = false;
};

}  // namespace platform
