// Attaches a sim::DeviceModel to a serial port in real time: the Windows
// simulator programs serve a COM port (one end of a virtual null-modem pair,
// or a real port and a cable) the way the Linux ones serve a pty.
//
//   SerialOptions options = takeSerialOptions(argc, argv);   // --com N ...
//   platform::Win32SerialPort port;
//   SerialDevice device(model, port, options);
//   device.followDeviceBaud([&] { return model.ownBaud(); });
//   if (!device.open()) ...;
//   while (!device.stopRequested()) device.step(20);
//
// Unlike a pty, a COM port does not show how the computer at the other end
// set its line: the model sees the port's own settings, 8N1 at the device's
// own speed (followDeviceBaud; a speed switch of the device is followed) or
// at --baud N, which then stays. Bytes the computer writes reach the model as
// the port delivers them; the model's sends leave after their delays, paced
// at the port's speed (--no-pace: at once). With --verbose the traffic goes
// to stderr; a line fault (--line-fault, LineFaultOptions.h) sits between
// the port and the model as on a pty. Messages on stderr start "serial: ".
//
// Portable C++ over platform::SerialPort; the programs give it the Win32 port.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/SerialPort.h"
#include "sim/core/LineFaults.h"
#include "sim/core/RealTimeLink.h"

namespace sim {

inline constexpr const char* kSerialOptionsUsage = "--com N [--baud N] [--no-pace] [--verbose]";

struct SerialOptions {
    int comPort = 0;                     // --com N (COMn), required
    std::optional<std::uint32_t> baud;   // --baud N: the port's speed, fixed
    bool pace = true;                    // --no-pace
    bool verbose = false;                // --verbose
    std::optional<LineFault> lineFault;  // sim/pty/LineFaultOptions.h
    std::string error;                   // not empty: the options were wrong
};

// Removes the options above from argv (argc shrinks). --pty-link is an error
// here: there is no pty to link.
SerialOptions takeSerialOptions(int& argc, char** argv);

class SerialDevice : public RealTimeLink {
public:
    SerialDevice(DeviceModel& model, platform::SerialPort& port, SerialOptions options);
    ~SerialDevice() override;

    // The device's own speed, asked every round; without --baud the port
    // follows it. Default: 9600.
    void followDeviceBaud(std::function<std::uint32_t()> baud) { deviceBaud_ = std::move(baud); }

    // Opens COMn with the device's line and attaches the model; false when the
    // port cannot be opened or refuses the settings.
    bool open();
    int comPort() const { return options_.comPort; }
    // "COM5" for messages and the first output line.
    std::string portName() const { return "COM" + std::to_string(options_.comPort); }

    // One round: waits up to maxWaitMs for input or due work (blocked in the
    // port, not polling), then handles it.
    void step(int maxWaitMs);
    void run();
    // Any thread (a console control handler too).
    void requestStop() { stop_ = true; }
    bool stopRequested() const { return stop_; }

private:
    std::uint32_t wantedBaud() const;
    platform::LineSettings settingsFor(std::uint32_t baud) const;
    void followBaud();
    long writeOut(const std::uint8_t* data, std::size_t n) override;

    platform::SerialPort& port_;
    SerialOptions options_;
    std::function<std::uint32_t()> deviceBaud_;
    std::atomic<bool> stop_{false};
};

}  // namespace sim
