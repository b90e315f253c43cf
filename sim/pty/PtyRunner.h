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

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "sim/core/DeviceModel.h"
#include "sim/core/LineFaults.h"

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
class PtyDevice : public DeviceLink {
public:
    explicit PtyDevice(DeviceModel& model, PtyOptions options = {});
    ~PtyDevice() override;
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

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

    // DeviceLink
    void send(const std::uint8_t* data, std::size_t n, std::uint32_t delayMs = 0) override;
    using DeviceLink::send;
    ActionId schedule(std::uint32_t delayMs, Action action) override;
    bool cancel(ActionId id) override;
    std::uint64_t now() const override;
    platform::LineSettings lineSettings() const override { return settings_; }
    bool hostOpen() const override { return true; }

private:
    struct Outgoing {
        std::uint64_t dueUs;
        Bytes bytes;
    };
    std::uint64_t nowUs() const;
    void refreshSettings(bool notify);
    void runDueActions();
    void flushSends();
    int timeoutMs(int maxWaitMs) const;
    void toModel(const std::uint8_t* data, std::size_t n);
    void releaseHeld();
    void writeFiltered();
    void tellFaultEvents();

    DeviceModel& model_;
    PtyOptions options_;
    int master_ = -1;
    int slaveHold_ = -1;
    int stopPipe_[2] = {-1, -1};
    volatile bool stop_ = false;
    std::string slavePath_;
    std::chrono::steady_clock::time_point origin_;
    platform::LineSettings settings_;
    bool haveSettings_ = false;

    ActionId nextAction_ = 1;
    std::map<std::pair<std::uint64_t, ActionId>, Action> actions_;
    std::map<ActionId, std::uint64_t> actionTimes_;
    std::deque<Outgoing> outgoing_;   // in due order (sends queue behind each other)
    std::size_t outgoingSent_ = 0;    // bytes of outgoing_.front() already written
    std::uint64_t linkFreeUs_ = 0;

    std::unique_ptr<LineFaults> faults_;
    Bytes filtered_;                  // the model's bytes past the fault, not yet written
    std::size_t faultEventsTold_ = 0;
};

}  // namespace sim
