// Helpers of the Win32 platform tests (run under Wine).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/LineSettings.h"
#include "platform/SerialPort.h"

namespace wtest {

// COM port number of zv-echo-device, from ZV_ECHO_PORT; 0 when not set.
inline int echoPort() {
    const char* v = std::getenv("ZV_ECHO_PORT");
    return v ? std::atoi(v) : 0;
}

inline platform::LineSettings echoSettings(std::uint32_t baud = 9600) {
    platform::LineSettings s;
    s.baud = baud;
    s.dtr = true;
    s.rts = true;
    s.ctsFlow = false;
    s.xonXoff = false;
    s.inQueue = 2048;
    s.outQueue = 2048;
    s.timeouts.readTotalConstant = 1000;
    s.timeouts.writeTotalMultiplier = 10;
    s.timeouts.writeTotalConstant = 500;
    return s;
}

// Polls inputQueued() until it reaches n or ms pass; the last count.
inline std::size_t waitQueued(platform::SerialPort& port, std::size_t n, std::uint32_t ms) {
    const ULONGLONG start = GetTickCount64();
    std::size_t q = 0;
    while ((q = port.inputQueued()) < n && GetTickCount64() - start < ms) Sleep(5);
    return q;
}

}  // namespace wtest

#define REQUIRE_ECHO_PORT()                                                          \
    do {                                                                             \
        if (!wtest::echoPort()) GTEST_SKIP() << "ZV_ECHO_PORT (zv-echo-device's COM number) is not set"; \
    } while (0)
