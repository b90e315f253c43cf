/*
 * Sends an execute block, reads the register's answer and turns the two into one result code. The
 * flags SendRequest gathers over its cycles and the judged answer meet in RequestOutcome, which
 * looks at the answer only if a block was acknowledged.
 */
#include "kassin/commands/RequestExchange.h"

#include "kassin/commands/RegisterDescriber.h"
#include "kassin/commands/ResultCodes.h"

namespace kassin {

std::string CheckLine(std::uint8_t code, const std::string& what) { return "check " + ExecuteName(code) + ": " + what; }

RequestSent SendRequest(RegisterLink& link, std::uint8_t code, const ExecuteData& data, bool again) {
    RequestSent sent;
    for (int cycle = 1; cycle <= RegisterLink::kExecuteCycles; ++cycle) {
        switch (link.ExecuteOnce(code, data, cycle)) {
        case RegisterLink::ExecuteSent::Acknowledged: sent.acknowledged = true; return sent;
        // A block that never left cannot have run, so the next cycle is free to send it even
        // without `again`.
        case RegisterLink::ExecuteSent::NotSent: continue;
        case RegisterLink::ExecuteSent::Unacknowledged:
            // Stays set if a later cycle is acknowledged: RequestOutcome needs both facts.
            sent.mayHaveRun = true;
            if (!again) return sent;
            continue;
        }
    }
    link.NoteUnacknowledged(code, data);
    return sent;
}

RegisterAnswer ReadResultAnswer(RegisterLink& link, bool alone, std::uint32_t pauseAfterMs) {
    std::uint8_t byte = 0;
    if (!link.ReadResult(byte)) return RegisterAnswer::Missing();
    // Comes before the trailing check, so the look for a further byte starts only after the pause.
    if (pauseAfterMs) link.Pause(pauseAfterMs);
    const RegisterAnswer answer = AnswerOfResult(byte);
    return alone ? Trailing(link, answer) : answer;
}

RegisterAnswer Trailing(RegisterLink& link, const RegisterAnswer& answer) {
    if (!answer.complete() || !link.SomethingTrails(kTrailingByteWaitMs)) return answer;
    link.Log().note("more came than the answer: the answer is spoilt");
    return RegisterAnswer::Spoilt(answer.code);
}

int RequestOutcome(RegisterLink& link, std::uint8_t code, const RequestSent& sent, const RegisterAnswer& answer) {
    if (!sent.acknowledged) {
        if (!sent.mayHaveRun) return kNoLink;
        NoteCheck(link, code, "a block left without a right echo and nothing tells whether it ran: outcome unknown");
        return kOutcomeUnknown;
    }
    if (!answer.complete()) {
        NoteCheck(link, code, [&] { return AnswerWitness(answer) + ": outcome unknown"; });
        return kOutcomeUnknown;
    }
    // Echo lost in cycle 1, right in cycle 2: a refusal then gives 50, while a 0 still returns 0,
    // since the command has run either way.
    if (answer.kind == RegisterAnswer::Kind::Refused && sent.mayHaveRun) {
        NoteCheck(link, code, [&] {
            return AnswerWitness(answer) + " after a block without a right echo, which may have run: outcome unknown";
        });
        return kOutcomeUnknown;
    }
    return answer.code;
}

}  // namespace kassin
