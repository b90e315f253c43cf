// The serial port seam. Driver layers open a port by number ("COMn") with
// LineSettings and talk through this interface only; Win32SerialPort
// (platform/win32) is the product's implementation, sim::SimulatedSerialPort
// (sim/core) the virtual-time test double, PosixSerialPort (platform/posix)
// a Linux tty in real time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/LineSettings.h"

namespace platform {

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens "COM<portNumber>" for exclusive reading and writing and applies
    // the settings (queues, DCB, time-outs), then purges both queues. An open
    // port is closed first. False when the port does not exist, cannot be
    // opened or refuses the settings; the port is then closed.
    virtual bool open(int portNumber, const LineSettings& settings) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // The number the port was opened with, 0 while closed.
    virtual int portNumber() const = 0;

    // True while the port is closed because its device went away: a read,
    // a write, a queue count or a purge failed with an error that means the
    // adapter (or the device behind it) is gone, not with a time-out, and
    // the port closed its handle then. Every later call answers as on a
    // closed port. open() and close() clear it; the driver opens the same
    // port again when it next needs it.
    virtual bool deviceGone() const = 0;

    // Applies new settings to the open port (a baud switch, new time-outs).
    virtual bool setLineSettings(const LineSettings& settings) = 0;
    // The settings last applied (as asked; empty optionals stay empty).
    virtual LineSettings lineSettings() const = 0;

    // Discards what waits in the input (rx) and/or output (tx) queue.
    virtual bool purge(bool rx, bool tx) = 0;
    // Bytes waiting in the input / output queue (ClearCommError's cbInQue /
    // cbOutQue; clears a pending line error). 0 while closed.
    virtual std::size_t inputQueued() = 0;
    virtual std::size_t outputQueued() = 0;

    // Reads up to n bytes, honouring the read time-outs; returns the count
    // read (short on time-out, 0 while closed or on error; a device gone
    // closes the port, see deviceGone()).
    virtual std::size_t read(std::uint8_t* buffer, std::size_t n) = 0;
    // Writes n bytes, honouring the write time-out; returns the count written
    // (0 while closed; short on time-out or error, a device gone closes the
    // port).
    virtual std::size_t write(const std::uint8_t* data, std::size_t n) = 0;

    // Waits until at least `count` bytes are in the input queue or timeoutMs
    // have passed, whichever comes first, blocked in the system (no busy
    // poll of inputQueued(): the thread takes no processor time meanwhile),
    // and returns inputQueued() then. Reads nothing: the bytes stay queued
    // for read() and are dropped by purge(rx) as any queued byte. Returns at
    // once with what is queued when that is enough or timeoutMs is 0, and 0
    // while closed. Dispatches no messages.
    virtual std::size_t waitForInput(std::size_t count, std::uint32_t timeoutMs) = 0;

    virtual bool setDtr(bool on) = 0;
    virtual bool setRts(bool on) = 0;

    // Conveniences.
    std::size_t writeBytes(const std::vector<std::uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
    std::vector<std::uint8_t> readBytes(std::size_t n) {
        std::vector<std::uint8_t> buf(n);
        buf.resize(read(buf.data(), n));
        return buf;
    }
};

}  // namespace platform
