#include "kassin/link/UnsolicitedScan.h"

#include "kassin/link/UnsolicitedMessage.h"

namespace kassin {
namespace {

constexpr int kMostMessagesInAReply = 4;

bool PackedDecimal(std::uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

bool AnySender(const DeviceAddressBytes& own) { return own[0] == 0 && own[1] == 0 && own[2] == 0; }

// Tries each message frame from `from` on, left to right; the messages
// after one are looked for after it, so they are found in the order they came.
bool TakeOut(const LineBytes& bytes, std::size_t from, std::size_t replyBytes, const DeviceAddressBytes& own,
             const std::function<bool(const LineBytes&)>& fits, int depth, LineBytes& reply,
             std::vector<LineBytes>& messages) {
    if (bytes.size() == replyBytes) {
        if (!fits(bytes)) return false;
        reply = bytes;
        return true;
    }
    if (depth == 0 || bytes.size() < replyBytes + kUnsolicitedMessageBytes) return false;
    for (std::size_t at = from; at + kUnsolicitedMessageBytes <= bytes.size(); ++at) {
        if (!IsOwnMessageAt(bytes, at, own)) continue;
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        const auto last = first + static_cast<std::ptrdiff_t>(kUnsolicitedMessageBytes);
        LineBytes left(bytes.begin(), first);
        left.insert(left.end(), last, bytes.end());
        std::vector<LineBytes> later;
        if (!TakeOut(left, at, replyBytes, own, fits, depth - 1, reply, later)) continue;
        messages.emplace_back(first, last);
        messages.insert(messages.end(), later.begin(), later.end());
        return true;
    }
    return false;
}

}  // namespace

bool IsOwnMessageAt(const LineBytes& bytes, std::size_t at, const DeviceAddressBytes& own) {
    if (at + kUnsolicitedMessageBytes > bytes.size()) return false;
    const std::uint8_t* m = bytes.data() + at;
    if (InvertedSum(m, kUnsolicitedBlockBytes) != m[kUnsolicitedBlockBytes]) return false;
    if (!AcceptsSender(m, own) || !HasDecimalDigits(m)) return false;
    return PackedDecimal(m[0]) && PackedDecimal(m[1]) && PackedDecimal(m[2]);
}

bool CouldStartOwnMessage(std::uint8_t byte, const DeviceAddressBytes& own) {
    return AnySender(own) ? PackedDecimal(byte) : byte == own[0];
}

bool MayHoldMessage(const LineBytes& bytes, const DeviceAddressBytes& own) {
    for (std::size_t at = 0; at + kUnsolicitedMessageBytes <= bytes.size(); ++at)
        if (IsOwnMessageAt(bytes, at, own)) return true;
    const std::size_t n = bytes.size();
    const std::size_t shortest = n < kUnsolicitedMessageBytes ? n : kUnsolicitedMessageBytes - 1;
    for (std::size_t length = 1; length <= shortest; ++length) {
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
    std::vector<LineBytes> found;
    if (!TakeOut(bytes, 0, replyBytes, own, fits, kMostMessagesInAReply, reply, found)) return false;
    messages.insert(messages.end(), found.begin(), found.end());
    return true;
}

}  // namespace kassin
