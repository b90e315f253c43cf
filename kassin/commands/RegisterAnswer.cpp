#include "kassin/commands/RegisterAnswer.h"

#include "common/Cp1251.h"
#include "kassin/commands/ErrorTexts.h"
#include "kassin/commands/ResultCodes.h"

namespace kassin {

RegisterAnswer AnswerOfResult(int byte) {
    if (byte == kOk) return RegisterAnswer::Done();
    if (byte > kOk && byte <= kLastRegisterRefusal) return RegisterAnswer::Refused(byte);
    return RegisterAnswer::Spoilt(byte);
}

int OutcomeOf(const RegisterAnswer& answer) {
    switch (answer.kind) {
    case RegisterAnswer::Kind::Done: return kOk;
    case RegisterAnswer::Kind::Refused: return answer.code;
    case RegisterAnswer::Kind::Spoilt:
    case RegisterAnswer::Kind::Missing: break;
    }
    return kOutcomeUnknown;
}

std::string DescribeAnswer(const RegisterAnswer& answer) {
    switch (answer.kind) {
    case RegisterAnswer::Kind::Done:
    case RegisterAnswer::Kind::Refused:
        return std::to_string(answer.code) + ": " + text::cp1251ToUtf8(ErrorDescription(answer.code));
    case RegisterAnswer::Kind::Spoilt:
        return std::to_string(answer.code) + ": no code the register sends, the answer is spoilt";
    case RegisterAnswer::Kind::Missing: break;
    }
    return "no result byte, the answer is missing";
}

std::string AnswerWitness(const RegisterAnswer& answer) {
    switch (answer.kind) {
    case RegisterAnswer::Kind::Done: return "answered " + std::to_string(kOk);
    case RegisterAnswer::Kind::Refused: return "refused with " + std::to_string(answer.code);
    case RegisterAnswer::Kind::Spoilt: return "its answer spoilt (" + std::to_string(answer.code) + ")";
    case RegisterAnswer::Kind::Missing: break;
    }
    return "no answer";
}

}  // namespace kassin
