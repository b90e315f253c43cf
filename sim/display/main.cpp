// zv-display-sim: the simulated customer display on a pseudo-terminal (Linux)
// or a COM port (zv-display-sim.exe, Windows: sim/runner/DeviceRunner.h).
// Prints "PTY /dev/pts/N" (or "PORT COMn") first, then the screen as `DISPLAY |...|` at start
// and whenever it changes, and `CMD ...` for every command received. Reads
// commands from stdin (see DisplaySimConsole.h and README.md).
#include <cstdio>
#include <string>

#include "sim/display/DisplayModel.h"
#include "sim/display/DisplaySimConsole.h"
#include "sim/runner/DeviceRunner.h"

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
    sim::DeviceRunner runner(argc, argv);
    sim::DisplaySimOptions options = sim::parseDisplaySimOptions(argc, argv);
    if (options.error.empty() && !options.help) options.error = runner.error();
    if (options.help || !options.error.empty()) {
        std::FILE* out = options.help ? stdout : stderr;
        if (!options.error.empty()) std::fprintf(out, "%s: %s\n", argv[0], options.error.c_str());
        std::fprintf(out, "usage: %s %s %s\n", argv[0], sim::kDisplaySimUsage, sim::DeviceRunner::kUsage);
        return options.help ? 0 : 2;
    }

    sim::DisplayModel model;
    sim::applyDisplaySimOptions(options, model);
    runner.followDeviceBaud([&model] { return model.displaySpeed(); });
    if (!runner.open(model)) return 1;
    runner.stopOnSignals();
    printLine(runner.firstLine());

    ChangePrinter printer(model);
    printer.printChanges();
    while (!runner.stopRequested()) {
        runner.step(20);
        printer.printChanges();
        runner.pollInput([&](const std::string& line) {
            const sim::ConsoleOutcome outcome = sim::runConsoleLine(line, model);
            for (const std::string& out : outcome.lines) printLine(out);
            if (outcome.quit) runner.requestStop();
        });
    }
    return 0;
}
