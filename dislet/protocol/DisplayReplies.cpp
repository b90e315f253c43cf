#include "dislet/protocol/DisplayReplies.h"

#include <string>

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
        // The loop stops before InterpretReply sees the zero, so within a block a 0x00 never
        // records the connection error, as it does when it is a single reply.
        if (b == 0x00) break;
        // With several replies in one block the last decides the code: 15 06 ends at 0.
        InterpretReply(status, b);
        if (!isFilteredByte(b)) kept.push_back(static_cast<char>(b));
    }
    appendReceivedText(status, FromDisplayText(kept));
}

}  // namespace dislet
