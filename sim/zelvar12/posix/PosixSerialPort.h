// A platform::SerialPort on a Linux tty (here: the pty of zv-zelvar12-sim),
// so that the real device layer runs natively against the pty simulator in
// real time (the benchmark and a native end-to-end test). Port numbers map
// to paths given by the owner.
//
// COMMTIMEOUTS are honoured for read (total and interval) with poll(). A pty
// has no line speed: with `writeWaitsForWire` write() returns when the bytes
// would have crossed a wire of the baud rate in the settings (8N1), as
// serial.sys does on a real port, so the computer's transmission time is
// part of every exchange.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/SerialPort.h"

namespace sim {

class PosixSerialPort : public platform::SerialPort {
public:
    using PathOf = std::function<std::string(int portNumber)>;
    explicit PosixSerialPort(PathOf pathOf, bool writeWaitsForWire = true)
        : pathOf_(std::move(pathOf)), writeWaitsForWire_(writeWaitsForWire) {}
    ~PosixSerialPort() override;

    bool open(int portNumber, const platform::LineSettings& settings) override;
    bool isOpen() const override { return fd_ >= 0; }
    void close() override;
    int portNumber() const override { return number_; }
    bool setLineSettings(const platform::LineSettings& settings) override;
    platform::LineSettings lineSettings() const override { return settings_; }
    bool purge(bool rx, bool tx) override;
    std::size_t inputQueued() override;
    std::size_t outputQueued() override;
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t write(const std::uint8_t* data, std::size_t n) override;
    bool setDtr(bool) override { return false; }
    bool setRts(bool) override { return false; }

private:
    PathOf pathOf_;
    bool writeWaitsForWire_;
    int fd_ = -1;
    int number_ = 0;
    platform::LineSettings settings_;
    std::uint64_t txFreeUs_ = 0;
};

// Microseconds of the monotonic clock.
std::uint64_t monotonicUs();

}  // namespace sim
