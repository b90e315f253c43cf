// A virtual machine whose serial ports come wrapped, so that a test can
// watch or change what the display layer sees of a port.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/System.h"
#include "platform/virtual/VirtualMessagePump.h"
#include "sim/core/VirtualSystem.h"

namespace dislet::testing {

// Passes every call to the port inside; subclasses override what they change.
class ForwardingPort : public platform::SerialPort {
public:
    // Takes ownership of the port. It must not be null, because every method calls through it
    // without a check.
    explicit ForwardingPort(std::unique_ptr<platform::SerialPort> inner) : inner_(std::move(inner)) {}

    bool open(int n, const platform::LineSettings& s) override { return inner_->open(n, s); }
    bool isOpen() const override { return inner_->isOpen(); }
    void close() override { inner_->close(); }
    int portNumber() const override { return inner_->portNumber(); }
    bool deviceGone() const override { return inner_->deviceGone(); }
    bool setLineSettings(const platform::LineSettings& s) override { return inner_->setLineSettings(s); }
    platform::LineSettings lineSettings() const override { return inner_->lineSettings(); }
    bool purge(bool rx, bool tx) override { return inner_->purge(rx, tx); }
    std::size_t inputQueued() override { return inner_->inputQueued(); }
    // The inner port does not know of the wrapper, so an override in a subclass changes what the
    // caller sees but not what the inner port does itself.
    std::size_t outputQueued() override { return inner_->outputQueued(); }
    std::size_t read(std::uint8_t* b, std::size_t n) override { return inner_->read(b, n); }
    std::size_t write(const std::uint8_t* d, std::size_t n) override { return inner_->write(d, n); }
    std::size_t waitForInput(std::size_t count, std::uint32_t ms) override { return inner_->waitForInput(count, ms); }
    bool setDtr(bool on) override { return inner_->setDtr(on); }
    bool setRts(bool on) override { return inner_->setRts(on); }

protected:
    // Protected so that an override can still reach the real port, for instance to pass on a
    // changed count.
    std::unique_ptr<platform::SerialPort> inner_;
};

// Clock, message pump and settings come straight from the virtual machine inside, so wrapped ports
// run on the same virtual time as the test.
class WrappingSystem : public platform::System {
public:
    using Wrap = std::function<std::unique_ptr<platform::SerialPort>(std::unique_ptr<platform::SerialPort>)>;

    explicit WrappingSystem(Wrap wrap) : wrap_(std::move(wrap)) {}

    platform::Clock& clock() override { return virtualSystem.clock(); }
    platform::MessagePump& pump() override { return virtualSystem.pump(); }
    std::unique_ptr<platform::SerialPort> createSerialPort() override {
        // The wrapper is applied anew to each port created and owns the port it is given.
        return wrap_(virtualSystem.createSerialPort());
    }
    std::unique_ptr<platform::PeriodicTimer> createTimer() override {
        auto timer = virtualSystem.pump().createTimer();
        // The cast is unchecked and relies on this pump making virtual timers. The pointer does
        // not own the timer: the caller does, so it dangles once the caller destroys the timer.
        lastTimer = static_cast<platform::VirtualPeriodicTimer*>(timer.get());
        return timer;
    }
    std::unique_ptr<platform::SettingsStore> openSettings(const std::string& name) override {
        return virtualSystem.openSettings(name);
    }

    // Public so that tests can attach displays and advance the clock directly.
    sim::VirtualSystem virtualSystem;
    platform::VirtualPeriodicTimer* lastTimer = nullptr;   // the timer made last

private:
    Wrap wrap_;
};

}  // namespace dislet::testing
