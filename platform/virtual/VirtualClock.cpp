/*
 * Keeps simulated time and a queue of events ordered by time and id. The advancing calls go
 * through runFirstIfDue(), which moves the clock to an event and runs it.
 */
#include "platform/virtual/VirtualClock.h"

namespace platform {

void VirtualClock::sleep(std::uint32_t ms) {
    ++sleepCalls_;
    sleptMs_ += ms;
    advanceBy(ms);
}

VirtualClock::EventId VirtualClock::scheduleAtUs(std::uint64_t atUs, Action action) {
    // Rising ids keep events of equal time in scheduling order; eventTimes_ lets cancel() rebuild
    // the queue key from an id.
    const EventId id = nextId_++;
    events_.emplace(std::make_pair(atUs, id), std::move(action));
    eventTimes_.emplace(id, atUs);
    return id;
}

bool VirtualClock::cancel(EventId id) {
    auto it = eventTimes_.find(id);
    if (it == eventTimes_.end()) return false;
    events_.erase(std::make_pair(it->second, id));
    eventTimes_.erase(it);
    return true;
}

std::optional<std::uint64_t> VirtualClock::nextEventUs() const {
    if (events_.empty()) return std::nullopt;
    return events_.begin()->first.first;
}

bool VirtualClock::runFirstIfDue(std::uint64_t limitUs) {
    if (events_.empty()) return false;
    auto it = events_.begin();
    if (it->first.first > limitUs) return false;
    if (it->first.first > nowUs_) nowUs_ = it->first.first;
    // The event leaves both maps before it runs, so its action can schedule or cancel others, and
    // cancelling itself returns false.
    Action action = std::move(it->second);
    eventTimes_.erase(it->first.second);
    events_.erase(it);
    if (action) action();
    return true;
}

void VirtualClock::runDue() {
    while (runFirstIfDue(nowUs_)) {
    }
}

void VirtualClock::advanceToUs(std::uint64_t t) {
    while (runFirstIfDue(t)) {
    }
    // An action may itself have advanced the clock past t; time must not go back.
    if (t > nowUs_) nowUs_ = t;
}

bool VirtualClock::advanceUntilUs(std::uint64_t deadlineUs, const std::function<bool()>& done) {
    if (done()) return true;
    while (runFirstIfDue(deadlineUs))
        if (done()) return true;
    if (deadlineUs > nowUs_) nowUs_ = deadlineUs;
    return done();
}

}  // namespace platform
