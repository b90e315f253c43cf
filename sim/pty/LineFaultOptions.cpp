/*
 * Turns the line-fault options of a command line into one LineFault. takeLineFaultOptions walks
 * argv once, collecting values and compacting the rest, and only then passes them to
 * parseLineFault, so the options may come in any order. A failure travels as text in the error
 * string, and the result then holds no fault.
 */
#include "sim/pty/LineFaultOptions.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace sim {
namespace {

// Base 0 also reads "0x10" as 16. Empty text is refused up front, since strtoull would stop at its
// terminator and let it pass as 0.
bool parseNumber(const std::string& text, std::uint64_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoull(text.c_str(), &end, 0);
    return *end == '\0';
}

}  // namespace

bool parseLineFault(const std::string& text, std::uint64_t window, std::optional<std::uint64_t> atByte,
                        LineFault& fault, std::string& error) {
    std::string rest = text;
    std::uint64_t seed = 1;
    // The text is cut from the right: "drop:to-device@7" gives seed 7, then direction "to-device",
    // and "drop" is left as the kind.
    if (const auto at = rest.find('@'); at != std::string::npos) {
        if (!parseNumber(rest.substr(at + 1), seed)) {
            error = "bad seed in --line-fault " + text;
            return false;
        }
        rest.erase(at);
    }
    FaultChoice choice;
    choice.windowToDevice = choice.windowFromDevice = window ? window : 1;
    if (const auto colon = rest.find(':'); colon != std::string::npos) {
        const std::string dir = rest.substr(colon + 1);
        FaultDirection d;
        if (parseFaultDirection(dir, d)) choice.direction = d;
        else if (dir != "either") {
            error = "bad direction in --line-fault " + text + " (to-device, from-device or either)";
            return false;
        }
        rest.erase(colon);
    }
    FaultKind kind;
    if (parseFaultKind(rest, kind)) choice.kind = kind;
    else if (rest != "mixed") {
        error = "bad kind in --line-fault " + text + " (drop, flip, insert, delay, duplicate, cut or mixed)";
        return false;
    }
    fault = randomFault(seed, choice);
    // Set after the seeded draw, so an exact byte replaces only the position and the rest still
    // follows from the seed.
    if (atByte) fault.atByte = *atByte;
    return true;
}

LineFaultOption takeLineFaultOptions(int& argc, char** argv) {
    LineFaultOption result;
    std::string option;
    std::uint64_t window = 2000;
    std::optional<std::uint64_t> atByte;
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        // The i > 0 test keeps the program name from being read as an option.
        const bool takesValue = i > 0 && (!std::strcmp(a, "--line-fault") || !std::strcmp(a, "--line-fault-window") ||
                                          !std::strcmp(a, "--line-fault-at"));
        if (!takesValue) {
            kept.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc) {
            result.error = std::string(a) + " needs a value";
            continue;
        }
        const std::string value = argv[++i];
        std::uint64_t n = 0;
        if (!std::strcmp(a, "--line-fault")) option = value;
        else if (!parseNumber(value, n)) result.error = std::string("bad number for ") + a + ": " + value;
        else if (!std::strcmp(a, "--line-fault-window")) window = n;
        else atByte = n;
    }
    for (std::size_t k = 0; k < kept.size(); ++k) argv[k] = kept[k];
    argc = static_cast<int>(kept.size());
    argv[argc] = nullptr;
    if (!result.error.empty()) return result;
    if (option.empty()) {
        // This 2000 must match the default of window above, or a run without any of these options
        // would report the error.
        if (atByte || window != 2000) result.error = "--line-fault-window and --line-fault-at need --line-fault";
        return result;
    }
    LineFault fault;
    if (parseLineFault(option, window, atByte, fault, result.error)) result.fault = fault;
    return result;
}

}  // namespace sim
