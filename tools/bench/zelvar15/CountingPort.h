// A platform::SerialPort that passes everything to another one and counts
// the bytes each way, the writes and among them the link headers of the
// register "ЗЕЛВАР-15" (8 bytes whose last is the inverted sum of the rest).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/SerialPort.h"

namespace bench {

struct WireStats {
    std::uint64_t bytesOut = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t headers = 0;
    std::uint64_t writes = 0;
};

class CountingPort : public platform::SerialPort {
public:
    CountingPort(std::unique_ptr<platform::SerialPort> port, WireStats& stats)
        : port_(std::move(port)), stats_(stats) {}

    bool open(int portNumber, const platform::LineSettings& settings) override {
        return port_->open(portNumber, settings);
    }
    bool isOpen() const override { return port_->isOpen(); }
    void close() override { port_->close(); }
    int portNumber() const override { return port_->portNumber(); }
    bool deviceGone() const override { return port_->deviceGone(); }
    bool setLineSettings(const platform::LineSettings& settings) override { return port_->setLineSettings(settings); }
    platform::LineSettings lineSettings() const override { return port_->lineSettings(); }
    bool purge(bool rx, bool tx) override { return port_->purge(rx, tx); }
    std::size_t inputQueued() override { return port_->inputQueued(); }
    std::size_t outputQueued() override { return port_->outputQueued(); }
    std::size_t waitForInput(std::size_t count, std::uint32_t ms) override { return port_->waitForInput(count, ms); }
    bool setDtr(bool on) override { return port_->setDtr(on); }
    bool setRts(bool on) override { return port_->setRts(on); }

    std::size_t read(std::uint8_t* buffer, std::size_t n) override {
        const std::size_t got = port_->read(buffer, n);
        stats_.bytesIn += got;
        return got;
    }
    std::size_t write(const std::uint8_t* data, std::size_t n) override {
        const std::size_t put = port_->write(data, n);
        stats_.bytesOut += put;
        ++stats_.writes;
        if (n == 8) {
            unsigned sum = 0;
            for (int i = 0; i < 7; ++i) sum += data[i];
            if (static_cast<std::uint8_t>(~sum) == data[7]) ++stats_.headers;
        }
        return put;
    }

private:
    std::unique_ptr<platform::SerialPort> port_;
    WireStats& stats_;
};

}  // namespace bench
