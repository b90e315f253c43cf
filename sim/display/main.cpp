// zv-display-sim: the simulated customer display on a pseudo-terminal.
// Prints "PTY /dev/pts/N" first, then the screen as `DISPLAY |...|` at start
// and whenever it changes, and `CMD ...` for every command received. Reads
// commands from stdin (see DisplaySimConsole.h and README.md).
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/display/DisplayModel.h"
#include "sim/display/DisplaySimConsole.h"
#include "sim/pty/PtyRunner.h"

namespace {

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// What changed in the model since the last call: new commands, then the screen.
class ChangePrinter {
public:
    explicit ChangePrinter(const sim::DisplayModel& model) : model_(model) {}

    void printChanges() {
        const auto& commands = model_.commands();
        for (; printedCommands_ < commands.size(); ++printedCommands_)
            printLine("CMD " + commands[printedCommands_].describe());
        const std::string screen = sim::screenLine(model_);
        if (screen != printedScreen_) {
            printedScreen_ = screen;
            printLine(screen);
        }
    }

private:
    const sim::DisplayModel& model_;
    std::size_t printedCommands_ = 0;
    std::string printedScreen_;
};

// Complete lines from stdin, read only when poll() says there is input (so
// the descriptor, shared with the parent, stays blocking); stops at its end.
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

}  // namespace

int main(int argc, char** argv) {
    const sim::DisplaySimOptions options = sim::parseDisplaySimOptions(argc, argv);
    if (options.help || !options.error.empty()) {
        std::FILE* out = options.help ? stdout : stderr;
        if (!options.error.empty()) std::fprintf(out, "%s: %s\n", argv[0], options.error.c_str());
        std::fprintf(out, "usage: %s %s %s\n", argv[0], sim::kDisplaySimUsage, sim::kPtyOptionsUsage);
        return options.help ? 0 : 2;
    }

    sim::DisplayModel model;
    sim::applyDisplaySimOptions(options, model);
    sim::PtyDevice device(model, sim::parsePtyOptions(argc, argv));
    if (!device.open()) {
        std::fprintf(stderr, "pty: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    device.installSignalHandlers();
    printLine("PTY " + device.slavePath());

    ChangePrinter printer(model);
    StdinLines input;
    printer.printChanges();
    while (!device.stopRequested()) {
        device.step(20);
        printer.printChanges();
        input.poll([&](const std::string& line) {
            const sim::ConsoleOutcome outcome = sim::runConsoleLine(line, model);
            for (const std::string& out : outcome.lines) printLine(out);
            if (outcome.quit) device.requestStop();
        });
    }
    return 0;
}
