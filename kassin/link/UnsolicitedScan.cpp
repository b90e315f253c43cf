#include "kassin/link/UnsolicitedScan.h"

#include "kassin/link/UnsolicitedMessage.h"

namespace kassin {
namespace {

constexpr int kMostMessagesInAReply = 4;

bool PackedDecimal(std::uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

bool AnySender(const DeviceAddressBytes& own) { return own[0] == 0 && own[1] == 0 && own[2] == 0; }

// One way to read the bytes: the reply left and the messages taken out.
struct Reading {
    LineBytes reply;
    std::vector<LineBytes> messages;
    std::vector<std::size_t> at;   // where each message began, for the order of preference
};

constexpr std::size_t kMostReadings = 64;
// Frames tried in all, so that bytes made of frames everywhere cannot make the search long.
constexpr int kMostFramesTried = 2048;

// Every reading with messages from `from` on, left to right; the messages
// after one are looked for after it, so they are listed in the order they came.
void Readings(const LineBytes& bytes, std::size_t from, std::size_t replyBytes, const DeviceAddressBytes& own,
              const std::function<bool(const LineBytes&)>& fits, int depth, Reading& sofar,
              std::vector<Reading>& found, int& budget) {
    if (found.size() >= kMostReadings || budget <= 0) return;
    if (bytes.size() == replyBytes) {
        if (!fits(bytes)) return;
        found.push_back(sofar);
        found.back().reply = bytes;
        return;
    }
    if (depth == 0 || bytes.size() < replyBytes + kUnsolicitedMessageBytes) return;
    for (std::size_t at = from; at + kUnsolicitedMessageBytes <= bytes.size(); ++at) {
        if (!IsOwnMessageAt(bytes, at, own)) continue;
        if (--budget <= 0) return;
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        const auto last = first + static_cast<std::ptrdiff_t>(kUnsolicitedMessageBytes);
        LineBytes left(bytes.begin(), first);
        left.insert(left.end(), last, bytes.end());
        sofar.messages.emplace_back(first, last);
        sofar.at.push_back(at);
        Readings(left, at, replyBytes, own, fits, depth - 1, sofar, found, budget);
        sofar.messages.pop_back();
        sofar.at.pop_back();
    }
}

}  // namespace

bool IsOwnMessageAt(const LineBytes& bytes, std::size_t at, const DeviceAddressBytes& own) {
    if (at + kUnsolicitedMessageBytes > bytes.size()) return false;
    const std::uint8_t* m = bytes.data() + at;
    if (InvertedSum(m, kUnsolicitedBlockBytes) != m[kUnsolicitedBlockBytes]) return false;
    if (!AcceptsSender(m, own) || !HasDecimalDigits(m)) return false;
    // Twelve zeros are no barcode, but nine zeros and FF are what an empty
    // memory block ends with.
    if (m[3] == 0 && m[4] == 0 && m[5] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 0) return false;
    return PackedDecimal(m[0]) && PackedDecimal(m[1]) && PackedDecimal(m[2]);
}

bool CouldStartOwnMessage(std::uint8_t byte, const DeviceAddressBytes& own) {
    return AnySender(own) ? PackedDecimal(byte) : byte == own[0];
}

bool MayHoldMessage(const LineBytes& bytes, const DeviceAddressBytes& own) {
    for (std::size_t at = 0; at + kUnsolicitedMessageBytes <= bytes.size(); ++at)
        if (IsOwnMessageAt(bytes, at, own)) return true;
    const std::size_t n = bytes.size();
    const std::size_t longest = n < kUnsolicitedMessageBytes ? n : kUnsolicitedMessageBytes - 1;
    for (std::size_t length = 1; length <= longest; ++length) {
        bool begins = true;   // bytes[n - length ...] as a message's first bytes
        for (std::size_t i = 0; begins && i < length; ++i) {
            const std::uint8_t b = bytes[n - length + i];
            begins = PackedDecimal(b) && (i >= 3 || AnySender(own) || b == own[i]);
        }
        if (begins) return true;
    }
    return false;
}

StraySplit SplitStray(const LineBytes& bytes, const DeviceAddressBytes& own) {
    StraySplit split;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (IsOwnMessageAt(bytes, i, own)) {
            split.messages.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(i + kUnsolicitedMessageBytes));
            i += kUnsolicitedMessageBytes;
        } else {
            split.rest.push_back(bytes[i++]);
        }
    }
    return split;
}

std::size_t LeadingMessages(const LineBytes& bytes, const DeviceAddressBytes& own, std::vector<LineBytes>& messages) {
    std::size_t at = 0;
    while (IsOwnMessageAt(bytes, at, own)) {
        messages.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + kUnsolicitedMessageBytes));
        at += kUnsolicitedMessageBytes;
    }
    return at;
}

bool TakeMessagesOutOfReply(const LineBytes& bytes, std::size_t replyBytes, const DeviceAddressBytes& own,
                            const std::function<bool(const LineBytes&)>& fits, LineBytes& reply,
                            std::vector<LineBytes>& messages) {
    std::vector<Reading> found;
    Reading sofar;
    int budget = kMostFramesTried;
    Readings(bytes, 0, replyBytes, own, fits, kMostMessagesInAReply, sofar, found, budget);
    if (found.empty()) return false;
    // A frame shifted by a few bytes over the message and the reply bytes
    // beside it can be as valid as the message itself. When such readings
    // leave different replies, the bytes cannot tell which reply came: none
    // is taken (the read is spoilt and asked again) rather than a guess.
    // When they agree on the reply, the messages that begin first are kept.
    const Reading* best = &found[0];
    for (const Reading& r : found) {
        if (r.reply != best->reply) return false;
        if (r.at < best->at) best = &r;
    }
    reply = best->reply;
    messages.insert(messages.end(), best->messages.begin(), best->messages.end());
    return true;
}

}  // namespace kassin
