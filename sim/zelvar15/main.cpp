// zv-zelvar15-sim: the simulated cash register "ЗЕЛВАР-15" on a pseudo-terminal
// (Linux) or a COM port (zv-zelvar15-sim.exe, Windows: sim/runner/DeviceRunner.h).
// Prints "PTY /dev/pts/N" (or "PORT COMn") first, then one line (UTF-8) for every exchange it
// answers and every execute block it carries out; reads commands from stdin
// (see Zelvar15SimConsole.h and README.md).
#include <cstdio>
#include <ctime>
#include <string>

#include "sim/pty/LineFaultOptions.h"
#include "sim/runner/DeviceRunner.h"
#include "sim/zelvar15/Zelvar15Model.h"
#include "sim/zelvar15/Zelvar15SimConsole.h"

namespace {

void printLine(const std::string& line) {
    // Flushed line by line, because stdout to a pipe is block-buffered and a program waiting for
    // the port's name would otherwise not see it.
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

sim::ShortDateTime localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    sim::ShortDateTime now;
    now.day = tm.tm_mday;
    // tm_mon counts from 0 and tm_year from 1900: for 2024 tm_year is 124, and the remainder 24 is
    // the two-digit year.
    now.month = tm.tm_mon + 1;
    now.year = tm.tm_year % 100;
    now.hour = tm.tm_hour;
    now.minute = tm.tm_min;
    now.second = tm.tm_sec;
    return now;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs ahead of the simulator's own parser, which reports an option it does not know as an
    // error.
    const sim::LineFaultOption lineFault = sim::takeLineFaultOptions(argc, argv);
    sim::DeviceRunner runner(argc, argv);
    sim::Zelvar15SimOptions options = sim::parseZelvar15SimOptions(argc, argv);
    if (options.error.empty()) options.error = lineFault.error;
    // One error is reported, in the order simulator options, line fault, runner. With --help the
    // runner's error is left out.
    if (options.error.empty() && !options.help) options.error = runner.error();
    if (options.help || !options.error.empty()) {
        // Help wins over an error: the text goes to stdout and the exit code is 0, even if an
        // error line is printed with it.
        std::FILE* out = options.help ? stdout : stderr;
        if (!options.error.empty()) std::fprintf(out, "%s: %s\n", argv[0], options.error.c_str());
        std::fprintf(out, "usage: %s %s\n    %s\n    %s\n", argv[0], sim::kZelvar15SimUsage, sim::DeviceRunner::kUsage,
                     sim::kLineFaultUsage);
        return options.help ? 0 : 2;
    }

    sim::Zelvar15Model model;
    runner.setLineFault(lineFault.fault);
    // A callback rather than a fixed number, so a speed changed while running is picked up at the
    // next call.
    runner.followDeviceBaud([&model] { return sim::kZelvar15Speeds[model.speedIndex()]; });
    if (!runner.open(model)) return 1;
    // Has to precede the options, so that --clock can replace the computer's time.
    model.setNow(localNow());
    std::string error;
    if (!sim::applyZelvar15SimOptions(options, model, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 2;
    }
    runner.stopOnSignals();
    printLine(runner.firstLine());
    // Attached after the first line is printed, so that no log line can come before the one naming
    // the port.
    model.setLogListener(printLine);
    printLine("ZELVAR-15 device " + std::to_string(model.deviceNumber()) + " at " +
              std::to_string(sim::kZelvar15Speeds[model.speedIndex()]) + " baud");
    printLine("readings: " + sim::describeReadings(model.readings()));

    sim::Zelvar15Console console(model);
    while (!runner.stopRequested()) {
        // Device work and typed commands take turns in this loop, so a command changes the model
        // between steps. After "quit" the reply is still printed and the loop ends at its next
        // test.
        runner.step(20);
        runner.pollInput([&](const std::string& line) {
            const sim::Zelvar15ConsoleOutcome outcome = console.run(line);
            for (const std::string& out : outcome.lines) printLine(out);
            if (outcome.quit) runner.requestStop();
        });
    }
    return 0;
}
