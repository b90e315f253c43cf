// Which full tape a benchmark run loads into zv-zelvar15-sim: one of the
// benchmark's own (BenchTapes.h), written to a script file under /tmp for
// the simulator's --tape, or the simulator's --full-tape (60 PLUs, the
// tape the earlier figures were taken on).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/zelvar15/Zelvar15Memory.h"
#include "sim/zelvar15/Zelvar15Tape.h"
#include "tools/bench/zelvar15/BenchTapes.h"

namespace bench {

class TapeChoice {
public:
    TapeChoice() = default;
    TapeChoice(const TapeChoice&) = delete;
    TapeChoice& operator=(const TapeChoice&) = delete;
    ~TapeChoice() {
        if (!file_.empty()) std::remove(file_.c_str());
    }

    // The names --tape takes: the benchmark's tapes and "sim".
    static bool Known(const std::string& name) {
        for (const std::string& known : BenchTapeNames())
            if (name == known) return true;
        return name == "sim";
    }

    // False (and a word on stderr) for an unknown name or a file not written.
    bool Prepare(const std::string& name) {
        name_ = name;
        if (name == "sim") {
            sim::Zelvar15Memory memory;
            cashHundredths_ = sim::Zelvar15Tape(memory).fillFullTape();
            what_ = "the simulator's full tape: PLU sales of PLUs 1 ... 60";
            simArguments_ = {"--full-tape"};
            return true;
        }
        BenchTape tape;
        if (!MakeBenchTape(name, tape)) {
            std::fprintf(stderr, "no tape '%s'\n", name.c_str());
            return false;
        }
        char path[] = "/tmp/zv-zelvar15-bench-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) {
            std::perror("mkstemp");
            return false;
        }
        file_ = path;
        const bool written = write(fd, tape.script.data(), tape.script.size()) ==
                             static_cast<ssize_t>(tape.script.size());
        close(fd);
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", path);
            return false;
        }
        cashHundredths_ = tape.cashHundredths;
        what_ = tape.what;
        simArguments_ = {"--tape", file_};
        return true;
    }

    const std::string& Name() const { return name_; }
    const std::string& What() const { return what_; }
    long long CashHundredths() const { return cashHundredths_; }
    const std::vector<std::string>& SimArguments() const { return simArguments_; }

private:
    std::string name_;
    std::string what_;
    std::string file_;
    long long cashHundredths_ = 0;
    std::vector<std::string> simArguments_;
};

}  // namespace bench
