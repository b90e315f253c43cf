// platform::SerialPort on a Linux tty, in practice the pty of a simulator
// program, so that a driver's device layer runs natively against it in real
// time (benchmarks, native end-to-end tests). Port numbers map to paths
// given by the owner; a number without a path does not exist.
//
// Reads honour the COMMTIMEOUTS model with poll(); waitForInput() sleeps in
// poll() (or until a paced byte becomes readable) as well. A pty has no line speed,
// so the port can keep the wire's time itself (WireTiming): a write can
// return only when its bytes would have crossed a wire of the settings'
// baud rate, as serial.sys does on a real port, and the peer's bytes can be
// made readable one character time apart.
//
// A tty whose other end went away (the simulator program ended: its pty
// master closed) reads end-of-file and fails writes and queue queries with
// EIO: the port then closes itself as gone (deviceGone()).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/SerialPort.h"

namespace platform {

struct WireTiming {
    enum class Write {
        Immediate,         // write() returns at once (as Wine's does on a pty)
        ReturnAfterWire,   // the bytes go to the tty at once; write() returns when they would have
                           // crossed (for a peer that paces what it receives itself)
        DeliverAfterWire,  // the bytes go to the tty, and write() returns, when they would have
                           // crossed (for a peer that takes each chunk as it comes)
    };
    Write write = Write::ReturnAfterWire;
    // A byte from the peer becomes readable one character time after the one
    // before it (for a peer that writes at the pty's own speed).
    bool paceInput = false;
};

class PosixSerialPort : public SerialPort {
public:
    using PathOf = std::function<std::string(int portNumber)>;
    explicit PosixSerialPort(PathOf pathOf, WireTiming timing = {})
        : pathOf_(std::move(pathOf)), timing_(timing) {}
    ~PosixSerialPort() override;

    bool open(int portNumber, const LineSettings& settings) override;
    bool isOpen() const override { return fd_ >= 0; }
    void close() override;
    int portNumber() const override { return number_; }
    bool deviceGone() const override { return gone_; }
    bool setLineSettings(const LineSettings& settings) override;
    LineSettings lineSettings() const override { return settings_; }
    bool purge(bool rx, bool tx) override;
    std::size_t inputQueued() override;
    std::size_t outputQueued() override;
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t write(const std::uint8_t* data, std::size_t n) override;
    std::size_t waitForInput(std::size_t count, std::uint32_t timeoutMs) override;
    bool setDtr(bool) override { return false; }  // a pty has no modem lines
    bool setRts(bool) override { return false; }

private:
    struct Arrived {
        std::uint8_t byte;
        std::uint64_t readableUs;
    };
    bool apply(const LineSettings& settings);
    bool wireTimed() const { return timing_.write != WireTiming::Write::Immediate && settings_.baud != 0; }
    void pull();  // moves what the tty has into input_, stamped with when it becomes readable
    // After a failed call (or a read of end-of-file): closes the port as
    // gone when errno says the other end is gone. Whether it did.
    bool goneAfter(bool endOfFile);
    std::size_t take(std::uint8_t* buffer, std::size_t n, std::uint64_t nowUs);
    std::size_t readable(std::uint64_t nowUs) const;
    std::size_t writeAll(const std::uint8_t* data, std::size_t n);
    // Sleeps in poll() until the tty has input or untilUs; a hung-up peer
    // is found gone.
    void waitReadable(std::uint64_t untilUs);

    PathOf pathOf_;
    WireTiming timing_;
    int fd_ = -1;
    int number_ = 0;
    bool gone_ = false;
    LineSettings settings_;
    std::deque<Arrived> input_;
    std::uint64_t lastReadableUs_ = 0;
    std::uint64_t txFreeUs_ = 0;  // when the wire is free of the bytes written so far
};

}  // namespace platform
