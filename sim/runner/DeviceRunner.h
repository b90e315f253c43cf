// What a simulator program (sim/*/main.cpp) runs its model on: a pty on
// Linux (sim/pty/PtyRunner.h), a COM port on Windows (sim/serial/
// SerialRunner.h). Both take the same device options and print the same
// lines; only the runner's own options and the first line differ:
//   Linux:   [--pty-link PATH] [--no-pace] [--verbose]   first line "PTY /dev/pts/N"
//   Windows: --com N [--baud N] [--no-pace] [--verbose]  first line "PORT COMn"
//
//   sim::DeviceRunner runner(argc, argv);        // before the device's own options
//   ... parse the device options, build the model ...
//   if (!runner.open(model)) return 1;           // tells why on stderr
//   runner.stopOnSignals();
//   printLine(runner.firstLine());
//   while (!runner.stopRequested()) { runner.step(20); runner.pollInput(onLine); }
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sim/core/DeviceModel.h"
#include "sim/core/LineFaults.h"

#ifdef _WIN32
#include "platform/win32/Win32SerialPort.h"
#include "sim/serial/SerialRunner.h"
#include "sim/serial/Win32Console.h"
#else
#include "sim/pty/PtyRunner.h"
#include "sim/pty/StdinLines.h"
#endif

namespace sim {

class DeviceRunner {
public:
#ifdef _WIN32
    static constexpr const char* kUsage = kSerialOptionsUsage;
    // Takes --com, --baud, --no-pace and --verbose out of argv.
    DeviceRunner(int& argc, char** argv) : options_(takeSerialOptions(argc, argv)) { useUtf8Console(); }
    const std::string& error() const { return options_.error; }
#else
    static constexpr const char* kUsage = kPtyOptionsUsage;
    // Leaves its options in argv: the device parsers skip them.
    DeviceRunner(int& argc, char** argv) : options_(parsePtyOptions(argc, argv)) {}
    const std::string& error() const { static const std::string none; return none; }
#endif

    // Before open().
    void setLineFault(std::optional<LineFault> fault) { options_.lineFault = fault; }
    void setPace(bool on) { options_.pace = on; }
    // The device's own speed. A pty shows the computer's line and needs none;
    // a COM port follows it.
    void followDeviceBaud(std::function<std::uint32_t()> baud) { deviceBaud_ = std::move(baud); }

    // Attaches the model; false (told on stderr) when the pty or port cannot be opened.
    bool open(DeviceModel& model) {
#ifdef _WIN32
        device_ = std::make_unique<SerialDevice>(model, port_, options_);
        if (deviceBaud_) device_->followDeviceBaud(deviceBaud_);
        if (device_->open()) return true;
        std::fprintf(stderr, "serial: cannot open %s (Windows error %lu)\n", device_->portName().c_str(),
                     port_.lastError());
        return false;
#else
        device_ = std::make_unique<PtyDevice>(model, options_);
        if (device_->open()) return true;
        std::fprintf(stderr, "pty: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return false;
#endif
    }

    std::string firstLine() const {
#ifdef _WIN32
        return "PORT " + device_->portName();
#else
        return "PTY " + device_->slavePath();
#endif
    }

    // SIGTERM/SIGINT (Linux), Ctrl+C, Ctrl+Break, closing the console (Windows) end the loop.
    void stopOnSignals() {
#ifdef _WIN32
        SerialDevice* device = device_.get();
        stopOnConsoleControl([device] { device->requestStop(); });
#else
        device_->installSignalHandlers();
#endif
    }

    void step(int maxWaitMs) { device_->step(maxWaitMs); }
    void requestStop() { device_->requestStop(); }
    bool stopRequested() const { return device_->stopRequested(); }

    // The complete lines typed on standard input since the last call.
    template <typename OnLine>
    void pollInput(OnLine onLine) {
        input_.poll(onLine);
    }

private:
    std::function<std::uint32_t()> deviceBaud_;
#ifdef _WIN32
    SerialOptions options_;
    platform::Win32SerialPort port_;
    std::unique_ptr<SerialDevice> device_;
    ConsoleLines input_;
#else
    PtyOptions options_;
    std::unique_ptr<PtyDevice> device_;
    StdinLines input_;
#endif
};

}  // namespace sim
