// Attaches a sim::DeviceModel to a pseudo-terminal in real time (Linux).
//
// A device program builds its model and hands over:
//   int main(int argc, char** argv) {
//       MyModel model(/* its own options from argv */);
//       return sim::runDeviceOnPty(model, argc, argv);
//   }
// runDeviceOnPty opens a pty (posix_openpt, raw mode), prints exactly one
// first line "PTY /dev/pts/N" to stdout and flushes it (the Wine fixture maps
// a COM port to that path), then loops: bytes read from the master go to the
// model (after the line settings were refreshed with tcgetattr), the model's
// sends are written after their delays (paced at the line's speed), its
// scheduled actions run on time. SIGTERM/SIGINT end it cleanly (exit 0).
// Its options (others are left to the program): --pty-link PATH (a symlink to
// the slave, removed at exit), --no-pace, --verbose (traffic on stderr).
// PtyOptions::lineFault puts one line fault (LineFaults.h) between the pty
// and the model: bytes from the computer as read() returns them, bytes of
// the model as they are written; what the fault does is told on stderr.
//
// The runner keeps a descriptor of the slave open itself, so the master never
// sees a hang-up while the Windows side closes and reopens the port. Wine
// applies the DCB with tcsetattr on the slave; the master reads the same
// termios. A non-standard rate (10416, 11520) shows as 38400; a Linux pty
// forces 8 data bits and no parity, so those always read 8N.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/core/DeviceModel.h"
#include "sim/core/LineFaults.h"
#include "sim/core/RealTimeLink.h"

namespace sim {

inline constexpr const char* kPtyOptionsUsage = "[--pty-link PATH] [--no-pace] [--verbose]";

struct PtyOptions {
    std::string linkPath;   // --pty-link PATH
    bool pace = true;       // --no-pace turns wire pacing of the model's sends off
    bool verbose = false;   // --verbose
    std::optional<LineFault> lineFault;   // sim/pty/LineFaultOptions.h
};

PtyOptions parsePtyOptions(int argc, char** argv);

// Opens the pty, prints the PTY line, runs until SIGTERM/SIGINT. Exit code.
int runDeviceOnPty(DeviceModel& model, int argc, char** argv);
int runDeviceOnPty(DeviceModel& model, const PtyOptions& options);

// The loop itself, usable in-process (a test can run it on a thread and open
// slavePath() as the "computer").
class PtyDevice : public RealTimeLink {
public:
    explicit PtyDevice(DeviceModel& model, PtyOptions options = {});
    ~PtyDevice() override;

    bool open();                                  // false (with errno) on failure
    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Runs until requestStop() (any thread) or, after installSignalHandlers(),
    // SIGTERM/SIGINT.
    void run();
    // One round: waits up to maxWaitMs for input or due work, then handles it.
    void step(int maxWaitMs);
    void requestStop();
    bool stopRequested() const { return stop_; }
    // Routes SIGTERM/SIGINT to this device's requestStop (one device per process).
    void installSignalHandlers();

private:
    void refreshSettings(bool notify);
    long writeOut(const std::uint8_t* data, std::size_t n) override;

    PtyOptions options_;
    int master_ = -1;
    int slaveHold_ = -1;
    int stopPipe_[2] = {-1, -1};
    volatile bool stop_ = false;
    std::string slavePath_;
};

}  // namespace sim
