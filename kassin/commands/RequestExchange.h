// The execute blocks of the commands whose effect the register's memory does
// not show (the mode password and reset, the clock, a price, a quantity,
// taxes, the receipt marks, the subtotal): the block, the register's answer,
// and what they make of the outcome. Nothing in memory can tell whether a
// block without a right echo ran, so -1 means only that no block left, and a
// block that may have run makes anything but success an unknown outcome.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "kassin/commands/RegisterAnswer.h"
#include "kassin/link/RegisterLink.h"

namespace kassin {

struct RequestSent {
    bool acknowledged = false;   // a block was echoed right
    bool mayHaveRun = false;     // a block left without a right echo (before the echoed one, or instead)
};

// The link's execute cycles. `again`: a block whose echo was missing or wrong
// goes again (for a command whose second run changes nothing, or whose
// second run the register refuses); otherwise only a block that never left.
RequestSent SendRequest(RegisterLink& link, std::uint8_t code, const ExecuteData& data, bool again);

// How long a byte after the last one of an answer is looked for.
inline constexpr std::uint32_t kTrailingByteWaitMs = 5;

// The result byte after an acknowledged block, judged; when one came, the
// command's pause after it. `alone`: nothing follows the result, so a byte
// after it (a doubled echo or a stray byte taken for the result) spoils the
// answer (Trailing).
RegisterAnswer ReadResultAnswer(RegisterLink& link, bool alone, std::uint32_t pauseAfterMs = 0);
// A complete answer after which more came (but a message the register sends
// by itself) is spoilt.
RegisterAnswer Trailing(RegisterLink& link, const RegisterAnswer& answer);

// The outcome: -1 when no block left; unknown when none was acknowledged but
// one left, when the answer is spoilt or missing, or when a refusal follows
// a block that may have run (that block may be what the register refuses a
// second time); else the answer's code. Unknown outcomes are logged with why.
int RequestOutcome(RegisterLink& link, std::uint8_t code, const RequestSent& sent, const RegisterAnswer& answer);

// A line of the exchange log about a command's outcome ("check close: ..."):
// `what` is its text, or a callable that builds the text while the log is on.
std::string CheckLine(std::uint8_t code, const std::string& what);
inline void NoteCheck(RegisterLink& link, std::uint8_t code, const char* what) {
    link.Log().note([&] { return CheckLine(code, what); });
}
template <typename Text, typename = std::enable_if_t<std::is_invocable_r_v<std::string, Text&>>>
void NoteCheck(RegisterLink& link, std::uint8_t code, Text&& what) {
    link.Log().note([&] { return CheckLine(code, what()); });
}

}  // namespace kassin
