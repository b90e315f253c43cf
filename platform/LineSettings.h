// Line settings of a serial port, modelled on the Win32 DCB and COMMTIMEOUTS.
// Portable: used by the driver layers, the Win32 adapter and the simulators.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class StopBits : std::uint8_t { One, OnePointFive, Two };

// The Win32 COMMTIMEOUTS model, every value in milliseconds.
// Read: a read of n bytes ends when n bytes were read, when more than
// readTotalMultiplier * n + readTotalConstant ms have passed since it started
// (not used when both are 0), or when more than readInterval ms pass between
// two bytes after the first one (not used when 0). readInterval = kMaxDword
// with both totals 0 returns at once with what is queued; readInterval =
// kMaxDword, readTotalMultiplier = kMaxDword and 0 < readTotalConstant <
// kMaxDword returns at once when something is queued, else waits for the
// first byte up to readTotalConstant. All zero: wait for all n bytes.
// Write: gives up after writeTotalMultiplier * n + writeTotalConstant ms (not
// used when both are 0).
struct CommTimeouts {
    static constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;
    std::uint32_t readInterval = 0;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 0;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 0;

    bool operator==(const CommTimeouts& o) const {
        return readInterval == o.readInterval && readTotalMultiplier == o.readTotalMultiplier &&
               readTotalConstant == o.readTotalConstant && writeTotalMultiplier == o.writeTotalMultiplier &&
               writeTotalConstant == o.writeTotalConstant;
    }
    bool operator!=(const CommTimeouts& o) const { return !(*this == o); }
};

// What a driver asks of a port. The mandatory part (baud, frame, queues,
// time-outs) is always applied. Every std::optional left empty means "keep
// what the port reports" (GetCommState before SetCommState): the registers'
// links leave the other line settings as the port has them.
struct LineSettings {
    std::uint32_t baud = 9600;          // any integer rate: 10416 and 11520 are valid
    std::uint8_t dataBits = 8;          // 5..8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;

    std::optional<bool> dtr;            // DTR line on (DTR_CONTROL_ENABLE) / off (DISABLE)
    std::optional<bool> rts;            // RTS line on (RTS_CONTROL_ENABLE) / off (DISABLE)
    std::optional<bool> ctsFlow;        // hardware output flow control (fOutxCtsFlow, fOutxDsrFlow)
    std::optional<bool> xonXoff;        // software flow control both ways (fOutX, fInX)
    std::optional<std::uint16_t> xonLim;
    std::optional<std::uint16_t> xoffLim;
    std::optional<std::uint8_t> xonChar;
    std::optional<std::uint8_t> xoffChar;

    std::uint32_t inQueue = 0;          // SetupComm sizes; 0 = leave the driver's own
    std::uint32_t outQueue = 0;
    CommTimeouts timeouts;

    // Bits on the wire per character: start + data + parity + stop.
    double bitsPerByte() const;
    // Wire time of one character in microseconds (8N1: 10 bits, 10000/baud ms).
    double byteTimeUs() const;

    std::string describe() const;       // e.g. "10416 8N1 dtr=on rts=keep xon=keep"

    bool operator==(const LineSettings& o) const;
    bool operator!=(const LineSettings& o) const { return !(*this == o); }
};

}  // namespace platform
