// How the simulated display answers its framed commands: normally (ACK when
// it carried the command out, NAK when it could not; the read-back answers
// with the screen text), with silence, or with a given byte — for every
// command, for commands of one letter, or just for the next one.
//
// Letters name the commands as the driver's error table does: C clear,
// P cursor, I code table, B display speed (its frame carries D ... 4E),
// S demo save, D demo show, T read-back; any other frame goes by its own
// letter. '*' stands for every command.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

struct DisplayReply {
    enum class Kind { Normal, Silent, Byte };
    Kind kind = Kind::Normal;
    std::uint8_t byte = 0;
    std::optional<std::uint32_t> delayMs;   // empty: the policy's base delay

    static DisplayReply normal() { return {}; }
    static DisplayReply silence() { return {Kind::Silent, 0, std::nullopt}; }
    static DisplayReply byteReply(std::uint8_t b) { return {Kind::Byte, b, std::nullopt}; }
    static DisplayReply ack() { return byteReply(0x06); }
    static DisplayReply nak() { return byteReply(0x15); }
    DisplayReply after(std::uint32_t ms) const {
        DisplayReply r = *this;
        r.delayMs = ms;
        return r;
    }
};

class DisplayReplyPolicy {
public:
    static constexpr char kAnyCommand = '*';

    // From now on, for every command with this letter (or every command).
    void always(char letter, const DisplayReply& reply);
    // For the next command with this letter (or the next command) only; such
    // one-off rules go before the lasting ones, oldest first.
    void once(char letter, const DisplayReply& reply);
    // Every command answered normally again (the base delay stays).
    void reset();

    // The delay of answers whose rule names none (default 0).
    void setBaseDelayMs(std::uint32_t ms) { baseDelayMs_ = ms; }
    std::uint32_t baseDelayMs() const { return baseDelayMs_; }

    // The answer to a command with this letter, its delay filled in; uses up
    // the one-off rule that applies.
    DisplayReply replyFor(char letter);

private:
    struct Rule {
        char letter;
        DisplayReply reply;
    };
    static bool matches(const Rule& rule, char letter) {
        return rule.letter == kAnyCommand || rule.letter == letter;
    }

    std::vector<Rule> onceRules_;
    std::vector<Rule> lastingRules_;   // one per letter; the letter's own before '*'
    std::uint32_t baseDelayMs_ = 0;
};

}  // namespace sim
