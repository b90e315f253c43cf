// The command line and the stdin commands of zv-zelvar15-sim, kept apart
// from the pty loop so that they can be tested in-process (see README.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/zelvar15/Zelvar15Model.h"
#include "sim/zelvar15/Zelvar15Tape.h"

namespace sim {

struct Zelvar15SimOptions {
    int device = 0;
    int speedIndex = 0;
    std::vector<std::pair<Zelvar15Fault, int>> faults;
    bool resultSet = false;
    int result = 0, resultTimes = kFaultAlways;
    bool statusSet = false;
    int status = 0, statusTimes = kFaultAlways;
    std::vector<std::string> tapeFiles;
    bool fullTape = false;
    bool clockSet = false;
    ShortDateTime clock;
    bool serialSet = false;
    std::uint32_t serial = 0;
    int version = 0x23;
    int fmVersion = 0x21;
    bool fiscal = false;
    bool noExtension = false;
    std::uint32_t replyDelayMs = 0;
    std::uint32_t barcodeEveryMs = 0;
    std::string barcodeDigits;
    int barcodesInReplies = 0;   // spliced into the replies where barcodeSeed picks
    std::uint32_t barcodeSeed = 0;
    std::uint32_t printRequestEveryMs = 0;
    bool quiet = false;
    // What the documents leave open: a named variant, then single readings over it.
    Zelvar15Readings readings;
    bool help = false;
    std::string error;   // not empty: the command line was wrong
};

extern const char* const kZelvar15SimUsage;

// Reads the options; the pty runner's own options are passed over.
Zelvar15SimOptions parseZelvar15SimOptions(int argc, char** argv);
// Applies them to a model (loading tape files may fail: false with error).
bool applyZelvar15SimOptions(const Zelvar15SimOptions& options, Zelvar15Model& model, std::string& error);

struct Zelvar15ConsoleOutcome {
    std::vector<std::string> lines;   // to print
    bool quit = false;
};

// Carries out stdin lines on a model; keeps the tape script's state
// (receipt or tape) from line to line.
class Zelvar15Console {
public:
    explicit Zelvar15Console(Zelvar15Model& model) : model_(model), tape_(model.memory()) {}
    Zelvar15ConsoleOutcome run(const std::string& line);

private:
    Zelvar15Model& model_;
    Zelvar15Tape tape_;
};

// "DD.MM.YY HH:MM[:SS]".
bool parseRegisterClock(const std::string& text, ShortDateTime& out);

}  // namespace sim
