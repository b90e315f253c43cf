// The interface between a simulated device and the wire it hangs on. The same
// model runs in-process in virtual time (sim::SimulatedLine, through a
// SimulatedSerialPort) and in real time on a pseudo-terminal (sim/pty).
//
// A model is passive: it reacts to bytes (onReceive) and to line changes, and
// acts through its DeviceLink: send bytes (after a delay), schedule actions
// (a cashier pressing keys later, an unsolicited barcode message). Silence is
// simply not sending; faults (wrong check bytes, NAKs, dropped or corrupted
// bytes, delays) are the model's business. Models must not block or sleep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/LineSettings.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;

class DeviceLink {
public:
    using Action = std::function<void()>;
    using ActionId = std::uint64_t;

    virtual ~DeviceLink() = default;

    // Sends bytes to the computer. They start delayMs from now, or when the
    // device's earlier sends are through, whichever is later; each byte then
    // takes its wire time at the line's speed (virtual time: exactly; pty:
    // paced approximately). Bytes arriving while the computer's port is
    // closed are lost.
    virtual void send(const std::uint8_t* data, std::size_t n, std::uint32_t delayMs = 0) = 0;
    void send(const Bytes& bytes, std::uint32_t delayMs = 0) { send(bytes.data(), bytes.size(), delayMs); }
    void sendByte(std::uint8_t byte, std::uint32_t delayMs = 0) { send(&byte, 1, delayMs); }

    // Runs action delayMs from now (on the simulation's thread, never
    // re-entering onReceive). Returns an id for cancel().
    virtual ActionId schedule(std::uint32_t delayMs, Action action) = 0;
    virtual bool cancel(ActionId id) = 0;

    // Milliseconds since an arbitrary origin: virtual time in-process, the
    // monotonic clock on a pty.
    virtual std::uint64_t now() const = 0;

    // The line as the computer set it. In-process: exactly what the driver
    // applied (optionals resolved against the port's defaults, DTR/RTS
    // current). On a pty: what tcgetattr shows: baud, stop bits, xon/xoff,
    // CTS flow; a non-standard rate such as 10416 or 11520 shows as 38400
    // (Wine sets B38400 plus a custom divisor that a pty ignores), a Linux
    // pty always reports 8 data bits and no parity, and the modem lines and
    // time-outs are unknown (empty / zero).
    virtual platform::LineSettings lineSettings() const = 0;
    // Whether the computer has the port open (a pty reports true).
    virtual bool hostOpen() const = 0;
};

class DeviceModel {
public:
    virtual ~DeviceModel() = default;

    // Bytes from the computer, in order. Chunking is arbitrary: in-process one
    // call per driver write (when its last byte has crossed the wire), on a
    // pty whatever read() returned. Parse incrementally.
    virtual void onReceive(const std::uint8_t* data, std::size_t n, DeviceLink& link) = 0;

    // Once, when the model is attached to its link (before any traffic).
    virtual void onAttach(DeviceLink& /*link*/) {}
    // The computer changed the line (open, SetCommState, DTR/RTS); pty: seen
    // changed by tcgetattr before bytes are passed on.
    virtual void onLineSettings(const platform::LineSettings& /*settings*/, DeviceLink& /*link*/) {}
    // The computer opened / closed its port (in-process only).
    virtual void onHostOpen(DeviceLink& /*link*/) {}
    virtual void onHostClose(DeviceLink& /*link*/) {}
};

}  // namespace sim
