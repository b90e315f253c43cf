/*
 * Implements the serial port calls on top of a SimulatedLine, and keeps the set of lines by
 * number. A typical call runs the clock's due events, asks stillPlugged whether the line is there,
 * then works on the line's queues. Waiting calls advance the clock themselves, which runs the
 * line's events and brings bytes into rxQueue_. Those events can unplug or destroy the line, so
 * line_ has to be checked again after a wait.
 */
#include "sim/core/SimulatedSerialPort.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace sim {

using platform::CommTimeouts;

SimulatedSerialPort::SimulatedSerialPort(SimulatedPorts& ports) : ports_(ports), clock_(ports.clock()) {}

SimulatedSerialPort::~SimulatedSerialPort() { close(); }

bool SimulatedSerialPort::valid(const platform::LineSettings& s) {
    return s.baud > 0 && s.dataBits >= 5 && s.dataBits <= 8;
}

bool SimulatedSerialPort::open(int portNumber, const platform::LineSettings& settings) {
    // An open port is closed first, so a failed open leaves it closed rather than on its old line.
    close();
    clock_.runDue();
    SimulatedLine* line = ports_.find(portNumber);
    if (!line || !line->available() || line->unplugged() || line->hostOpen() || !valid(settings)) return false;
    line_ = line;
    settings_ = settings;
    // No queue count equals this value, so the first poll after an open costs no time.
    lastPolledIn_ = lastPolledOut_ = static_cast<std::size_t>(-1);
    line_->hostOpen(this, settings);
    return true;
}

void SimulatedSerialPort::close() {
    gone_ = false;
    if (!line_) return;
    SimulatedLine* line = line_;
    // Cleared before hostClose, so the port already reads as closed when the model's onHostClose
    // runs.
    line_ = nullptr;
    line->hostClose();
}

bool SimulatedSerialPort::stillPlugged() {
    if (!line_) return false;
    if (!line_->unplugged()) return true;
    SimulatedLine* line = line_;
    line_ = nullptr;
    line->hostClose("device gone");
    gone_ = true;
    return false;
}

int SimulatedSerialPort::portNumber() const { return line_ ? line_->number() : 0; }

bool SimulatedSerialPort::setLineSettings(const platform::LineSettings& settings) {
    if (!line_ || !valid(settings)) return false;
    clock_.runDue();
    if (!stillPlugged()) return false;
    settings_ = settings;
    line_->hostApply(settings, WireRecord::Kind::Settings);
    line_->notifySettings();
    return true;
}

bool SimulatedSerialPort::purge(bool rx, bool tx) {
    if (!line_) return false;
    clock_.runDue();
    // Must come before stillPlugged, which would close the port. Nothing is dropped or logged in
    // this case.
    if (unpluggedUnseen()) return true;
    if (!stillPlugged()) return false;
    line_->hostPurge(rx, tx);
    return true;
}

std::size_t SimulatedSerialPort::inputQueued() {
    if (!line_) return 0;
    clock_.runDue();
    if (!stillPlugged()) return 0;
    std::size_t n = line_->rxQueue_.size();
    if (n == lastPolledIn_) {
        // Nothing new since the last poll: this poll costs a quantum of time.
        SimulatedLine* line = line_;
        // With 0 returned last time and a 100 us quantum, a byte arriving 40 us from now ends the
        // wait there and the poll returns 1.
        clock_.advanceUntilUs(clock_.nowUs() + line->pollQuantumUs(),
                              [line, n] { return line->rxQueue_.size() != n || line->unplugged(); });
        if (!stillPlugged()) return 0;
        n = line_->rxQueue_.size();
    }
    lastPolledIn_ = n;
    return n;
}

std::size_t SimulatedSerialPort::outputQueued() {
    if (!line_) return 0;
    clock_.runDue();
    if (!stillPlugged()) return 0;
    std::size_t n = line_->hostOutputQueued();
    if (n == lastPolledOut_) {
        SimulatedLine* line = line_;
        clock_.advanceUntilUs(clock_.nowUs() + line->pollQuantumUs(),
                              [line, n] { return line->hostOutputQueued() != n || line->unplugged(); });
        if (!stillPlugged()) return 0;
        n = line_->hostOutputQueued();
    }
    lastPolledOut_ = n;
    return n;
}

std::size_t SimulatedSerialPort::take(std::uint8_t* buffer, std::size_t n) {
    auto& q = line_->rxQueue_;
    const std::size_t k = std::min(n, q.size());
    for (std::size_t i = 0; i < k; ++i) {
        buffer[i] = q.front();
        q.pop_front();
    }
    return k;
}

bool SimulatedSerialPort::waitForArrival(std::size_t have, std::uint64_t deadlineUs) {
    SimulatedLine* line = line_;
    // line_ is compared first: the line's destructor clears it, and line must not be touched after
    // that. A true result can therefore also mean gone or unplugged, which callers have to check
    // next.
    auto arrived = [this, line, have] { return line_ != line || line->rxQueue_.size() > have || line->unplugged(); };
    if (deadlineUs != std::numeric_limits<std::uint64_t>::max()) return clock_.advanceUntilUs(deadlineUs, arrived);
    // No time-out: wait event by event, but never beyond the cap.
    const std::uint64_t cap = clock_.nowUs() + kForeverCapUs;
    while (!arrived()) {
        std::optional<std::uint64_t> next = clock_.nextEventUs();
        // With no event inside the cap nothing is due to arrive, so the clock jumps there. The cap
        // counts from this call, so a read that got a byte may wait another 60 s for the next.
        if (!next || *next > cap) {
            clock_.advanceToUs(cap);
            return arrived();
        }
        clock_.advanceUntilUs(*next, arrived);
    }
    return true;
}

std::size_t SimulatedSerialPort::read(std::uint8_t* buffer, std::size_t n) {
    if (!line_ || n == 0) return 0;
    clock_.runDue();
    if (unpluggedUnseen()) return 0;   // end-of-file, at once
    if (!stillPlugged()) return 0;
    const CommTimeouts& t = settings_.timeouts;
    const std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t start = clock_.nowUs();
    const bool intervalMax = t.readInterval == CommTimeouts::kMaxDword;

    if (intervalMax && t.readTotalMultiplier == 0 && t.readTotalConstant == 0) {
        // Returns at once; an empty poll costs a quantum (like inputQueued), so polling loops end.
        if (line_->rxQueue_.empty()) {
            SimulatedLine* line = line_;
            clock_.advanceUntilUs(clock_.nowUs() + line->pollQuantumUs(), [this, line] {
                return line_ != line || !line->rxQueue_.empty() || line->unplugged();
            });
            if (unpluggedUnseen() || !stillPlugged()) return 0;
        }
        return take(buffer, n);
    }
    if (intervalMax && t.readTotalMultiplier == CommTimeouts::kMaxDword && t.readTotalConstant != 0 &&
        t.readTotalConstant != CommTimeouts::kMaxDword) {
        if (line_->rxQueue_.empty()) waitForArrival(0, start + std::uint64_t(t.readTotalConstant) * 1000);
        if (unpluggedUnseen()) return 0;
        return stillPlugged() ? take(buffer, n) : 0;
    }

    // With a multiplier of 2, a constant of 100 and n of 10 the limit is 120 ms after start. The
    // cast makes the product 64 bits wide.
    const bool useTotal = t.readTotalMultiplier != 0 || t.readTotalConstant != 0;
    const std::uint64_t totalDeadline =
        useTotal ? start + (std::uint64_t(t.readTotalMultiplier) * n + t.readTotalConstant) * 1000 : kNever;
    const bool useInterval = t.readInterval != 0 && !intervalMax;

    std::size_t got = 0;
    std::uint64_t lastByteUs = start;
    for (;;) {
        const std::size_t k = take(buffer + got, n - got);
        if (k) {
            got += k;
            // Bytes queued before the read began count from start, so an old arrival cannot make
            // the interval look expired.
            lastByteUs = std::max(start, line_->lastRxArrivalUs_);
        }
        if (got == n) return got;
        std::uint64_t deadline = totalDeadline;
        // The gap limit applies after the first byte: with an interval of 20, a byte 3 ms into the
        // read allows waiting until 23 ms, or until the total limit if that is sooner.
        if (useInterval && got > 0) deadline = std::min(deadline, lastByteUs + std::uint64_t(t.readInterval) * 1000);
        if (deadline != kNever && clock_.nowUs() >= deadline) return got;
        // take() has emptied the queue here, so more than 0 means a new byte.
        if (!waitForArrival(0, deadline)) return got;
        // Bytes already taken are still returned when the cable goes.
        if (unpluggedUnseen() || !stillPlugged()) return got;
    }
}

std::size_t SimulatedSerialPort::waitForInput(std::size_t count, std::uint32_t timeoutMs) {
    if (!line_) return 0;
    if (timeoutMs == 0) return inputQueued();   // a poll, with its quantum when nothing changed
    clock_.runDue();
    if (!stillPlugged()) return 0;
    SimulatedLine* line = line_;
    // Bytes stay queued, and the result can be below count on a time-out or above it. A count
    // larger than a nonzero inQueue cannot be reached and runs to the time-out.
    if (line->rxQueue_.size() < count) {
        clock_.advanceUntilUs(clock_.nowUs() + std::uint64_t(timeoutMs) * 1000, [this, line, count] {
            return line_ != line || line->rxQueue_.size() >= count || line->unplugged();
        });
    }
    return stillPlugged() ? line_->rxQueue_.size() : 0;
}

std::size_t SimulatedSerialPort::write(const std::uint8_t* data, std::size_t n) {
    if (!line_ || n == 0) return 0;
    clock_.runDue();
    if (!stillPlugged()) return 0;
    const CommTimeouts& t = settings_.timeouts;
    if (line_->txStalled_) {
        const std::uint64_t total = std::uint64_t(t.writeTotalMultiplier) * n + t.writeTotalConstant;
        // total is in milliseconds: multiplier 1, constant 50 and 10 bytes take 60 ms. A total of
        // 0 means no time-out and takes the 60 s cap.
        clock_.advanceByUs((total ? total : kForeverCapUs / 1000) * 1000);
        return 0;
    }
    line_->hostWrite(data, n);
    if (line_->writeWaitsForWire_) clock_.advanceToUs(line_->hostTxFreeUs_);
    return n;
}

bool SimulatedSerialPort::setDtr(bool on) {
    if (!line_) return false;
    // Changes the line's effective_ alone; settings_, which lineSettings() returns, keeps its
    // value.
    line_->hostModem(true, on);
    return true;
}

bool SimulatedSerialPort::setRts(bool on) {
    if (!line_) return false;
    line_->hostModem(false, on);
    return true;
}

// ---- SimulatedPorts ----

SimulatedLine& SimulatedPorts::add(int number) {
    auto& slot = lines_[number];
    // An existing line is returned as it is, with its log and model.
    if (!slot) slot = std::make_unique<SimulatedLine>(clock_, number);
    return *slot;
}

SimulatedLine& SimulatedPorts::attach(int number, DeviceModel& model) {
    SimulatedLine& line = add(number);
    line.attach(model);
    return line;
}

SimulatedLine* SimulatedPorts::find(int number) {
    auto it = lines_.find(number);
    return it == lines_.end() ? nullptr : it->second.get();
}

SimulatedLine& SimulatedPorts::line(int number) {
    SimulatedLine* l = find(number);
    if (!l) throw std::out_of_range("no simulated COM" + std::to_string(number));
    return *l;
}

// Destroys the line, whose destructor detaches an open port; references got from add or line
// dangle afterwards. deviceGone() is not set by this.
void SimulatedPorts::remove(int number) { lines_.erase(number); }

}  // namespace sim
