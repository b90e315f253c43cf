// What the register's documents leave open where the driver's outcome
// depends on it: each such behaviour of the ЗЕЛВАР-12 model is a switch with
// every plausible reading (sim/README.md lists them), and a variant is one
// named set of readings. The fault campaign and the outcome tests run the
// driver on every variant; the first one is the reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// A run write (the run value to RunByte) after the keys it would run have
// already run, or while they still run.
enum class RepeatedRun {
    RunsAgain,    // the key buffer runs again; a print takes CommandByte's 0x13 and the
                  // receipt flags with it, so "ВВ" run again prints nothing (reference)
    Ignored,      // the buffer runs once after its keys were loaded (KeyCount written);
                  // a further run write runs nothing
    PrintsAgain,  // the buffer runs again, and "ВВ" prints the image in memory once more
};

// When RunByte reads 0 after a run write.
enum class RunByteClear {
    AfterKeys,    // once the keys and their print are done (reference)
    AtOnce,       // as soon as the run write is taken; the keys run afterwards
};

// A write frame acknowledged whose data bytes do not come.
enum class DataPhase {
    GivesUp,       // the write is dropped after 200 ms plus 2 ms a byte (reference)
    WaitsForData,  // the next bytes that come are the write's data, however late
};

struct Zelvar12Readings {
    RepeatedRun repeatedRun = RepeatedRun::RunsAgain;
    RunByteClear runByteClear = RunByteClear::AfterKeys;
    DataPhase dataPhase = DataPhase::GivesUp;
    bool answersWhileRunning = true;   // false: frames get no answer while keys run or print
    // "runs-again, after-keys, gives-up, answers-while-running"
    std::string describe() const;
};

const char* repeatedRunName(RepeatedRun r);     // "runs-again", "ignored", "prints-again"
const char* runByteClearName(RunByteClear c);   // "after-keys", "at-once"
const char* dataPhaseName(DataPhase d);         // "gives-up", "waits"
bool parseRepeatedRun(const std::string& text, RepeatedRun& r);
bool parseRunByteClear(const std::string& text, RunByteClear& c);
bool parseDataPhase(const std::string& text, DataPhase& d);

// A named set of readings, with the key and print times that let them show
// (a register that clears RunByte at once differs from one that clears it
// after the keys only while the keys take longer than the driver's next read).
struct Zelvar12Variant {
    const char* name;
    Zelvar12Readings readings;
    std::uint32_t keyMs = 10;
    std::uint32_t printLineMs = 0;
};

// Every reading of every point, and the combinations where they meet the
// readings that could turn a driver's mistake into a second print.
const std::vector<Zelvar12Variant>& zelvar12Variants();
// By name; null when there is none.
const Zelvar12Variant* findZelvar12Variant(const std::string& name);

}  // namespace sim
