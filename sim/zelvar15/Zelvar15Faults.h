// Faults the simulated register can be told to show, each for a number of
// occasions or until cleared.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace sim {

enum class Zelvar15Fault {
    Silent,           // headers get no answer at all
    WrongEcho,        // headers are echoed with a wrong byte (and go no further)
    BadBlockCheck,    // data blocks to the computer carry a wrong check byte
    NoWriteAck,       // writes are acknowledged with a wrong byte
    WrongExecuteAck,  // execute blocks are acknowledged with a wrong byte (and not carried out)
    NoResult,         // an execute sends its acknowledgement and nothing after it
    // Faults of the line around an execute that the register carried out:
    LostExecuteAck,   // its acknowledgement and its answer are lost on the way
    SpoiltExecuteAck, // its acknowledgement arrives spoilt, its answer after it
    LostTextByte,     // a byte of the text block after a price is lost on the way in (the frame is dropped)
};

inline constexpr int kFaultAlways = -1;

// "silent", "wrong-echo", "bad-check", "no-write-ack", "wrong-exec-ack", "no-result",
// "lost-exec-ack", "spoilt-exec-ack", "lost-text-byte".
const char* faultName(Zelvar15Fault fault);
bool parseFault(const std::string& name, Zelvar15Fault& fault);

class Zelvar15Faults {
public:
    void inject(Zelvar15Fault fault, int times = kFaultAlways);
    void clear();
    bool armed(Zelvar15Fault fault) const;
    // True when the fault applies to this occasion (and counts it down).
    bool take(Zelvar15Fault fault);

    // A result byte (or a status byte) that replaces the register's own for
    // the next `times` executes that send one.
    void forceResult(std::uint8_t code, int times = 1) { result_ = {code, times}; }
    void forceStatus(std::uint8_t code, int times = 1) { status_ = {code, times}; }
    bool takeResult(std::uint8_t& code) { return takeForced(result_, code); }
    bool takeStatus(std::uint8_t& code) { return takeForced(status_, code); }
    // The first answer byte of the next `times` executes that send one reaches
    // the computer XORed with `mask`; the register carried the block out.
    void flipResult(std::uint8_t mask, int times = 1) { flip_ = {mask, times}; }
    bool takeFlip(std::uint8_t& mask) { return takeForced(flip_, mask); }

private:
    struct Forced {
        std::uint8_t code = 0;
        int times = 0;
    };
    static bool takeForced(Forced& forced, std::uint8_t& code);

    std::map<Zelvar15Fault, int> faults_;
    Forced result_;
    Forced status_;
    Forced flip_;
};

}  // namespace sim
