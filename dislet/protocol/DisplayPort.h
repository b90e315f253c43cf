// The display's serial port object: a COM port number it is pointed at, the
// fixed line, synchronous writes and one-byte reads, and a 50 ms message-
// driven poll that hands every block of unsolicited input to a handler.
// The poll runs only while the port is open and takes nothing while a
// synchronous read is in progress.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/System.h"

namespace dislet {

class DisplayPort {
public:
    using BlockHandler = std::function<void(const std::vector<uint8_t>&)>;

    DisplayPort(platform::System& system, BlockHandler onBlock);
    ~DisplayPort();
    DisplayPort(const DisplayPort&) = delete;
    DisplayPort& operator=(const DisplayPort&) = delete;

    // The COM number for the next open; ignored while the port is open.
    void pointAt(int comNumber);
    int pointedAt() const { return comNumber_; }

    // Opens COMn with the display's line and starts the poll; true at once
    // when already open. On failure the port stays closed.
    bool open();
    // Stops the poll and closes the port (also when it is not open).
    void close();
    bool isOpen() const;

    // Discards what waits in both directions. Nothing happens while closed.
    void discardPending();
    // Bytes waiting in the input queue, 0 while closed (for the exchange log).
    std::size_t pendingInput();
    // Writes the bytes and returns when they have left (or the write time-out
    // passed); the result is not looked at. Nothing is written while closed.
    void send(const std::vector<uint8_t>& bytes);
    // One byte, waiting up to the read time-out; nothing at once while closed.
    std::optional<uint8_t> readByte();

private:
    void pollInput();
    void waitUntilSent(uint64_t startMs, std::size_t count);

    platform::Clock& clock_;
    std::unique_ptr<platform::SerialPort> port_;
    std::unique_ptr<platform::PeriodicTimer> pollTimer_;
    BlockHandler onBlock_;
    int comNumber_ = 1;
    bool readInProgress_ = false;
};

}  // namespace dislet
