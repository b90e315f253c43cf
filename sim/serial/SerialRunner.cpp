/*
 * Serves a DeviceModel on a COM port through platform::SerialPort. takeSerialOptions strips the
 * runner's options from argv, and open() applies the line settings and attaches the model. Each
 * step() first brings the port to the wanted speed, then waits for input, passes it on and lets
 * service() handle due work. The stop flag is looked at between rounds, so a stop takes effect
 * once the current step has ended.
 */
#include "sim/serial/SerialRunner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace sim {
namespace {

// Accepts 1 to max in decimal with nothing after it: with max 255, "0", "300" and "5x" are all
// refused. A number too large for strtoul comes back as ULONG_MAX, which is above the limits used
// here.
bool parseCount(const char* text, unsigned long max, unsigned long& out) {
    if (!*text) return false;
    char* end = nullptr;
    out = std::strtoul(text, &end, 10);
    return *end == '\0' && out > 0 && out <= max;
}

}  // namespace

SerialOptions takeSerialOptions(int& argc, char** argv) {
    SerialOptions o;
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if (i == 0) {
            kept.push_back(argv[i]);
        } else if (!std::strcmp(a, "--no-pace")) {
            o.pace = false;
        } else if (!std::strcmp(a, "--verbose")) {
            o.verbose = true;
        } else if (!std::strcmp(a, "--pty-link")) {
            o.error = "--pty-link: there is no pty here; serve a COM port with --com N";
            // Skips the path as well, so that it does not stay in argv as a stray word.
            if (i + 1 < argc) ++i;
        } else if (!std::strcmp(a, "--com") || !std::strcmp(a, "--baud")) {
            unsigned long n = 0;
            if (i + 1 >= argc) {
                o.error = std::string(a) + " needs a value";
            } else if (!std::strcmp(a, "--com")) {
                // The index moves on inside the call, so argv[i] in the error message is the value
                // just refused.
                if (parseCount(argv[++i], 255, n)) o.comPort = static_cast<int>(n);
                else o.error = std::string("bad port number for --com: ") + argv[i] + " (1 to 255)";
            } else {
                if (parseCount(argv[++i], 4000000, n)) o.baud = static_cast<std::uint32_t>(n);
                else o.error = std::string("bad speed for --baud: ") + argv[i];
            }
        } else {
            kept.push_back(argv[i]);
        }
    }
    for (std::size_t k = 0; k < kept.size(); ++k) argv[k] = kept[k];
    argc = static_cast<int>(kept.size());
    // There is always room for the terminator, as kept holds at most the original argc entries.
    argv[argc] = nullptr;
    // 0 means no port was given, since parseCount never accepts it. An earlier error is kept
    // because it is the more exact one.
    if (o.error.empty() && o.comPort == 0) o.error = "--com N is required (the COM port to serve)";
    return o;
}

SerialDevice::SerialDevice(DeviceModel& model, platform::SerialPort& port, SerialOptions options)
    : RealTimeLink(model, "serial", options.pace, options.verbose, options.lineFault),
      port_(port),
      options_(std::move(options)) {}

// Closes a port it does not own, so the port object must outlive the device.
SerialDevice::~SerialDevice() { port_.close(); }

// --baud wins over the device's own speed. A missing callback, or one that returns 0, gives 9600.
std::uint32_t SerialDevice::wantedBaud() const {
    if (options_.baud) return *options_.baud;
    const std::uint32_t own = deviceBaud_ ? deviceBaud_() : 0;
    return own ? own : 9600;
}

platform::LineSettings SerialDevice::settingsFor(std::uint32_t baud) const {
    platform::LineSettings s;
    s.baud = baud;
    s.dtr = true;
    s.rts = true;
    s.ctsFlow = false;
    s.xonXoff = false;
    s.inQueue = s.outQueue = 4096;
    // Reads return at once with what is there (the waits are waitForInput's);
    // a write that the other end does not take gives up after 200 ms and the
    // rest goes on the next round.
    s.timeouts.readInterval = platform::CommTimeouts::kMaxDword;
    s.timeouts.writeTotalConstant = 200;
    return s;
}

bool SerialDevice::open() {
    const platform::LineSettings s = settingsFor(wantedBaud());
    if (!port_.open(options_.comPort, s)) return false;
    // Recorded before the model is attached, so lineSettings() below already gives it the port's
    // line.
    setLineSettingsSeen(s, false);
    model_.onAttach(*this);
    model_.onLineSettings(lineSettings(), *this);
    return true;
}

void SerialDevice::followBaud() {
    const std::uint32_t baud = wantedBaud();
    if (baud == lineSettings().baud) return;
    const platform::LineSettings s = settingsFor(baud);
    // A refused speed is not recorded, so the next round tries it again.
    if (!port_.setLineSettings(s)) {
        std::fprintf(stderr, "serial: %s refuses %u baud\n", portName().c_str(), baud);
        return;
    }
    setLineSettingsSeen(s, true);
}

long SerialDevice::writeOut(const std::uint8_t* data, std::size_t n) {
    const std::size_t put = port_.write(data, n);
    return put ? static_cast<long>(put) : -1;   // nothing taken: tried again on the next round
}

void SerialDevice::step(int maxWaitMs) {
    if (!port_.isOpen()) {
        // Sleeps the full wait, so a caller looping on step() does not spin while the port is
        // closed.
        std::this_thread::sleep_for(std::chrono::milliseconds(maxWaitMs));
        return;
    }
    followBaud();
    // With output pending the wait is 0, so service() can go on writing at once; otherwise
    // waitLimitMs sets the limit.
    const int limit = writePending() ? 0 : waitLimitMs(maxWaitMs);
    const std::size_t queued = port_.waitForInput(1, static_cast<std::uint32_t>(limit));
    if (queued) {
        std::uint8_t buf[4096];
        // Input beyond the buffer stays for the next round: of 5000 queued bytes, 4096 are read
        // now.
        const std::size_t n = port_.read(buf, queued < sizeof buf ? queued : sizeof buf);
        if (n) received(buf, n);
    }
    service();
}

void SerialDevice::run() {
    while (!stop_) step(50);
}

}  // namespace sim
