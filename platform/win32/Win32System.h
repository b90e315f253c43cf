// The product's platform::System: Win32 clock, the thread's message pump,
// Win32 serial ports, SetTimer timers and private profile files.
#pragma once

#include "platform/System.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32MessagePump.h"

namespace platform {

class Win32System : public System {
public:
    Win32Clock& clock() override { return clock_; }
    Win32MessagePump& pump() override { return pump_; }
    std::unique_ptr<SerialPort> createSerialPort() override;
    std::unique_ptr<PeriodicTimer> createTimer() override;
    std::unique_ptr<SettingsStore> openSettings(const std::string& fileName) override;
    std::unique_ptr<common::LogFile> openExchangeLog(const std::string& driver) override;

private:
    Win32Clock clock_;
    Win32MessagePump pump_;
};

}  // namespace platform
