// zv-zelvar15-sim: the simulated cash register "ЗЕЛВАР-15" on a pseudo-terminal.
// Prints "PTY /dev/pts/N" first, then one line (UTF-8) for every exchange it
// answers and every execute block it carries out; reads commands from stdin
// (see Zelvar15SimConsole.h and README.md).
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "sim/pty/PtyRunner.h"
#include "sim/zelvar15/Zelvar15Model.h"
#include "sim/zelvar15/Zelvar15SimConsole.h"

namespace {

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Complete lines from stdin, read only when poll() says there is input; stops at its end.
class StdinLines {
public:
    template <typename OnLine>
    void poll(OnLine onLine) {
        if (closed_) return;
        struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0) return;
        if (!(fd.revents & POLLIN)) {
            closed_ = (fd.revents & (POLLHUP | POLLNVAL | POLLERR)) != 0;
            return;
        }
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

sim::ShortDateTime localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    sim::ShortDateTime now;
    now.day = tm.tm_mday;
    now.month = tm.tm_mon + 1;
    now.year = tm.tm_year % 100;
    now.hour = tm.tm_hour;
    now.minute = tm.tm_min;
    now.second = tm.tm_sec;
    return now;
}

}  // namespace

int main(int argc, char** argv) {
    const sim::Zelvar15SimOptions options = sim::parseZelvar15SimOptions(argc, argv);
    if (options.help || !options.error.empty()) {
        std::FILE* out = options.help ? stdout : stderr;
        if (!options.error.empty()) std::fprintf(out, "%s: %s\n", argv[0], options.error.c_str());
        std::fprintf(out, "usage: %s %s\n    %s\n", argv[0], sim::kZelvar15SimUsage, sim::kPtyOptionsUsage);
        return options.help ? 0 : 2;
    }

    sim::Zelvar15Model model;
    sim::PtyDevice device(model, sim::parsePtyOptions(argc, argv));
    if (!device.open()) {
        std::fprintf(stderr, "pty: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    model.setNow(localNow());
    std::string error;
    if (!sim::applyZelvar15SimOptions(options, model, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 2;
    }
    device.installSignalHandlers();
    printLine("PTY " + device.slavePath());
    model.setLogListener(printLine);
    printLine("ZELVAR-15 device " + std::to_string(model.deviceNumber()) + " at " +
              std::to_string(sim::kZelvar15Speeds[model.speedIndex()]) + " baud");

    sim::Zelvar15Console console(model);
    StdinLines input;
    while (!device.stopRequested()) {
        device.step(20);
        input.poll([&](const std::string& line) {
            const sim::Zelvar15ConsoleOutcome outcome = console.run(line);
            for (const std::string& out : outcome.lines) printLine(out);
            if (outcome.quit) device.requestStop();
        });
    }
    return 0;
}
