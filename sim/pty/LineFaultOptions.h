// The line-fault options of the simulator programs, taken out of argv before
// a program parses its own options:
//   --line-fault KIND[:DIR][@SEED]   one fault on the pty's line (LineFaults.h):
//                                    KIND drop|flip|insert|delay|duplicate|cut|mixed,
//                                    DIR to-device|from-device|either (default either),
//                                    SEED picks what is left open (default 1)
//   --line-fault-window N            the seeded byte lies within the first N bytes
//                                    of its direction (default 2000)
//   --line-fault-at N                the fault hits byte N (0-based) of its direction
// Bytes are counted from the program's start, per direction.
#pragma once

#include <optional>
#include <string>

#include "sim/core/LineFaults.h"

namespace sim {

inline constexpr const char* kLineFaultUsage =
    "[--line-fault KIND[:DIR][@SEED]] [--line-fault-window N] [--line-fault-at N]";

struct LineFaultOption {
    std::optional<LineFault> fault;
    std::string error;   // not empty: the options were wrong
};

// Removes the options above from argv (argc shrinks) and returns the fault.
LineFaultOption takeLineFaultOptions(int& argc, char** argv);

// KIND[:DIR][@SEED] with the window and an optional exact byte.
bool parseLineFault(const std::string& text, std::uint64_t window, std::optional<std::uint64_t> atByte,
                        LineFault& fault, std::string& error);

}  // namespace sim
