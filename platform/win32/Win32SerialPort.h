// SerialPort on Win32: CreateFileW("\\\\.\\COMn") for exclusive synchronous
// reading and writing, SetupComm, GetCommState/SetCommState (DCB: empty
// optionals keep what GetCommState reported), SetCommTimeouts, PurgeComm,
// ClearCommError, ReadFile/WriteFile, EscapeCommFunction.
//
// waitForInput() blocks in a ReadFile for the bytes still missing, with the
// time limit as its only time-out, then restores the port's time-outs. The
// bytes that read took are kept ahead of the driver's queue: inputQueued()
// counts them, read() returns them first and purge(rx) drops them.
//
// A read, write, queue count or purge that fails with an error meaning the
// device is gone (Win32SerialErrors.h) closes the handle: deviceGone() until
// the next open() or close().
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/SerialPort.h"
#include "platform/win32/UniqueHandle.h"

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
    bool deviceGone() const override { return gone_; }
    bool setLineSettings(const LineSettings& settings) override;
    LineSettings lineSettings() const override { return settings_; }
    bool purge(bool rx, bool tx) override;
    std::size_t inputQueued() override;
    std::size_t outputQueued() override;
    std::size_t read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t write(const std::uint8_t* data, std::size_t n) override;
    std::size_t waitForInput(std::size_t count, std::uint32_t timeoutMs) override;
    bool setDtr(bool on) override;
    bool setRts(bool on) override;

    // GetLastError() of the last failing call (diagnostics).
    unsigned long lastError() const { return lastError_; }
    // The baud rate GetCommState reports now (0 when closed or on failure).
    std::uint32_t reportedBaud() const;

private:
    bool apply(const LineSettings& settings);
    bool applyTimeouts(const CommTimeouts& timeouts);
    bool fail();
    // A failed call on the open port: fail(), and the handle closed when
    // the error means the device is gone. False.
    bool failIo();
    // The same for the error fail() kept last.
    bool closeIfGone();
    std::size_t driverQueued();

    UniqueFile handle_;
    int number_ = 0;
    bool gone_ = false;
    LineSettings settings_;
    unsigned long lastError_ = 0;
    std::deque<std::uint8_t> ahead_;   // taken from the driver by waitForInput(), not yet read
};

}  // namespace platform
