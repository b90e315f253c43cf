// The display's serial port object: a COM port number it is pointed at, the
// fixed line, synchronous writes and one-byte reads, and a 50 ms message-
// driven poll that hands every block of unsolicited input to a handler.
// The poll runs only while the port is open and takes nothing while a
// synchronous read is in progress.
//
// A port whose device went away (SerialPort::deviceGone: the adapter was
// pulled) is lost: its handle is closed, the poll stops, the loss handler is
// told, and reopenIfLost() opens the same COM port again. open() and close()
// end a loss.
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
    using LossHandler = std::function<void(int comNumber)>;

    DisplayPort(platform::System& system, BlockHandler onBlock, LossHandler onLoss = nullptr);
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
    // The device went away while the port was open, and the port has not
    // been opened or closed since.
    bool lost() const { return lostNumber_ != 0; }
    int lostNumber() const { return lostNumber_; }
    // Opens the lost port again (same COM port, line and poll); true when it
    // did. Nothing happens when the port is not lost.
    bool reopenIfLost();

    // Discards what waits in both directions. Nothing happens while closed.
    void discardPending();
    // Bytes waiting in the input queue, 0 while closed (for the exchange log).
    std::size_t pendingInput();
    // Writes the bytes and returns when they have left (or the write time-out
    // passed); true when the port took them all. Nothing is written while
    // closed (false).
    bool send(const std::vector<uint8_t>& bytes);
    // One byte, waiting up to the read time-out; nothing at once while closed.
    std::optional<uint8_t> readByte();

private:
    void pollInput();
    void waitUntilSent(uint64_t startMs, std::size_t count);
    // After a port call: a device gone makes the port lost. Whether it did.
    bool checkGone();

    platform::Clock& clock_;
    std::unique_ptr<platform::SerialPort> port_;
    std::unique_ptr<platform::PeriodicTimer> pollTimer_;
    BlockHandler onBlock_;
    LossHandler onLoss_;
    int comNumber_ = 1;
    int openNumber_ = 0;   // the COM port the handle was opened on
    int lostNumber_ = 0;   // the COM port whose device went away (0: none)
    bool readInProgress_ = false;
};

}  // namespace dislet
