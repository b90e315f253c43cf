/*
 * Wraps a serial port with a poll timer and tracks whether its device has disappeared. Calls that
 * touch the open port are followed by checkGone, which turns a vanished device into the lost
 * state, stops the poll and tells the loss handler. Input reaches the owner either through
 * readByte or, between such reads, as blocks from the timer.
 */
#include "dislet/protocol/DisplayPort.h"

#include <cmath>
#include <utility>

#include "dislet/protocol/DisplayLine.h"

namespace dislet {

DisplayPort::DisplayPort(platform::System& system, BlockHandler onBlock, LossHandler onLoss)
    : clock_(system.clock()),
      port_(system.createSerialPort()),
      pollTimer_(system.createTimer()),
      onBlock_(std::move(onBlock)),
      onLoss_(std::move(onLoss)) {}

// Stopping the timer matters here because its callback holds a pointer to this object.
DisplayPort::~DisplayPort() { close(); }

void DisplayPort::pointAt(int comNumber) {
    if (!isOpen()) comNumber_ = comNumber;
}

bool DisplayPort::open() {
    if (isOpen()) return true;
    // Cleared before the attempt, so a loss is over even when this open fails.
    lostNumber_ = 0;
    if (!port_->open(comNumber_, displayLineSettings())) return false;
    openNumber_ = comNumber_;
    pollTimer_->start(kPollIntervalMs, [this] { pollInput(); });
    return true;
}

void DisplayPort::close() {
    pollTimer_->stop();
    port_->close();
    lostNumber_ = 0;
}

bool DisplayPort::reopenIfLost() {
    if (!lost() || isOpen()) return false;
    // On failure lostNumber_ is kept, so a later call can try again. It uses the lost port's
    // number, not comNumber_, which pointAt may have changed meanwhile.
    if (!port_->open(lostNumber_, displayLineSettings())) return false;
    openNumber_ = lostNumber_;
    lostNumber_ = 0;
    pollTimer_->start(kPollIntervalMs, [this] { pollInput(); });
    return true;
}

bool DisplayPort::checkGone() {
    // The lost() test makes the handler run once per loss, however many calls notice it.
    if (isOpen() || !port_->deviceGone() || lost()) return false;
    pollTimer_->stop();
    // Set before the handler runs, so the handler already sees the port as lost.
    lostNumber_ = openNumber_;
    if (onLoss_) onLoss_(lostNumber_);
    return true;
}

bool DisplayPort::isOpen() const { return port_->isOpen(); }

void DisplayPort::discardPending() {
    if (!isOpen()) return;
    port_->purge(true, true);
    checkGone();
}

std::size_t DisplayPort::pendingInput() {
    if (!isOpen()) return 0;
    const std::size_t waiting = port_->inputQueued();
    checkGone();
    return waiting;
}

bool DisplayPort::send(const std::vector<uint8_t>& bytes) {
    if (!isOpen()) return false;
    if (bytes.empty()) return true;
    const uint64_t start = clock_.now();
    const std::size_t put = port_->write(bytes.data(), bytes.size());
    if (checkGone()) return false;
    waitUntilSent(start, put);
    return !checkGone() && put == bytes.size();
}

// A serial driver's write returns when the bytes are out; some ports (a pty)
// take them at once. Waiting here keeps a later discard from dropping bytes
// that are still on their way.
void DisplayPort::waitUntilSent(uint64_t startMs, std::size_t count) {
    // Counted from before the write: 5 bytes give 5 * 2 + 500 = 510 ms in all.
    const uint64_t deadline = startMs + kWriteMsPerByte * count + kWriteTimeoutMs;
    bool sawQueued = false;
    while (port_->outputQueued() > 0 && clock_.now() < deadline) sawQueued = true;
    // Back within the same millisecond with nothing queued: the port could not
    // have sent the bytes yet, so give them their wire time.
    if (!sawQueued && clock_.now() == startMs) {
        // At 9600 8N1 a byte takes 10 bits, about 1042 µs, so 5 bytes need about 5208 µs, rounded
        // up to 6 ms.
        const double wireUs = displayLineSettings().byteTimeUs() * static_cast<double>(count);
        clock_.sleep(static_cast<uint32_t>(std::ceil(wireUs / 1000.0)));
    }
}

std::optional<uint8_t> DisplayPort::readByte() {
    if (!isOpen()) return std::nullopt;
    uint8_t byte = 0;
    // Makes pollInput step aside if the timer fires during the read; otherwise it could take the
    // reply that this read waits for.
    readInProgress_ = true;
    const std::size_t got = port_->read(&byte, 1);
    readInProgress_ = false;
    checkGone();
    if (got != 1) return std::nullopt;
    return byte;
}

void DisplayPort::pollInput() {
    if (readInProgress_ || !isOpen()) return;
    const std::size_t waiting = port_->inputQueued();
    if (checkGone() || waiting == 0) return;
    const std::vector<uint8_t> block = port_->readBytes(waiting);
    // A device lost during the read is recorded first, but bytes already read still go to the
    // handler.
    checkGone();
    if (!block.empty() && onBlock_) onBlock_(block);
}

}  // namespace dislet
