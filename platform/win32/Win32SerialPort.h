// SerialPort on Win32: CreateFileW("\\\\.\\COMn") for exclusive synchronous
// reading and writing, SetupComm, GetCommState/SetCommState (DCB: empty
// optionals keep what GetCommState reported), SetCommTimeouts, PurgeComm,
// ClearCommError, ReadFile/WriteFile, EscapeCommFunction.
#pragma once

#include <string>

#include "platform/SerialPort.h"

namespace platform {

class Win32SerialPort : public SerialPort {
public:
    Win32SerialPort() = default;
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    static std::wstring deviceName(int portNumber);  // L"\\\\.\\COM3"

    bool open(int portNumber, const LineSettings& settings) override;
    bool isOpen() const override;
    void close() override;
    int portNumber() const override { return number_; }
    bool setLineSettings(const LineSettings& settings) override;
    LineSettings lineSettings() const override { return settings_; }
    bool purge(bool rx, bool tx) override;
    std::size_t inputQueued() override;
    std::size_t outputQueued() override;
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t write(const std::uint8_t* data, std::size_t n) override;
    bool setDtr(bool on) override;
    bool setRts(bool on) override;

    // GetLastError() of the last failing call (diagnostics).
    unsigned long lastError() const { return lastError_; }
    // The baud rate GetCommState reports now (0 when closed or on failure).
    std::uint32_t reportedBaud() const;

private:
    bool apply(const LineSettings& settings);
    bool fail();

    void* handle_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));  // INVALID_HANDLE_VALUE
    int number_ = 0;
    LineSettings settings_;
    unsigned long lastError_ = 0;
};

}  // namespace platform
