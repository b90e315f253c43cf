// A platform::SerialPort on a Linux pty (the simulator's) that keeps the
// wire's time at the line speed: a write returns, and its bytes reach the
// device, when they would have crossed the wire; a byte from the device
// becomes readable one character time after the previous one. Reads honour
// the COMMTIMEOUTS model. Counts the bytes each way and the link headers.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/SerialPort.h"

namespace bench {

struct WireStats {
    std::uint64_t bytesOut = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t headers = 0;   // 8-byte writes with a valid link-header check byte
    std::uint64_t writes = 0;
};

class WireTimedPtyPort : public platform::SerialPort {
public:
    WireTimedPtyPort(std::string path, WireStats& stats) : path_(std::move(path)), stats_(stats) {}
    ~WireTimedPtyPort() override { close(); }

    bool open(int portNumber, const platform::LineSettings& settings) override;
    bool isOpen() const override { return fd_ >= 0; }
    void close() override;
    int portNumber() const override { return number_; }
    bool setLineSettings(const platform::LineSettings& settings) override;
    platform::LineSettings lineSettings() const override { return settings_; }
    bool purge(bool rx, bool tx) override;
    std::size_t inputQueued() override;
    std::size_t outputQueued() override { return 0; }
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t write(const std::uint8_t* data, std::size_t n) override;
    bool setDtr(bool) override { return false; }
    bool setRts(bool) override { return false; }

private:
    struct Arrived {
        std::uint8_t byte;
        std::uint64_t readableUs;
    };
    bool apply(const platform::LineSettings& settings);
    void pull();                          // takes what the pty has, stamps it
    std::size_t readable(std::uint64_t nowUs) const;
    double byteUs() const { return settings_.byteTimeUs(); }

    std::string path_;
    WireStats& stats_;
    int fd_ = -1;
    int number_ = 0;
    platform::LineSettings settings_;
    std::deque<Arrived> input_;
    std::uint64_t lastReadableUs_ = 0;
    std::uint64_t txFreeUs_ = 0;
};

std::uint64_t monotonicUs();
void sleepUntilUs(std::uint64_t us);

}  // namespace bench
