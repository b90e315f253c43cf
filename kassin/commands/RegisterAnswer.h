// What the register's answer to an execute block says, by the one rule the
// commands and the exchange log share: a result code of the register (0
// done, a refusal of the code table), a byte the register never sends (the
// answer was spoilt on the way), or no byte at all. Only a complete answer
// witnesses the outcome by itself; after a spoilt or missing one, the
// register's memory decides where the documents fix what it shows, and the
// outcome is unknown where they do not.
#pragma once

#include <string>

namespace kassin {

// The highest code the register itself sends: the refusals 1 ... 37 of the
// code table. 38 ... 41 are the component's own (device off, password R not
// entered, sale number, port); a byte above them has no text at all.
inline constexpr int kLastRegisterRefusal = 37;

struct RegisterAnswer {
    enum class Kind { Done, Refused, Spoilt, Missing };
    Kind kind = Kind::Missing;
    int code = 0;   // Refused: the code the command reports; Spoilt: the byte that came

    bool complete() const { return kind == Kind::Done || kind == Kind::Refused; }
    static RegisterAnswer Done() { return {Kind::Done, 0}; }
    static RegisterAnswer Refused(int code) { return {Kind::Refused, code}; }
    static RegisterAnswer Spoilt(int byte) { return {Kind::Spoilt, byte}; }
    static RegisterAnswer Missing() { return {}; }
};

// A result (or status) byte as it came.
RegisterAnswer AnswerOfResult(int byte);
// What the answer alone makes of a command: 0, the refusal, or kOutcomeUnknown.
int OutcomeOf(const RegisterAnswer& answer);
// The answer for the exchange log (UTF-8): "0: Нет ошибок", "13: Буфер не
// заполнен", "64: no code the register sends, the answer is spoilt", "no
// result byte, the answer is missing".
std::string DescribeAnswer(const RegisterAnswer& answer);
// Short, for the verification's lines: "answered 0", "refused with 13",
// "its answer spoilt (64)", "no answer".
std::string AnswerWitness(const RegisterAnswer& answer);

}  // namespace kassin
