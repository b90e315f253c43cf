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
#include "sim/pty/StdinLines.h"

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
    sim::StdinLines input;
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
