// The whole platform in virtual time, for native tests of the driver layers:
// one VirtualClock shared by the message pump, the timers and the simulated
// COM ports, plus in-memory settings files.
//
//   sim::VirtualSystem sys;
//   MyDisplayModel display;
//   sim::SimulatedLine& com2 = sys.ports().attach(2, display);
//   Driver driver(sys);                       // takes platform::System&
//   driver.open(2);
//   EXPECT_EQ(com2.framesToDevice()[0], (sim::Bytes{0x04, 0x01, 0x43, 0x31, 0x58, 0x17}));
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/IniSettingsStore.h"
#include "platform/System.h"
#include "platform/virtual/VirtualClock.h"
#include "platform/virtual/VirtualMessagePump.h"
#include "sim/core/MemoryLogFile.h"
#include "sim/core/SimulatedSerialPort.h"

namespace sim {

class VirtualSystem : public platform::System {
public:
    explicit VirtualSystem(std::uint64_t startMs = 0) : clock_(startMs), pump_(clock_), ports_(clock_) {}

    platform::VirtualClock& clock() override { return clock_; }
    platform::VirtualMessagePump& pump() override { return pump_; }
    std::unique_ptr<platform::SerialPort> createSerialPort() override { return ports_.createPort(); }
    std::unique_ptr<platform::PeriodicTimer> createTimer() override { return pump_.createTimer(); }
    // Every store opened by the same name (without regard to case) shares
    // one in-memory file; settings(name) gives the test that file.
    std::unique_ptr<platform::SettingsStore> openSettings(const std::string& fileName) override;
    platform::IniSettingsStore& settings(const std::string& fileName);
    // Switches the driver's exchange log on, into memory; the test reads
    // and rigs it through the answer. Off for every driver until then.
    MemoryLog& exchangeLog(const std::string& driver);
    std::unique_ptr<common::LogFile> openExchangeLog(const std::string& driver) override;

    SimulatedPorts& ports() { return ports_; }

private:
    platform::VirtualClock clock_;
    platform::VirtualMessagePump pump_;
    SimulatedPorts ports_;
    std::map<std::string, std::shared_ptr<platform::IniSettingsStore>> files_;
    std::map<std::string, std::shared_ptr<MemoryLog>> logs_;
};

}  // namespace sim
