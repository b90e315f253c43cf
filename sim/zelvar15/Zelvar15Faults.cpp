/*
 * Remembers how many occasions each armed fault still has, plus a forced result byte, status byte
 * and flip mask, each with its own count. The take calls both ask and use up one occasion, while
 * armed() only looks. One table serves naming and parsing, so a fault without a row there is named
 * "?" and cannot be parsed.
 */
#include "sim/zelvar15/Zelvar15Faults.h"

namespace sim {
namespace {
struct FaultNameRow {
    Zelvar15Fault fault;
    const char* name;
};
const FaultNameRow kNames[] = {
    {Zelvar15Fault::Silent, "silent"},         {Zelvar15Fault::WrongEcho, "wrong-echo"},
    {Zelvar15Fault::BadBlockCheck, "bad-check"}, {Zelvar15Fault::NoWriteAck, "no-write-ack"},
    {Zelvar15Fault::WrongExecuteAck, "wrong-exec-ack"}, {Zelvar15Fault::NoResult, "no-result"},
    {Zelvar15Fault::LostExecuteAck, "lost-exec-ack"}, {Zelvar15Fault::SpoiltExecuteAck, "spoilt-exec-ack"},
    {Zelvar15Fault::LostTextByte, "lost-text-byte"},
};
}  // namespace

const char* faultName(Zelvar15Fault fault) {
    for (const auto& row : kNames)
        if (row.fault == fault) return row.name;
    return "?";
}

bool parseFault(const std::string& name, Zelvar15Fault& fault) {
    for (const auto& row : kNames)
        if (name == row.name) {
            fault = row.fault;
            return true;
        }
    return false;
}

void Zelvar15Faults::inject(Zelvar15Fault fault, int times) {
    if (times == 0) faults_.erase(fault);
    else faults_[fault] = times;
}

void Zelvar15Faults::clear() {
    faults_.clear();
    result_ = Forced{};
    status_ = Forced{};
    flip_ = Forced{};
}

bool Zelvar15Faults::armed(Zelvar15Fault fault) const { return faults_.count(fault) != 0; }

bool Zelvar15Faults::take(Zelvar15Fault fault) {
    auto it = faults_.find(fault);
    if (it == faults_.end()) return false;
    // kFaultAlways is tested first, so an endless fault is not decremented. With times 2 the first
    // call leaves 1 and the second erases the entry.
    if (it->second != kFaultAlways && --it->second == 0) faults_.erase(it);
    return true;
}

bool Zelvar15Faults::takeForced(Forced& forced, std::uint8_t& code) {
    if (forced.times == 0) return false;
    code = forced.code;
    // A negative count is left alone, so that byte stays forced until cleared or replaced.
    if (forced.times > 0) --forced.times;
    return true;
}

}  // namespace sim
