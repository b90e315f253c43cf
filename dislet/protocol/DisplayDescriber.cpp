/*
 * Puts sent bytes, reply bytes and unsolicited blocks into words for the exchange log.
 * describeCommand recognises a frame by its control bytes and decodes it by letter, while the
 * reply functions use the last command's letter to name the error that a NAK stands for. The
 * functions only build strings and leave the display's status alone.
 */
#include "dislet/protocol/DisplayDescriber.h"

#include "common/ExchangeLog.h"
#include "common/Hex.h"
#include "dislet/protocol/DisplayErrors.h"
#include "dislet/protocol/DisplayReplies.h"
#include "dislet/protocol/DisplayText.h"

namespace dislet {
namespace {

// A parameter byte as the number it carries (0x30 + n), or in hex when it
// is below 0x30 and so carries none.
std::string parameter(uint8_t b) {
    if (b < 0x30) return "0x" + common::hexByte(b);
    return std::to_string(b - 0x30);
}

std::string describeFrame(const Bytes& f) {
    // The caller has checked that the frame has at least 4 bytes; a shorter one would make this
    // unsigned subtraction wrap around.
    const std::size_t params = f.size() - 4;
    const auto p = [&f](std::size_t i) { return f[3 + i]; };
    // A known letter with the wrong number of parameters breaks out of the switch and is reported
    // as an unknown frame.
    switch (f[2]) {
    case 'C':
        if (params == 2) return "clear " + parameter(p(0)) + ".." + parameter(p(1));
        break;
    case 'P':
        if (params == 1) return "cursor " + parameter(p(0));
        break;
    case 'I':
        // The check against 0x30 keeps the table number from falling below 1. 0x3A gives 58 - 48 +
        // 1 = 11, "Russia"; 0x3B gives 12, which has no name and is shown as a number alone.
        if (params == 2 && p(1) == kTableOrSpeedMark && p(0) >= 0x30) {
            const int table = p(0) - 0x30 + 1;
            const std::string name = codeTableName(table);
            return "code table " + std::to_string(table) + (name.empty() ? "" : " " + name);
        }
        break;
    case 'D':
        // Speed and demo frames share the letter D, so the mark has to be tested before the demo
        // case.
        if (params == 2 && p(1) == kTableOrSpeedMark) {
            const int32_t speed = speedOfCode(p(0));
            return speed ? "display speed " + std::to_string(speed) : "display speed, unknown code " + parameter(p(0));
        }
        if (params == 2) return "show demo " + parameter(p(0)) + ", " + parameter(p(1));
        break;
    case 'S':
        if (params == 1) return "save demo " + parameter(p(0));
        break;
    case 'T':
        if (params == 0) return "read back";
        break;
    default:
        break;
    }
    // A letter outside printable ASCII is shown as '?' so that no control byte gets into the log
    // line.
    return std::string("unknown frame, letter ") + static_cast<char>(f[2] >= 0x20 && f[2] < 0x7F ? f[2] : '?');
}

}  // namespace

std::string describeCommand(const Bytes& bytes) {
    // Four bytes is the shortest frame, one without parameters such as the read-back command.
    if (bytes.size() >= 4 && bytes[0] == kEot && bytes[1] == kSoh && bytes.back() == kEtb) return describeFrame(bytes);
    if (bytes == printerOnBytes()) return "printer on";
    if (bytes == printerOffBytes()) return "printer off";
    return "bytes";
}


std::string describeReply(const std::string& lastLetter, uint8_t reply) {
    switch (reply) {
    case kAck:
        return "ACK";
    case kNak: {
        // An empty or unknown letter gives code 0, which has no text, so the line then ends in
        // "error 0".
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

// Walks the block once, sorting bytes into replies, dropped control bytes and text, and then joins
// the non-empty groups with commas. The groups come out in a fixed order, so text that arrived
// before a NAK is still listed after it.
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
            // In a block of 5 bytes with the zero at index 2, 5 - 2 - 1 = 2 bytes are left unread.
            afterZero = block.size() - i - 1;
            break;
        }
        // ACK and NAK are tested before the filter so that they count as replies and not as
        // dropped bytes. With six of them, four are described and the line adds "2 more ACK/NAK".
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
    // The kept bytes are in the display's own encoding and are converted before they are quoted.
    if (!kept.empty()) add("text " + textForLog(FromDisplayText(kept)) + " appended");
    if (dropped) add(std::to_string(dropped) + " control " + (dropped == 1 ? "byte" : "bytes") + " dropped");
    if (zero) add("a zero byte ends it" + (afterZero ? ", " + std::to_string(afterZero) + " after it ignored" : std::string()));
    return out;
}


std::string errorForLog(int32_t code, const std::string& cp1251Text) {
    std::string out = "error " + std::to_string(code);
    if (!cp1251Text.empty()) out += ": " + plainForLog(cp1251Text);
    return out;
}

}  // namespace dislet
