/*
 * Picks the answer for a command letter from two rule lists. One-off rules are searched first, in
 * the order they were added, and erased when used; then comes the lasting list, where a letter's
 * own rule stands before '*'. Without a match the answer is a normal one.
 */
#include "sim/display/DisplayReplyPolicy.h"

#include <algorithm>

namespace sim {

void DisplayReplyPolicy::always(char letter, const DisplayReply& reply) {
    // Removing the old rule first keeps one per letter, so a later call replaces an earlier one.
    lastingRules_.erase(std::remove_if(lastingRules_.begin(), lastingRules_.end(),
                                       [letter](const Rule& r) { return r.letter == letter; }),
                        lastingRules_.end());
    if (letter == kAnyCommand) {
        // '*' only answers for letters without a rule of their own, so it sits last.
        lastingRules_.push_back({letter, reply});
    } else {
        lastingRules_.insert(lastingRules_.begin(), Rule{letter, reply});
    }
}

void DisplayReplyPolicy::once(char letter, const DisplayReply& reply) { onceRules_.push_back({letter, reply}); }

void DisplayReplyPolicy::reset() {
    onceRules_.clear();
    lastingRules_.clear();
}

DisplayReply DisplayReplyPolicy::replyFor(char letter) {
    DisplayReply reply;
    auto once = std::find_if(onceRules_.begin(), onceRules_.end(), [letter](const Rule& r) { return matches(r, letter); });
    if (once != onceRules_.end()) {
        reply = once->reply;
        onceRules_.erase(once);
    } else {
        auto lasting = std::find_if(lastingRules_.begin(), lastingRules_.end(),
                                    [letter](const Rule& r) { return matches(r, letter); });
        if (lasting != lastingRules_.end()) reply = lasting->reply;
    }
    // A rule with a delay of 0 keeps it, as only an absent delay takes the base.
    if (!reply.delayMs) reply.delayMs = baseDelayMs_;
    return reply;
}

}  // namespace sim
