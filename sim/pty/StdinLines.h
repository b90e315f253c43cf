// Complete lines from a simulator program's standard input, read only when
// poll() says there is input (so the descriptor, shared with the parent,
// stays blocking); stops at its end. Device programs take commands this way
// while they serve the pty.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace sim {

class StdinLines {
public:
    template <typename OnLine>
    void poll(OnLine onLine) {
        if (closed_) return;
        struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0) return;
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR)) {
            closed_ = true;
            return;
        }
        if (n < 0) return;
        pending_.append(buf, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = pending_.find('\n')) != std::string::npos;) {
            std::string line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            onLine(line);
        }
    }

private:
    std::string pending_;
    bool closed_ = false;
};

}  // namespace sim
