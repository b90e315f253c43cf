/*
 * Runs a device model against the real clock by keeping its sends and actions in queues ordered by
 * due time. The transport's calls to service() drive the queues: held bytes are released, due
 * actions run, then due sends are written. Without a fault, sends are written straight from
 * outgoing_; with one, they first pass through it into filtered_, which is then written. Times are
 * microseconds since construction.
 */
#include "sim/core/RealTimeLink.h"

#include <cstdio>

namespace sim {
namespace {

// Only these fields count as a change; a difference in the others is stored by
// setLineSettingsSeen() without telling the model.
bool sameLine(const platform::LineSettings& a, const platform::LineSettings& b) {
    return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity && a.stopBits == b.stopBits &&
           a.xonXoff == b.xonXoff && a.ctsFlow == b.ctsFlow && a.xonChar == b.xonChar && a.xoffChar == b.xoffChar;
}

}  // namespace

void hexdumpToStderr(const std::string& what, const std::uint8_t* d, std::size_t n) {
    std::fprintf(stderr, "%s [%zu]", what.c_str(), n);
    for (std::size_t i = 0; i < n; ++i) std::fprintf(stderr, " %02X", d[i]);
    std::fprintf(stderr, "\n");
}

RealTimeLink::RealTimeLink(DeviceModel& model, std::string tag, bool pace, bool verbose,
                           std::optional<LineFault> lineFault)
    : model_(model), tag_(std::move(tag)), verbose_(verbose), pace_(pace), origin_(std::chrono::steady_clock::now()) {
    if (lineFault) {
        faults_ = std::make_unique<LineFaults>(*lineFault);
        std::fprintf(stderr, "%s: line fault planned: %s\n", tag_.c_str(), lineFault->describe().c_str());
    }
}

RealTimeLink::~RealTimeLink() = default;

std::uint64_t RealTimeLink::nowUs() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin_).count());
}

std::uint64_t RealTimeLink::now() const { return nowUs() / 1000; }

// With notify false a change is stored silently, and the same settings passed again later count as
// unchanged.
void RealTimeLink::setLineSettingsSeen(const platform::LineSettings& s, bool notify) {
    const bool changed = !haveSettings_ || !sameLine(s, settings_);
    settings_ = s;
    haveSettings_ = true;
    if (changed && notify) {
        if (verbose_) std::fprintf(stderr, "%s: line %s\n", tag_.c_str(), settings_.describe().c_str());
        model_.onLineSettings(settings_, *this);
    }
}

// When pacing, linkFreeUs_ is the time the queued bytes will have left the line. At 1000 us a
// byte, 10 bytes due at 5,000 keep it busy until 15,000, so a send wanted at 8,000 moves there.
// Without pacing, a send still takes at least the due time of the one queued before it, which
// keeps outgoing_ sorted.
void RealTimeLink::send(const std::uint8_t* data, std::size_t n, std::uint32_t delayMs) {
    if (!n) return;
    std::uint64_t due = nowUs() + std::uint64_t(delayMs) * 1000;
    if (pace_ && linkFreeUs_ > due) due = linkFreeUs_;
    if (pace_) linkFreeUs_ = due + static_cast<std::uint64_t>(settings_.byteTimeUs() * double(n));
    // Sends leave in order: one queued behind a later-due one waits for it.
    if (!outgoing_.empty() && outgoing_.back().dueUs > due) due = outgoing_.back().dueUs;
    outgoing_.push_back({due, Bytes(data, data + n)});
}

DeviceLink::ActionId RealTimeLink::schedule(std::uint32_t delayMs, Action action) {
    const ActionId id = nextAction_++;
    const std::uint64_t due = nowUs() + std::uint64_t(delayMs) * 1000;
    // The id in the key keeps actions due in the same microsecond in the order they were
    // scheduled; actionTimes_ finds the key again for cancel().
    actions_.emplace(std::make_pair(due, id), std::move(action));
    actionTimes_.emplace(id, due);
    return id;
}

// False for an id that is unknown, already cancelled or already taken out to run.
bool RealTimeLink::cancel(ActionId id) {
    auto it = actionTimes_.find(id);
    if (it == actionTimes_.end()) return false;
    actions_.erase(std::make_pair(it->second, id));
    actionTimes_.erase(it);
    return true;
}

void RealTimeLink::runDueActions() {
    while (!actions_.empty() && actions_.begin()->first.first <= nowUs()) {
        // The action is moved out and both entries are erased before it runs, so it may schedule
        // or cancel others without upsetting the loop.
        Action a = std::move(actions_.begin()->second);
        actionTimes_.erase(actions_.begin()->first.second);
        actions_.erase(actions_.begin());
        if (a) a();
    }
}

// Prints the events added since the last call; faults_ must be set.
void RealTimeLink::tellFaultEvents() {
    const auto& events = faults_->events();
    for (; faultEventsTold_ < events.size(); ++faultEventsTold_)
        std::fprintf(stderr, "%s: line fault: %s\n", tag_.c_str(), events[faultEventsTold_].c_str());
}

// Bytes from the computer through the fault to the model.
void RealTimeLink::received(const std::uint8_t* data, std::size_t n) {
    if (verbose_) hexdumpToStderr(tag_ + ": ->dev", data, n);
    if (!faults_) {
        model_.onReceive(data, n, *this);
        return;
    }
    // The chunk shares one arrival time. The model is not called when the fault leaves nothing of
    // it.
    Bytes out;
    const std::uint64_t now = nowUs();
    for (std::size_t i = 0; i < n; ++i) faults_->pass(FaultDirection::ToDevice, data[i], now, out);
    tellFaultEvents();
    if (!out.empty()) model_.onReceive(out.data(), out.size(), *this);
}

void RealTimeLink::releaseHeld() {
    if (!faults_) return;
    const std::uint64_t now = nowUs();
    const Bytes toDevice = faults_->release(FaultDirection::ToDevice, now);
    const Bytes fromDevice = faults_->release(FaultDirection::FromDevice, now);
    tellFaultEvents();
    if (!toDevice.empty()) model_.onReceive(toDevice.data(), toDevice.size(), *this);
    // Added behind bytes still unwritten and, since service() flushes afterwards, ahead of sends
    // not yet passed through the fault.
    filtered_.insert(filtered_.end(), fromDevice.begin(), fromDevice.end());
}

// With a fault: each due send passes it whole, then goes out as far as the wire takes it.
void RealTimeLink::writeFiltered() {
    while (!outgoing_.empty() && outgoing_.front().dueUs <= nowUs()) {
        const Bytes& b = outgoing_.front().bytes;
        const std::uint64_t now = nowUs();
        // Each byte must pass the fault exactly once, as it is counted there. What the wire does
        // not take stays in filtered_, so a retry never passes it again.
        for (std::uint8_t x : b) faults_->pass(FaultDirection::FromDevice, x, now, filtered_);
        outgoing_.pop_front();
    }
    tellFaultEvents();
    while (!filtered_.empty()) {
        const long w = writeOut(filtered_.data(), filtered_.size());
        if (w < 0) return;   // tried again on the next round
        if (verbose_) hexdumpToStderr(tag_ + ": <-dev", filtered_.data(), static_cast<std::size_t>(w));
        filtered_.erase(filtered_.begin(), filtered_.begin() + w);
        // Nothing was taken, so looping on would spin; the rest waits for the next round.
        if (w == 0) return;
    }
}

void RealTimeLink::flushSends() {
    if (faults_) return writeFiltered();
    while (!outgoing_.empty() && outgoing_.front().dueUs <= nowUs()) {
        Outgoing& o = outgoing_.front();
        const std::size_t left = o.bytes.size() - outgoingSent_;
        const long w = writeOut(o.bytes.data() + outgoingSent_, left);
        if (w < 0) return;   // tried again on the next round
        if (verbose_) hexdumpToStderr(tag_ + ": <-dev", o.bytes.data() + outgoingSent_, static_cast<std::size_t>(w));
        outgoingSent_ += static_cast<std::size_t>(w);
        // A short write ends the round; outgoingSent_ marks where the next one resumes in the same
        // send.
        if (outgoingSent_ < o.bytes.size()) return;
        outgoing_.pop_front();
        outgoingSent_ = 0;
    }
}

bool RealTimeLink::writePending() const {
    return (!outgoing_.empty() && outgoing_.front().dueUs <= nowUs()) || !filtered_.empty();
}

// Takes the earliest of the next action, send and held bytes. Bytes waiting in filtered_ are not
// considered; writePending() reports those.
int RealTimeLink::waitLimitMs(int maxWaitMs) const {
    std::uint64_t next = ~0ull;
    if (!actions_.empty()) next = actions_.begin()->first.first;
    if (!outgoing_.empty() && outgoing_.front().dueUs < next) next = outgoing_.front().dueUs;
    if (faults_) {
        for (FaultDirection d : {FaultDirection::ToDevice, FaultDirection::FromDevice})
            if (const auto held = faults_->heldUntilUs(d); held && *held < next) next = *held;
    }
    if (next == ~0ull) return maxWaitMs;
    const std::uint64_t now = nowUs();
    if (next <= now) return 0;
    // Rounded up: 1,200 us left becomes 2 ms, as 1 ms would end the wait before anything is due.
    const std::uint64_t ms = (next - now + 999) / 1000;
    return ms < static_cast<std::uint64_t>(maxWaitMs) ? static_cast<int>(ms) : maxWaitMs;
}

// Flushing last lets a send without delay, made by the model or an action in this round, go out at
// once.
void RealTimeLink::service() {
    releaseHeld();
    runDueActions();
    flushSends();
}

}  // namespace sim
