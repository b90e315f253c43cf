#include "dislet/protocol/DisplayReplies.h"

#include <string>

#include "common/ExchangeLog.h"
#include "dislet/protocol/DisplayErrors.h"
#include "dislet/protocol/DisplayText.h"

namespace dislet {

void InterpretReply(DisplayStatus& status, uint8_t reply) {
    switch (reply) {
    case kAck:
        status.lastError = kNoError;
        break;
    case kNak: {
        const int32_t code = errorForLetter(status.lastCommandLetter);
        status.lastError = code;
        status.errorDescription = errorText(code);
        break;
    }
    case 0x00:
        setConnectionError(status);
        break;
    default:
        break;
    }
}

void HandleDisplayData(DisplayStatus& status, const std::vector<uint8_t>& block) {
    std::string kept;
    for (uint8_t b : block) {
        if (b == 0x00) break;
        InterpretReply(status, b);
        if (!isFilteredByte(b)) kept.push_back(static_cast<char>(b));
    }
    appendReceivedText(status, FromDisplayText(kept));
}

std::string describeReply(const std::string& lastLetter, uint8_t reply) {
    switch (reply) {
    case kAck:
        return "ACK";
    case kNak: {
        const int32_t code = errorForLetter(lastLetter);
        const std::string charged = lastLetter.empty() ? "no command yet" : "command " + lastLetter;
        return "NAK (" + charged + ") -> " + errorForLog(code, errorText(code));
    }
    case 0x00:
        return "zero byte -> " + errorForLog(kConnectionError, errorText(kConnectionError));
    default:
        return "garbled reply " + common::hexByte(reply) + ", ignored";
    }
}

std::string describeBlock(const std::string& lastLetter, const std::vector<uint8_t>& block) {
    // Replies beyond this many are counted, not spelled out.
    constexpr std::size_t kShownReplies = 4;
    std::vector<std::string> replies;
    std::size_t moreReplies = 0, dropped = 0, afterZero = 0;
    bool zero = false;
    std::string kept;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const uint8_t b = block[i];
        if (b == 0x00) {
            zero = true;
            afterZero = block.size() - i - 1;
            break;
        }
        if (b == kAck || b == kNak) {
            if (replies.size() < kShownReplies)
                replies.push_back(describeReply(lastLetter, b));
            else
                ++moreReplies;
        } else if (isFilteredByte(b)) {
            ++dropped;
        } else {
            kept.push_back(static_cast<char>(b));
        }
    }
    std::string out = "unsolicited " + std::to_string(block.size()) + (block.size() == 1 ? " byte:" : " bytes:");
    const char* separator = " ";
    const auto add = [&out, &separator](const std::string& part) {
        out += separator;
        out += part;
        separator = ", ";
    };
    for (const std::string& reply : replies) add(reply);
    if (moreReplies) add(std::to_string(moreReplies) + " more ACK/NAK");
    if (!kept.empty()) add("text " + textForLog(FromDisplayText(kept)) + " appended");
    if (dropped) add(std::to_string(dropped) + " control " + (dropped == 1 ? "byte" : "bytes") + " dropped");
    if (zero) add("a zero byte ends it" + (afterZero ? ", " + std::to_string(afterZero) + " after it ignored" : std::string()));
    return out;
}

}  // namespace dislet
