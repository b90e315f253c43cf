/*
 * Reads the start-up options and typed commands of the simulator and applies them to a display
 * model. Options are parsed into a plain struct, stopping at the first error, and applied in a
 * separate step. At run time a typed line is split into words, checked, turned into a call on the
 * model or its reply policy, and answered with lines for the caller to print. Both paths share the
 * small parsers for letters, hex bytes and numbers.
 */
#include "sim/core/HexText.h"
#include "sim/display/DisplaySimConsole.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace sim {
namespace {

bool parseLetter(const std::string& word, char& letter) {
    if (word.size() != 1) return false;
    letter = word[0];
    return true;
}

bool parseHexByte(const std::string& word, std::uint8_t& byte) {
    // One or two digits, so 7 gives 0x07 and 1B gives 0x1B, while 100 is refused by its length.
    if (word.empty() || word.size() > 2) return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(word.c_str(), &end, 16);
    if (*end != 0) return false;
    byte = static_cast<std::uint8_t>(v);
    return true;
}

bool parseNumber(const std::string& word, long& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    value = std::strtol(word.c_str(), &end, 10);
    // The whole word has to be used up: 12ms stops at m and fails, as does a negative number.
    return *end == 0 && value >= 0;
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// "nak L", "silent L", "reply L HH", "normal L" -> the reply for L.
bool parseRule(const std::vector<std::string>& w, std::size_t at, char& letter, DisplayReply& reply) {
    // The rule starts at word 0 for a lasting answer and at word 1 after "next". The exact size
    // checks below turn away extra words. The letter may already be written when false comes back,
    // so callers use it only on true.
    if (w.size() < at + 2 || !parseLetter(w[at + 1], letter)) return false;
    const std::string& what = w[at];
    if (what == "nak" && w.size() == at + 2) reply = DisplayReply::nak();
    else if (what == "silent" && w.size() == at + 2) reply = DisplayReply::silence();
    else if (what == "normal" && w.size() == at + 2) reply = DisplayReply::normal();
    else if (what == "reply" && w.size() == at + 3) {
        std::uint8_t b = 0;
        if (!parseHexByte(w[at + 2], b)) return false;
        reply = DisplayReply::byteReply(b);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// The header declares it extern; without that declaration a const at namespace scope would be
// private to this file.
const char* const kDisplaySimUsage =
    "[--nak L]... [--silent] [--reply HH] [--reply-delay MS] [--readback-bytes N]";

bool parseHexBytes(const std::vector<std::string>& words, std::size_t from, Bytes& out) {
    // A start past the last word gives true with no bytes, so a caller that needs some must check
    // for that; after a failure out holds the bytes before the bad word.
    out.clear();
    for (std::size_t i = from; i < words.size(); ++i) {
        std::uint8_t b = 0;
        if (!parseHexByte(words[i], b)) return false;
        out.push_back(b);
    }
    return true;
}

DisplaySimOptions parseDisplaySimOptions(int argc, char** argv) {
    DisplaySimOptions o;
    // Moves i onto the value, so the loop does not read it as an option; null when the command
    // line ends there.
    auto value = [&](int& i) -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    for (int i = 1; i < argc && o.error.empty(); ++i) {
        const std::string a = argv[i];
        if (a == "--nak") {
            const char* v = value(i);
            char letter = 0;
            if (!v || !parseLetter(v, letter)) o.error = "--nak needs a letter";
            else o.nakLetters.push_back(letter);
        } else if (a == "--silent") {
            o.silent = true;
        } else if (a == "--reply") {
            const char* v = value(i);
            if (!v || !parseHexByte(v, o.replyByte)) o.error = "--reply needs a byte in hex";
            else o.replyByteSet = true;
        } else if (a == "--reply-delay") {
            const char* v = value(i);
            long ms = 0;
            if (!v || !parseNumber(v, ms)) o.error = "--reply-delay needs milliseconds";
            else o.replyDelayMs = static_cast<std::uint32_t>(ms);
        } else if (a == "--readback-bytes") {
            const char* v = value(i);
            long n = 0;
            if (!v || !parseNumber(v, n) || n > DisplayScreen::kWidth) o.error = "--readback-bytes needs 0..40";
            else o.readBackBytes = static_cast<int>(n);
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--pty-link") {
            // Skips the path too, which would otherwise be reported as an unknown option.
            ++i;   // the pty runner's, with its path
        } else if (a == "--no-pace" || a == "--verbose") {
            // the pty runner's
        } else {
            o.error = "unknown option " + a;
        }
    }
    return o;
}

void applyDisplaySimOptions(const DisplaySimOptions& o, DisplayModel& model) {
    DisplayReplyPolicy& replies = model.replies();
    replies.setBaseDelayMs(o.replyDelayMs);
    // The order decides: silence replaces the '*' byte rule, and letter rules go before '*'. With
    // --reply 06 --silent --nak C, clear gets NAK and the rest get no answer.
    if (o.replyByteSet) replies.always(DisplayReplyPolicy::kAnyCommand, DisplayReply::byteReply(o.replyByte));
    if (o.silent) replies.always(DisplayReplyPolicy::kAnyCommand, DisplayReply::silence());
    for (char letter : o.nakLetters) replies.always(letter, DisplayReply::nak());
    model.setReadBackLimit(o.readBackBytes);
}

ConsoleOutcome runConsoleLine(const std::string& line, DisplayModel& model) {
    ConsoleOutcome outcome;
    const std::vector<std::string> w = wordsOf(line);
    if (w.empty()) return outcome;
    const std::string& command = w[0];
    // Hands back a copy of the outcome with the error line added, so a failing branch can return
    // it directly.
    auto fail = [&](const std::string& why) {
        outcome.lines.push_back("ERROR " + why + ": " + line);
        return outcome;
    };

    if (command == "send" || command == "send-after") {
        long delay = 0;
        std::size_t from = 1;
        if (command == "send-after") {
            if (w.size() < 2 || !parseNumber(w[1], delay)) return fail("bad delay");
            from = 2;
        }
        Bytes bytes;
        if (!parseHexBytes(w, from, bytes) || bytes.empty()) return fail("bad bytes");
        model.sendUnsolicited(bytes, static_cast<std::uint32_t>(delay));
        // The line send-after 500 41 42 reports SENT 41 42 after 500 ms; a delay of 0 leaves the
        // ending out.
        outcome.lines.push_back("SENT " + hexText(bytes) + (delay ? " after " + std::to_string(delay) + " ms" : ""));
    } else if (command == "next") {
        char letter = 0;
        DisplayReply reply;
        if (!parseRule(w, 1, letter, reply)) return fail("bad rule");
        model.replies().once(letter, reply);
        outcome.lines.push_back("OK " + line);
    } else if (command == "nak" || command == "silent" || command == "reply" || command == "normal") {
        char letter = 0;
        DisplayReply reply;
        if (!parseRule(w, 0, letter, reply)) return fail("bad rule");
        model.replies().always(letter, reply);
        outcome.lines.push_back("OK " + line);
    } else if (command == "reset" && w.size() == 1) {
        // The read-back limit is not a reply rule and keeps its value.
        model.replies().reset();
        outcome.lines.push_back("OK reset");
    } else if (command == "readback-bytes" && w.size() == 2) {
        long n = 0;
        if (!parseNumber(w[1], n) || n > DisplayScreen::kWidth) return fail("bad count");
        model.setReadBackLimit(static_cast<int>(n));
        outcome.lines.push_back("OK " + line);
    } else if (command == "screen" && w.size() == 1) {
        outcome.lines.push_back(screenLine(model));
    } else if (command == "quit" && w.size() == 1) {
        outcome.quit = true;
    } else {
        // Also reached by known words with a wrong count, such as "screen 1".
        return fail("unknown command");
    }
    return outcome;
}

// The main loop compares this line with the last one it printed, so a cursor move alone prints
// nothing.
std::string screenLine(const DisplayModel& model) { return "DISPLAY |" + model.screenUtf8() + "|"; }

}  // namespace sim
