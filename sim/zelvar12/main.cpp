// zv-zelvar12-sim: the simulated register ЗЕЛВАР-12 on a pseudo-terminal
// (Linux) or a COM port (zv-zelvar12-sim.exe, Windows: sim/runner/DeviceRunner.h).
// Prints "PTY /dev/pts/N" (or "PORT COMn") first, then one "ZELVAR12 ..." line, then
// "EVENT ..." lines (unless --quiet) and every printed receipt in UTF-8
// between "RECEIPT BEGIN n" and "RECEIPT END n ...". Reads commands from
// stdin. Options and commands: README.md in this folder.
#include <chrono>
#include <cstdio>
#include <string>

#include "sim/pty/LineFaultOptions.h"
#include "sim/runner/DeviceRunner.h"
#include "sim/zelvar12/Zelvar12Model.h"
#include "sim/zelvar12/Zelvar12SimConsole.h"

namespace {

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const sim::LineFaultOption lineFault = sim::takeLineFaultOptions(argc, argv);
    sim::DeviceRunner runner(argc, argv);
    sim::Zelvar12SimOptions options = sim::parseZelvar12SimOptions(argc, argv);
    if (options.error.empty()) options.error = lineFault.error;
    if (options.error.empty() && !options.help) options.error = runner.error();
    if (options.help || !options.error.empty()) {
        std::FILE* out = options.help ? stdout : stderr;
        if (!options.error.empty()) std::fprintf(out, "%s: %s\n", argv[0], options.error.c_str());
        std::fprintf(out, "usage: %s %s\n  %s\n  %s\n", argv[0], sim::kZelvar12SimUsage, sim::DeviceRunner::kUsage,
                     sim::kLineFaultUsage);
        return options.help ? 0 : 2;
    }

    sim::Zelvar12Model model(options.model);
    const auto origin = std::chrono::steady_clock::now();
    model.setTimeSourceUs([origin] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin).count());
    });
    model.setWallClock(sim::localCivilTime);
    sim::applyZelvar12SimOptions(options, model);
    model.onReceipt = [](const sim::PrintedReceipt& r) {
        for (const std::string& line : sim::receiptBlock(r)) printLine(line);
    };

    runner.setLineFault(lineFault.fault);
    if (options.wireBaud) runner.setPace(false);  // the model paces its replies itself
    const std::uint32_t ownBaud = options.wireBaud ? options.wireBaud : 10416;
    runner.followDeviceBaud([ownBaud] { return ownBaud; });
    if (!runner.open(model)) return 1;
    runner.stopOnSignals();
    printLine(runner.firstLine());
    char info[160];
    std::snprintf(info, sizeof info, "ZELVAR12 version byte %02X (firmware %d), register %08u, wire %u baud",
                  options.model.versionByte, model.firmware(), options.model.registerNumber, options.wireBaud);
    printLine(info);
    // Events only after the PTY line, which must come first.
    if (!options.quiet) model.onEvent = [](const std::string& e) { printLine("EVENT " + e); };

    sim::CashierRobot cashier(options.cashierAfterMs);
    while (!runner.stopRequested()) {
        runner.step(20);
        cashier.observe(model);
        runner.pollInput([&](const std::string& line) {
            const sim::Zelvar12ConsoleOutcome outcome = sim::runZelvar12ConsoleLine(line, model);
            for (const std::string& out : outcome.lines) printLine(out);
            if (outcome.quit) runner.requestStop();
        });
    }
    return 0;
}
