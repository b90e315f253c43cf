#include "dislet/protocol/DisplayPort.h"

#include <cmath>
#include <utility>

#include "dislet/protocol/DisplayLine.h"

namespace dislet {

DisplayPort::DisplayPort(platform::System& system, BlockHandler onBlock)
    : clock_(system.clock()),
      port_(system.createSerialPort()),
      pollTimer_(system.createTimer()),
      onBlock_(std::move(onBlock)) {}

DisplayPort::~DisplayPort() { close(); }

void DisplayPort::pointAt(int comNumber) {
    if (!isOpen()) comNumber_ = comNumber;
}

bool DisplayPort::open() {
    if (isOpen()) return true;
    if (!port_->open(comNumber_, displayLineSettings())) return false;
    pollTimer_->start(kPollIntervalMs, [this] { pollInput(); });
    return true;
}

void DisplayPort::close() {
    pollTimer_->stop();
    port_->close();
}

bool DisplayPort::isOpen() const { return port_->isOpen(); }

void DisplayPort::discardPending() {
    if (isOpen()) port_->purge(true, true);
}

std::size_t DisplayPort::pendingInput() { return isOpen() ? port_->inputQueued() : 0; }

void DisplayPort::send(const std::vector<uint8_t>& bytes) {
    if (!isOpen() || bytes.empty()) return;
    const uint64_t start = clock_.now();
    port_->write(bytes.data(), bytes.size());
    waitUntilSent(start, bytes.size());
}

// A serial driver's write returns when the bytes are out; some ports (a pty)
// take them at once. Waiting here keeps a later discard from dropping bytes
// that are still on their way.
void DisplayPort::waitUntilSent(uint64_t startMs, std::size_t count) {
    const uint64_t deadline = startMs + kWriteMsPerByte * count + kWriteTimeoutMs;
    bool sawQueued = false;
    while (port_->outputQueued() > 0 && clock_.now() < deadline) sawQueued = true;
    // Back within the same millisecond with nothing queued: the port could not
    // have sent the bytes yet, so give them their wire time.
    if (!sawQueued && clock_.now() == startMs) {
        const double wireUs = displayLineSettings().byteTimeUs() * static_cast<double>(count);
        clock_.sleep(static_cast<uint32_t>(std::ceil(wireUs / 1000.0)));
    }
}

std::optional<uint8_t> DisplayPort::readByte() {
    if (!isOpen()) return std::nullopt;
    uint8_t byte = 0;
    readInProgress_ = true;
    const std::size_t got = port_->read(&byte, 1);
    readInProgress_ = false;
    if (got != 1) return std::nullopt;
    return byte;
}

void DisplayPort::pollInput() {
    if (readInProgress_ || !isOpen()) return;
    const std::size_t waiting = port_->inputQueued();
    if (waiting == 0) return;
    const std::vector<uint8_t> block = port_->readBytes(waiting);
    if (!block.empty() && onBlock_) onBlock_(block);
}

}  // namespace dislet
