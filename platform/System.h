// One bundle of the seams, handed to a driver's device layer: the clock and
// the thread's message pump, and factories for ports, timers and settings.
// platform::Win32System (platform/win32) in the product, sim::VirtualSystem
// (sim/core) in native tests, platform::PosixSystem (platform/posix) in Linux
// programs that drive a pty simulator in real time.
#pragma once

#include <memory>
#include <string>

#include "common/LogFile.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/PeriodicTimer.h"
#include "platform/SerialPort.h"
#include "platform/SettingsStore.h"

namespace platform {

class System {
public:
    virtual ~System() = default;
    virtual Clock& clock() = 0;
    virtual MessagePump& pump() = 0;
    // A closed port; open() picks the COM number.
    virtual std::unique_ptr<SerialPort> createSerialPort() = 0;
    // A stopped timer of the calling thread.
    virtual std::unique_ptr<PeriodicTimer> createTimer() = 0;
    // A private settings file by name (1251). A bare name such as
    // "Rivona22.ini" lives in the Windows directory on Win32.
    virtual std::unique_ptr<SettingsStore> openSettings(const std::string& fileName) = 0;
    // The exchange log file of the driver `driver` ("rivona", "dislet",
    // "kassin") as its switch says, or null when the switch is off or the
    // file cannot be opened.
    virtual std::unique_ptr<common::LogFile> openExchangeLog(const std::string& /*driver*/) { return nullptr; }
};

}  // namespace platform
