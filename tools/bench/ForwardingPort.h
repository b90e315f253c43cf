// A platform::SerialPort that passes every call on to the port it owns. The
// benchmarks' counting and recording ports derive from it and override only
// the calls they watch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/SerialPort.h"

namespace bench {

// Hands each call to port_ with its arguments and result unchanged, and keeps no state besides
// that pointer. A derived port overrides a call, does its own work and calls the ForwardingPort
// version to reach the real port. The wrapped port lives exactly as long as the wrapper, which
// destroys it.
class ForwardingPort : public platform::SerialPort {
public:
    // The port must not be null: nothing checks it, and the calls below dereference it.
    explicit ForwardingPort(std::unique_ptr<platform::SerialPort> port) : port_(std::move(port)) {}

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
    std::size_t read(std::uint8_t* buffer, std::size_t n) override { return port_->read(buffer, n); }
    std::size_t write(const std::uint8_t* data, std::size_t n) override { return port_->write(data, n); }

    // Goes round a derived class's overrides, so calls made on the result are not counted or
    // recorded. The reference is valid only while this object lives.
    platform::SerialPort& inner() { return *port_; }

private:
    std::unique_ptr<platform::SerialPort> port_;
};

}  // namespace bench
