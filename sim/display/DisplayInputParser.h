// Splits the bytes the display receives into what it acts on: framed
// commands (04 01 body 17), two-byte escapes (1B x: the printer switches)
// and runs of text bytes. Works incrementally over arbitrary chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/core/DeviceModel.h"

namespace sim {

struct DisplayInput {
    enum class Kind {
        Text,     // bytes to show (a run within one chunk)
        Frame,    // 04 01 ... 17, all of it
        Escape,   // 1B and the byte after it
        Broken,   // 04 01 and more body bytes than any command has, no 17
    };
    Kind kind;
    Bytes bytes;
};

class DisplayInputParser {
public:
    static constexpr std::size_t kMaxBody = 8;   // letter and parameters

    std::vector<DisplayInput> feed(const std::uint8_t* data, std::size_t n);
    // Forgets a command cut off halfway (the computer reopened the port).
    void reset();

private:
    enum class State { Idle, AfterEot, InFrame, AfterEsc };
    void text(std::vector<DisplayInput>& out, std::uint8_t byte);
    void finish(std::vector<DisplayInput>& out, DisplayInput::Kind kind);

    State state_ = State::Idle;
    Bytes pending_;   // the command being collected
};

}  // namespace sim
