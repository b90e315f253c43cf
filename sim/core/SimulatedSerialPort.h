// The virtual-time SerialPort of native tests, and the machine's set of
// simulated COM ports it opens.
//
//   platform::VirtualClock clock;
//   sim::SimulatedPorts ports(clock);
//   MyRegisterModel model;
//   sim::SimulatedLine& line = ports.attach(3, model);   // COM3 -> model
//   auto port = ports.createPort();                      // a platform::SerialPort
//   port->open(3, settings);
//
// Time passes only inside calls that wait, so everything is deterministic:
//  - read() waits in virtual time for bytes or for its COMMTIMEOUTS time-out
//    (an all-zero "wait for ever" read that nothing can satisfy returns short
//    after 60 s of virtual time instead of hanging);
//  - inputQueued()/outputQueued() cost the line's poll quantum (100 us) when
//    the count has not changed since the previous poll, and so does an
//    immediate read (MAXDWORD interval, no totals) that finds nothing; a busy
//    loop that polls against Clock::now() thus ends; the quantum stops early
//    at an arrival. (A loop that only reads Clock::now() never ends: wait
//    through sleep(), a port call or the pump.)
//  - write() returns at once unless the line says otherwise (stall: it takes
//    the write time-out and writes nothing);
//  - waitForInput() jumps to the arrival that fills the queue to the count
//    asked, or to its time-out (a time-out of 0 is one inputQueued() poll);
//  - a line unplugged (SimulatedLine::unplug) is found by the next call on
//    the port, or at once by a call waiting then: the port closes itself and
//    deviceGone() is true until the next open() or close().
#pragma once

#include <map>
#include <memory>

#include "platform/SerialPort.h"
#include "platform/virtual/VirtualClock.h"
#include "sim/core/SimulatedLine.h"

namespace sim {

class SimulatedPorts;

class SimulatedSerialPort : public platform::SerialPort {
public:
    static constexpr std::uint64_t kForeverCapUs = 60ull * 1000 * 1000;

    explicit SimulatedSerialPort(SimulatedPorts& ports);
    ~SimulatedSerialPort() override;

    bool open(int portNumber, const platform::LineSettings& settings) override;
    bool isOpen() const override { return line_ != nullptr; }
    void close() override;
    int portNumber() const override;
    bool deviceGone() const override { return gone_; }
    bool setLineSettings(const platform::LineSettings& settings) override;
    platform::LineSettings lineSettings() const override { return settings_; }
    bool purge(bool rx, bool tx) override;
    std::size_t inputQueued() override;
    std::size_t outputQueued() override;
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t write(const std::uint8_t* data, std::size_t n) override;
    std::size_t waitForInput(std::size_t count, std::uint32_t timeoutMs) override;
    bool setDtr(bool on) override;
    bool setRts(bool on) override;

    SimulatedLine* line() const { return line_; }

private:
    friend class SimulatedLine;
    static bool valid(const platform::LineSettings& s);
    std::size_t take(std::uint8_t* buffer, std::size_t n);
    // Advances until the input queue holds more than `have` bytes or deadlineUs.
    bool waitForArrival(std::size_t have, std::uint64_t deadlineUs);
    void lineGone() { line_ = nullptr; }
    // False (and the port closed as gone) when the line's cable is unplugged.
    bool stillPlugged();
    // An unplugged line whose port answers this call as if nothing were wrong
    // (SimulatedLine::GoneSeenBy::WritesAndQueries: purges and reads).
    bool unpluggedUnseen() const {
        return line_ && line_->unplugged() && line_->goneSeenBy() == SimulatedLine::GoneSeenBy::WritesAndQueries;
    }

    SimulatedPorts& ports_;
    platform::VirtualClock& clock_;
    SimulatedLine* line_ = nullptr;
    bool gone_ = false;
    platform::LineSettings settings_;
    std::size_t lastPolledIn_ = static_cast<std::size_t>(-1);
    std::size_t lastPolledOut_ = static_cast<std::size_t>(-1);
};

// The COM ports of the simulated machine. A port exists once added; opening
// a number that was never added fails ("no such port"), as does opening an
// unavailable or unplugged line or one that another SimulatedSerialPort
// holds open. The set must outlive its ports.
class SimulatedPorts {
public:
    explicit SimulatedPorts(platform::VirtualClock& clock) : clock_(clock) {}

    SimulatedLine& add(int number);                           // present, nothing attached
    SimulatedLine& attach(int number, DeviceModel& model);   // add (if needed) + attach
    SimulatedLine* find(int number);
    SimulatedLine& line(int number);                          // must exist (throws std::out_of_range)
    void remove(int number);                                  // the port disappears

    std::unique_ptr<SimulatedSerialPort> createPort() { return std::make_unique<SimulatedSerialPort>(*this); }
    platform::VirtualClock& clock() { return clock_; }

private:
    platform::VirtualClock& clock_;
    std::map<int, std::unique_ptr<SimulatedLine>> lines_;
};

}  // namespace sim
