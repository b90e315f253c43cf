// The command line and the stdin commands of zv-zelvar12-sim, kept apart
// from the pty loop so that they can be tested in-process. README.md in this
// folder documents both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/zelvar12/Zelvar12Model.h"

namespace sim {

inline constexpr std::uint32_t kZelvar12WireBaud = 10416;

struct Zelvar12SimOptions {
    Zelvar12Options model;
    std::uint32_t wireBaud = kZelvar12WireBaud;   // the model paces its replies; 0: the pty's rate
    int cashierAfterMs = -1;                      // -1: no automatic cashier
    Zelvar12Model::Fault fault = Zelvar12Model::Fault::None;
    int faultCount = -1;
    bool noPaper = false;
    bool busy = false;
    bool tapeFull = false;
    bool keysStuck = false;
    int clockSkewMinutes = 0;
    bool quiet = false;
    bool help = false;
    std::string error;   // not empty: the command line was wrong
};

extern const char* const kZelvar12SimUsage;

Zelvar12SimOptions parseZelvar12SimOptions(int argc, char** argv);
void applyZelvar12SimOptions(const Zelvar12SimOptions& options, Zelvar12Model& model);

struct Zelvar12ConsoleOutcome {
    std::vector<std::string> lines;   // to print, each a whole line
    bool quit = false;
};

// Carries out one stdin line on the model.
Zelvar12ConsoleOutcome runZelvar12ConsoleLine(const std::string& line, Zelvar12Model& model);

// The printed receipt as the program shows it: "RECEIPT BEGIN n", the lines
// behind "| ", "RECEIPT END n purchases=P total=T".
std::vector<std::string> receiptBlock(const PrintedReceipt& receipt);

// The cashier of --cashier-after-ms: presses "ФЦ", "ВВ" afterMs after the
// first status poll of each wait (the first poll since start or since the
// driver took the last request). Feed it every frame the model handled.
class CashierRobot {
public:
    explicit CashierRobot(int afterMs) : afterMs_(afterMs) {}
    // Call after the model handled input; schedules the press when due.
    void observe(Zelvar12Model& model);

private:
    int afterMs_;
    std::size_t framesSeen_ = 0;
    bool armed_ = true;          // waiting for the first poll of a wait
    std::uint64_t takenAtPress_ = 0;
};

}  // namespace sim
