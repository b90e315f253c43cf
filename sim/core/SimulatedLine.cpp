/*
 * Moves bytes between a computer-side port and a device model over a simulated wire, using events
 * on a shared virtual clock. hostWrite puts timed bytes in txWire_ and posts one event, in which
 * deliverToDevice hands them to the model. The other way, send posts one event per byte, which
 * runs rxArrive and then rxEnqueue into rxQueue_, where the port reads them. While a fault is set,
 * both paths go through faults_. Both ends take their byte time from effective_, and traffic,
 * losses and port changes are appended to log_.
 */
#include "sim/core/HexText.h"
#include "sim/core/SimulatedLine.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "sim/core/SimulatedSerialPort.h"

namespace sim {
namespace {

// Starting values for effective_. hostApply lays the program's settings over them, so a field left
// unset keeps what is here, unless setPortDefaults or an earlier open changed it.
platform::LineSettings portDefaults() {
    platform::LineSettings d;
    d.baud = 9600;
    d.dtr = true;
    d.rts = true;
    d.ctsFlow = false;
    d.xonXoff = false;
    d.xonLim = 2048;
    d.xoffLim = 2048;
    d.xonChar = 0x11;
    d.xoffChar = 0x13;
    d.inQueue = 4096;
    d.outQueue = 4096;
    return d;
}

// Rounds the whole span once instead of adding rounded byte times, so long runs do not drift: at
// 1041.67 us a byte, 12 bytes end at 12500 us, where 12 times 1042 would give 12504.
std::uint64_t offsetUs(double byteTimeUs, std::size_t count) {
    return static_cast<std::uint64_t>(std::llround(byteTimeUs * static_cast<double>(count)));
}

}  // namespace

SimulatedLine::SimulatedLine(platform::VirtualClock& clock, int number)
    : clock_(clock), number_(number), effective_(portDefaults()) {}

SimulatedLine::~SimulatedLine() {
    *alive_ = false;
    // Clears the port's pointer to this line, so the port reads as closed from here on.
    if (owner_) owner_->lineGone();
}

void SimulatedLine::attach(DeviceModel& model) {
    model_ = &model;
    model.onAttach(*this);
}

void SimulatedLine::detach() { model_ = nullptr; }

// ---- device side ----

void SimulatedLine::send(const std::uint8_t* data, std::size_t n, std::uint32_t delayMs) {
    if (!n) return;
    const double bt = effective_.byteTimeUs();
    std::uint64_t start = clock_.nowUs() + std::uint64_t(delayMs) * 1000;
    // A send waits for the one before it: at 9600 8N1 with devTxFreeUs_ at 8000, two bytes sent at
    // 5000 with no delay start at 8000 and arrive at 9042 and 10083.
    if (devTxFreeUs_ > start) start = devTxFreeUs_;
    std::weak_ptr<bool> alive = alive_;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = data[i];
        clock_.scheduleAtUs(start + offsetUs(bt, i + 1), [this, alive, b] {
            if (auto a = alive.lock(); a && *a) rxArrive(b);
        });
    }
    devTxFreeUs_ = start + offsetUs(bt, n);
    // Logged at once with its future wire times, so a byte dropped on arrival shows up both here
    // and in a Lost record.
    log_.push_back({WireRecord::Kind::FromDevice, start, devTxFreeUs_, Bytes(data, data + n), {}});
}

DeviceLink::ActionId SimulatedLine::schedule(std::uint32_t delayMs, Action action) {
    std::weak_ptr<bool> alive = alive_;
    return clock_.scheduleIn(delayMs, [alive, action = std::move(action)] {
        if (auto a = alive.lock(); a && *a && action) action();
    });
}

bool SimulatedLine::cancel(ActionId id) { return clock_.cancel(id); }

void SimulatedLine::lose(std::uint8_t byte, const char* why) {
    ++lostBytes_;
    const std::uint64_t now = clock_.nowUs();
    // Neighbouring losses with the same reason share one record: five bytes arriving in turn at a
    // closed port give one Lost record of five bytes, whose endUs is the last loss. Another record
    // in between starts a new one.
    if (!log_.empty() && log_.back().kind == WireRecord::Kind::Lost && log_.back().note == why) {
        log_.back().bytes.push_back(byte);
        log_.back().endUs = now;
        return;
    }
    log_.push_back({WireRecord::Kind::Lost, now, now, Bytes{byte}, why});
}

void SimulatedLine::setFault(const LineFault& fault) {
    faults_ = std::make_unique<LineFaults>(fault);
    // A flag left true would make scheduleRelease return without posting an event for the new
    // fault.
    releaseScheduled_[0] = releaseScheduled_[1] = false;
}

void SimulatedLine::clearFault() { faults_.reset(); }

// Merges records as lose() does but leaves lostBytes_ alone; faults_ keeps its own count in
// bytesLost().
void SimulatedLine::faultLost(FaultDirection dir, std::uint8_t byte) {
    const std::uint64_t now = clock_.nowUs();
    const std::string why = std::string("line fault ") + faultDirectionName(dir);
    if (!log_.empty() && log_.back().kind == WireRecord::Kind::Lost && log_.back().note == why) {
        log_.back().bytes.push_back(byte);
        log_.back().endUs = now;
        return;
    }
    log_.push_back({WireRecord::Kind::Lost, now, now, Bytes{byte}, why});
}

// Held bytes of a delay go on when their time comes (or earlier, with the
// next byte of their direction: LineFaults::pass hands them out first).
void SimulatedLine::scheduleRelease(FaultDirection dir) {
    const int i = dir == FaultDirection::ToDevice ? 0 : 1;
    const std::optional<std::uint64_t> at = faults_ ? faults_->heldUntilUs(dir) : std::nullopt;
    if (!at || releaseScheduled_[i]) return;
    releaseScheduled_[i] = true;
    std::weak_ptr<bool> alive = alive_;
    LineFaults* faults = faults_.get();
    clock_.scheduleAtUs(*at, [this, alive, faults, dir, i] {
        auto a = alive.lock();
        // alive has to be tested first, since faults_ belongs to a line that may be destroyed by
        // now.
        if (!a || !*a || faults_.get() != faults) return;
        releaseScheduled_[i] = false;
        const Bytes held = faults_->release(dir, clock_.nowUs());
        if (held.empty()) return;
        if (dir == FaultDirection::FromDevice) {
            // Straight to rxEnqueue: going through rxArrive would send these bytes through the
            // fault a second time.
            for (std::uint8_t b : held) rxEnqueue(b);
        } else if (model_) {
            model_->onReceive(held.data(), held.size(), *this);
        }
    });
}

void SimulatedLine::rxArrive(std::uint8_t byte) {
    if (!faults_) return rxEnqueue(byte);
    Bytes out;
    // A loss is recognised by bytesLost() changing across pass(). out may stay empty, or hold
    // delayed bytes ahead of this one.
    const std::uint64_t lostBefore = faults_->bytesLost();
    faults_->pass(FaultDirection::FromDevice, byte, clock_.nowUs(), out);
    if (faults_->bytesLost() != lostBefore) faultLost(FaultDirection::FromDevice, byte);
    for (std::uint8_t b : out) rxEnqueue(b);
    scheduleRelease(FaultDirection::FromDevice);
}

void SimulatedLine::rxEnqueue(std::uint8_t byte) {
    if (unplugged_) return lose(byte, "unplugged");
    if (!hostOpen_) return lose(byte, "port closed");
    const std::uint32_t cap = effective_.inQueue;
    // A cap of 0 means no limit. When the queue is full the new byte is dropped and those already
    // queued stay.
    if (cap && rxQueue_.size() >= cap) return lose(byte, "input queue full");
    rxQueue_.push_back(byte);
    lastRxArrivalUs_ = clock_.nowUs();
}

void SimulatedLine::deliverToDevice() {
    const std::uint64_t now = clock_.nowUs();
    Bytes chunk;
    // Stops at the first byte still on its way. With two writes back to back, the event of the
    // first finds just its own bytes arrived, so the model gets one onReceive per write.
    while (!txWire_.empty() && txWire_.front().arriveUs <= now) {
        const TxByte b = txWire_.front();
        txWire_.pop_front();
        if (unplugged_) {
            lose(b.byte, "unplugged");
            continue;
        }
        if (!faults_) {
            chunk.push_back(b.byte);
            continue;
        }
        const std::uint64_t lostBefore = faults_->bytesLost();
        faults_->pass(FaultDirection::ToDevice, b.byte, b.arriveUs, chunk);
        if (faults_->bytesLost() != lostBefore) faultLost(FaultDirection::ToDevice, b.byte);
    }
    if (faults_) scheduleRelease(FaultDirection::ToDevice);
    if (!chunk.empty() && model_) model_->onReceive(chunk.data(), chunk.size(), *this);
}

// ---- host side ----

void SimulatedLine::notifySettings() {
    if (model_) model_->onLineSettings(effective_, *this);
}

void SimulatedLine::hostApply(const platform::LineSettings& s, WireRecord::Kind kind) {
    platform::LineSettings e = effective_;
    e.baud = s.baud;
    e.dataBits = s.dataBits;
    e.parity = s.parity;
    e.stopBits = s.stopBits;
    // dtr and rts are optionals, so the test asks whether a value was given, and a given false is
    // applied. For inQueue a 0 keeps the old size.
    if (s.dtr) e.dtr = s.dtr;
    if (s.rts) e.rts = s.rts;
    if (s.ctsFlow) e.ctsFlow = s.ctsFlow;
    if (s.xonXoff) e.xonXoff = s.xonXoff;
    if (s.xonLim) e.xonLim = s.xonLim;
    if (s.xoffLim) e.xoffLim = s.xoffLim;
    if (s.xonChar) e.xonChar = s.xonChar;
    if (s.xoffChar) e.xoffChar = s.xoffChar;
    if (s.inQueue) e.inQueue = s.inQueue;
    if (s.outQueue) e.outQueue = s.outQueue;
    e.timeouts = s.timeouts;
    effective_ = e;
    const std::uint64_t now = clock_.nowUs();
    log_.push_back({kind, now, now, {}, s.describe()});
}

void SimulatedLine::hostOpen(SimulatedSerialPort* port, const platform::LineSettings& settings) {
    owner_ = port;
    hostOpen_ = true;
    ++opens_;
    rxQueue_.clear();
    // Settings go in before the model hears of the open, so lineSettings() already gives the new
    // ones inside onHostOpen.
    hostApply(settings, WireRecord::Kind::Open);
    if (model_) model_->onHostOpen(*this);
    notifySettings();
}

void SimulatedLine::hostClose(const char* note) {
    owner_ = nullptr;
    hostOpen_ = false;
    // Bytes in txWire_ are left alone and go on towards the device after the close.
    rxQueue_.clear();
    const std::uint64_t now = clock_.nowUs();
    log_.push_back({WireRecord::Kind::Close, now, now, {}, note ? note : ""});
    if (model_) model_->onHostClose(*this);
}

void SimulatedLine::hostWrite(const std::uint8_t* data, std::size_t n) {
    if (!n) return;
    const double bt = effective_.byteTimeUs();
    std::uint64_t start = clock_.nowUs();
    if (hostTxFreeUs_ > start) start = hostTxFreeUs_;
    for (std::size_t i = 0; i < n; ++i)
        txWire_.push_back({data[i], start + offsetUs(bt, i), start + offsetUs(bt, i + 1)});
    hostTxFreeUs_ = start + offsetUs(bt, n);
    std::weak_ptr<bool> alive = alive_;
    clock_.scheduleAtUs(hostTxFreeUs_, [this, alive] {
        if (auto a = alive.lock(); a && *a) deliverToDevice();
    });
    log_.push_back({WireRecord::Kind::ToDevice, start, hostTxFreeUs_, Bytes(data, data + n), {}});
}

void SimulatedLine::hostPurge(bool rx, bool tx) {
    const std::uint64_t now = clock_.nowUs();
    std::size_t droppedRx = 0, droppedTx = 0;
    if (rx) {
        droppedRx = rxQueue_.size();
        rxQueue_.clear();
    }
    if (tx) {
        // Takes bytes from the back until one has begun to leave. Four bytes written at 0 at 9600
        // 8N1 start at 0, 1042, 2083 and 3125; a purge at 1500 drops the last two, and the
        // transmitter is free at 2083.
        while (!txWire_.empty() && txWire_.back().startUs >= now) {
            txWire_.pop_back();
            ++droppedTx;
        }
        hostTxFreeUs_ = txWire_.empty() ? now : txWire_.back().arriveUs;
    }
    std::ostringstream note;
    note << (rx ? "rx" : "") << (rx && tx ? "+" : "") << (tx ? "tx" : "") << " dropped rx=" << droppedRx
         << " tx=" << droppedTx;
    log_.push_back({WireRecord::Kind::Purge, now, now, {}, note.str()});
}

void SimulatedLine::hostModem(bool isDtr, bool on) {
    (isDtr ? effective_.dtr : effective_.rts) = on;
    const std::uint64_t now = clock_.nowUs();
    log_.push_back({WireRecord::Kind::Modem, now, now, {}, std::string(isDtr ? "DTR " : "RTS ") + (on ? "on" : "off")});
    notifySettings();
}

std::size_t SimulatedLine::hostOutputQueued() const {
    const std::uint64_t now = clock_.nowUs();
    std::size_t n = 0;
    // txWire_ keeps a write's bytes until its last one arrives, so its size would count too many:
    // with 4 of 10 bytes across, the result is 6.
    for (const auto& b : txWire_)
        if (b.arriveUs > now) ++n;
    return n;
}

// ---- log helpers ----

std::vector<Bytes> SimulatedLine::framesToDevice() const {
    std::vector<Bytes> out;
    for (const auto& r : log_)
        if (r.kind == WireRecord::Kind::ToDevice) out.push_back(r.bytes);
    return out;
}

Bytes SimulatedLine::bytesToDevice() const {
    Bytes out;
    for (const auto& r : log_)
        if (r.kind == WireRecord::Kind::ToDevice) out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    return out;
}

Bytes SimulatedLine::bytesFromDevice() const {
    Bytes out;
    for (const auto& r : log_)
        if (r.kind == WireRecord::Kind::FromDevice) out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    return out;
}

std::string firstDifference(const std::vector<WireRecord>& a, const std::vector<WireRecord>& b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const WireRecord &x = a[i], &y = b[i];
        // endUs and note are not compared, so records that differ in these alone count as equal.
        if (x.kind == y.kind && x.bytes == y.bytes && x.startUs == y.startUs) continue;
        return "record " + std::to_string(i) + ": kind " + std::to_string(static_cast<int>(x.kind)) + " at " +
               std::to_string(x.startUs) + " us [" + hexText(x.bytes) + "] against kind " +
               std::to_string(static_cast<int>(y.kind)) + " at " + std::to_string(y.startUs) + " us [" +
               hexText(y.bytes) + "]";
    }
    if (a.size() != b.size()) return std::to_string(a.size()) + " records against " + std::to_string(b.size());
    return std::string();
}

std::string SimulatedLine::dump() const {
    // Indexed by WireRecord::Kind, so the order must follow the enum.
    static const char* const kNames[] = {"->dev", "<-dev", "lost", "open", "close", "set", "purge", "modem"};
    std::ostringstream os;
    char t[64];
    for (const auto& r : log_) {
        std::snprintf(t, sizeof t, "%10.3f..%10.3f ms ", r.startUs / 1000.0, r.endUs / 1000.0);
        os << "COM" << number_ << ' ' << t << kNames[static_cast<int>(r.kind)];
        if (!r.bytes.empty()) os << " [" << r.bytes.size() << "] " << hexText(r.bytes);
        if (!r.note.empty()) os << " (" << r.note << ')';
        os << '\n';
    }
    return os.str();
}

}  // namespace sim
