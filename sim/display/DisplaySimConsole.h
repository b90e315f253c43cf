// The command line and the stdin commands of zv-display-sim, kept apart
// from the pty loop so that they can be tested in-process.
//
// Options:
//   --nak L             answer NAK to every command with letter L (repeatable)
//   --silent            answer no command at all (the read-back included)
//   --reply HH          answer every command with the byte HH instead
//   --reply-delay MS    answer MS ms after the command came in (default 20)
//   --readback-bytes N  answer a read-back with the first N positions only
// Letters: C clear, P cursor, I code table, B speed, S demo save, D demo
// show, T read-back, * every command.
//
// Stdin, one command a line (bytes in hex):
//   send HH [HH ...]            send the bytes now
//   send-after MS HH [HH ...]   send them MS ms from now
//   nak L | silent L | reply L HH | normal L     lasting answer for L
//   next nak L | next silent L | next reply L HH one-off answer for L
//   reset                       every command answered normally again
//   readback-bytes N
//   screen                      print the screen now
//   quit
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/display/DisplayModel.h"

namespace sim {

inline constexpr std::uint32_t kDefaultSimReplyDelayMs = 20;

struct DisplaySimOptions {
    std::vector<char> nakLetters;
    bool silent = false;
    bool replyByteSet = false;
    std::uint8_t replyByte = 0;
    std::uint32_t replyDelayMs = kDefaultSimReplyDelayMs;
    int readBackBytes = DisplayScreen::kWidth;
    bool help = false;
    std::string error;   // not empty: the command line was wrong
};

extern const char* const kDisplaySimUsage;

// Reads the options above; the pty runner's own options are passed over.
DisplaySimOptions parseDisplaySimOptions(int argc, char** argv);
void applyDisplaySimOptions(const DisplaySimOptions& options, DisplayModel& model);

struct ConsoleOutcome {
    std::vector<std::string> lines;   // to print, each a whole line
    bool quit = false;
};

// Carries out one stdin line on the model.
ConsoleOutcome runConsoleLine(const std::string& line, DisplayModel& model);

// The screen line the program prints: `DISPLAY |<40 glyphs>|`.
std::string screenLine(const DisplayModel& model);

// "41 42 00" -> bytes; false on anything that is not a byte in hex.
bool parseHexBytes(const std::vector<std::string>& words, std::size_t from, Bytes& out);

}  // namespace sim
