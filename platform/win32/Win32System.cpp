/*
 * Creates the Win32 versions of serial ports, timers, settings stores and exchange logs behind the
 * platform interfaces. Each call hands over a unique_ptr, so the caller owns the result and the
 * system object keeps no reference to it.
 */
#include "platform/win32/Win32System.h"

#include "platform/win32/Win32LogFile.h"
#include "platform/win32/Win32PeriodicTimer.h"
#include "platform/win32/Win32SerialPort.h"
#include "platform/win32/Win32SettingsStore.h"

namespace platform {

std::unique_ptr<SerialPort> Win32System::createSerialPort() { return std::make_unique<Win32SerialPort>(); }

std::unique_ptr<PeriodicTimer> Win32System::createTimer() { return std::make_unique<Win32PeriodicTimer>(); }

std::unique_ptr<SettingsStore> Win32System::openSettings(const std::string& fileName) {
    return std::make_unique<Win32SettingsStore>(fileName);
}

}  // namespace platform

namespace platform {

std::unique_ptr<common::LogFile> Win32System::openExchangeLog(const std::string& driver) {
    return openWin32ExchangeLog(driver);
}

}  // namespace platform
