// The console side of a simulator program on Windows: lines typed on (or
// piped to) standard input, read on a thread of their own so that the
// program keeps serving its port; Ctrl+C / Ctrl+Break / closing the window
// as a request to stop; UTF-8 output (the receipts and screens are printed
// in UTF-8, as on Linux).
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace sim {

// Complete lines from standard input, handed over by poll() on the
// program's own thread; the same interface as sim/pty/StdinLines.h.
class ConsoleLines {
public:
    ConsoleLines();
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    template <typename OnLine>
    void poll(OnLine onLine) {
        std::deque<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            lines.swap(shared_->lines);
        }
        for (const std::string& line : lines) onLine(line);
    }

    // What the reader thread shares with the program (it outlives this
    // object, since a blocked read cannot be called off).
    struct Shared {
        std::mutex mutex;
        std::deque<std::string> lines;
    };

private:
    Shared* shared_;
};

// Calls stop (on the system's handler thread) on Ctrl+C, Ctrl+Break and
// when the console closes. One handler per process.
void stopOnConsoleControl(std::function<void()> stop);

// Console output in UTF-8 (a redirected output is not touched).
void useUtf8Console();

}  // namespace sim
