/*
 * Runs a state machine over the bytes and returns the items completed in this chunk, in order of
 * arrival. A command cut off by the end of a chunk stays in state_ and pending_ for the next
 * feed(), while text is handed out at once.
 */
#include "sim/display/DisplayInputParser.h"

namespace sim {
namespace {

constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEtb = 0x17;
constexpr std::uint8_t kEsc = 0x1B;

}  // namespace

std::vector<DisplayInput> DisplayInputParser::feed(const std::uint8_t* data, std::size_t n) {
    std::vector<DisplayInput> out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = data[i];
        // Bytes 04 41 thus become text 04 41, and in 04 04 01 the second 04 still opens a frame.
        if (state_ == State::AfterEot && b != kSoh) {
            // A lone EOT is an ordinary (control) byte; this one is looked at afresh.
            state_ = State::Idle;
            text(out, kEot);
        }
        switch (state_) {
        case State::Idle:
            if (b == kEot) {
                pending_ = {b};
                state_ = State::AfterEot;
            } else if (b == kEsc) {
                pending_ = {b};
                state_ = State::AfterEsc;
            } else {
                text(out, b);
            }
            break;
        case State::AfterEot:
            pending_.push_back(b);
            state_ = State::InFrame;
            break;
        case State::InFrame:
            pending_.push_back(b);
            // Tested before the length, so a full body of 8 passes: its 17 is the 11th byte, while
            // any other 11th byte makes the command Broken.
            if (b == kEtb) {
                finish(out, DisplayInput::Kind::Frame);
            } else if (pending_.size() > 2 + kMaxBody) {
                finish(out, DisplayInput::Kind::Broken);
            }
            break;
        case State::AfterEsc:
            // Whatever follows 1B belongs to the escape, even 04 or another 1B.
            pending_.push_back(b);
            finish(out, DisplayInput::Kind::Escape);
            break;
        }
    }
    return out;
}

void DisplayInputParser::reset() {
    state_ = State::Idle;
    pending_.clear();
}

void DisplayInputParser::text(std::vector<DisplayInput>& out, std::uint8_t byte) {
    // A command between two texts splits them into separate runs, which keeps the order.
    if (out.empty() || out.back().kind != DisplayInput::Kind::Text) out.push_back({DisplayInput::Kind::Text, {}});
    out.back().bytes.push_back(byte);
}

void DisplayInputParser::finish(std::vector<DisplayInput>& out, DisplayInput::Kind kind) {
    out.push_back({kind, pending_});
    pending_.clear();
    state_ = State::Idle;
}

}  // namespace sim
