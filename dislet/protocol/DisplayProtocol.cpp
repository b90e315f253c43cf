#include "dislet/protocol/DisplayProtocol.h"

#include "dislet/protocol/DisplayLine.h"

namespace dislet {
namespace {

// The log of a protocol made without one: never opened, so never on.
common::ExchangeLog& noLog() {
    static common::ExchangeLog off;
    return off;
}

// Texts longer than this are shown cut in the log (the hex column shows the bytes).
constexpr std::size_t kShownTextLength = 120;

std::string shownText(const std::string& cp1251) {
    if (cp1251.size() <= kShownTextLength) return textForLog(cp1251);
    return textForLog(cp1251.substr(0, kShownTextLength)) + "... (" + std::to_string(cp1251.size()) + " characters)";
}

std::string atPosition(int position) { return position > 0 ? " at position " + std::to_string(position) : ""; }

}  // namespace

DisplayProtocol::DisplayProtocol(platform::System& system, DisplayStatus& status)
    : DisplayProtocol(system, status, noLog()) {}

DisplayProtocol::DisplayProtocol(platform::System& system, DisplayStatus& status, common::ExchangeLog& log)
    : status_(status),
      log_(log),
      clock_(system.clock()),
      port_(system, [this](const std::vector<uint8_t>& block) { handleDisplayData(block); }) {}

void DisplayProtocol::pointAt(int comNumber) { port_.pointAt(comNumber); }

bool DisplayProtocol::open() {
    if (port_.isOpen()) return true;
    const bool opened = port_.open();
    if (log_.on()) log_.note(portName() + (opened ? " opened, 9600 8N1" : " could not be opened"));
    return opened;
}

void DisplayProtocol::close() {
    const bool wasOpen = port_.isOpen();
    port_.close();
    if (wasOpen && log_.on()) log_.note(portName() + " closed");
}

std::string DisplayProtocol::portName() const { return "port COM" + std::to_string(port_.pointedAt()); }

void DisplayProtocol::clearRange(int first, int last) { ExchangeCommand(clearRangeCommand(first, last)); }

void DisplayProtocol::clearAll() { ExchangeCommand(clearAllCommand()); }

void DisplayProtocol::setCursor(int position) { ExchangeCommand(cursorCommand(position)); }

void DisplayProtocol::selectCodeTable(int table) { ExchangeCommand(codeTableCommand(table)); }

void DisplayProtocol::setDisplaySpeed(uint8_t code) { ExchangeCommand(speedCommand(code)); }

void DisplayProtocol::saveDemo(int number) { ExchangeCommand(saveDemoCommand(number)); }

void DisplayProtocol::showDemo(int first, int second) { ExchangeCommand(showDemoCommand(first, second)); }

void DisplayProtocol::readBack() {
    status_.text.clear();
    const Bytes command = readBackCommand();
    const bool wasOpen = port_.isOpen();
    const std::string what = log_.on() ? describeCommand(command) : std::string();
    discardPending("before", what);
    if (log_.on()) {
        if (wasOpen)
            log_.sent(command, what);
        else
            log_.note("port closed: " + what + " not sent, String emptied");
    }
    port_.send(command);
    discardPending("after", what);
    const uint64_t start = log_.on() ? clock_.now() : 0;
    Bytes got;
    std::string kept;
    for (int i = 0; i < kReadBackLength; ++i) {
        const std::optional<uint8_t> byte = port_.readByte();
        if (!byte) continue;
        if (log_.on()) got.push_back(*byte);
        if (!isFilteredByte(*byte)) kept.push_back(static_cast<char>(*byte));
    }
    const std::string text = FromDisplayText(kept);
    appendReceivedText(status_, text);
    if (!log_.on() || !wasOpen) return;
    const std::string count = std::to_string(got.size()) + " of " + std::to_string(kReadBackLength) + " bytes";
    if (got.empty()) {
        log_.note("read back: no byte in " + std::to_string(kReadBackLength) + " reads, " +
                  common::milliseconds(clock_.now() - start));
        return;
    }
    std::string description = "read back " + count;
    if (got.size() < static_cast<std::size_t>(kReadBackLength))
        description += ", " + std::to_string(kReadBackLength - got.size()) + " reads timed out";
    if (got.size() > kept.size()) description += ", " + std::to_string(got.size() - kept.size()) + " control bytes dropped";
    description += ": text " + shownText(text) + " appended";
    log_.received(got, description);
}

void DisplayProtocol::printerOn() { writeOnly(printerOnBytes(), log_.on() ? "printer on" : ""); }

void DisplayProtocol::printerOff() { writeOnly(printerOffBytes(), log_.on() ? "printer off" : ""); }

void DisplayProtocol::writeText(const std::string& cp1251, int position) {
    const std::string converted = ToDisplayText(cp1251);
    const Bytes bytes(converted.begin(), converted.end());
    // The text as the display will show it (the display has no Ё).
    writeOnly(bytes, log_.on() ? "text " + shownText(FromDisplayText(converted)) + atPosition(position) : "");
}

void DisplayProtocol::writeRawByte(uint8_t byte, int position) {
    writeOnly(Bytes{byte}, log_.on() ? "raw byte " + common::hexByte(byte) + atPosition(position) : "");
}

void DisplayProtocol::handleDisplayData(const std::vector<uint8_t>& block) {
    if (log_.on()) log_.received(block, describeBlock(status_.lastCommandLetter, block));
    HandleDisplayData(status_, block);
}

void DisplayProtocol::ExchangeCommand(const FramedCommand& command) {
    status_.lastCommandLetter = std::string(1, command.replyLetter);
    const bool wasOpen = port_.isOpen();
    const std::string what = log_.on() ? describeCommand(command.bytes) : std::string();
    discardPending("before", what);
    if (wasOpen && log_.on()) log_.sent(command.bytes, what);
    port_.send(command.bytes);
    const uint64_t start = log_.on() ? clock_.now() : 0;
    const std::optional<uint8_t> reply = port_.readByte();
    InterpretReply(status_, reply.value_or(0x00));
    if (!log_.on()) return;
    const std::string outcome = errorForLog(status_.codeError, status_.errorDescription);
    if (!wasOpen)
        log_.note("port closed: " + what + " not sent, no reply -> " + outcome);
    else if (reply)
        log_.received(&*reply, 1, describeReply(status_.lastCommandLetter, *reply));
    else
        log_.note("no reply in " + common::milliseconds(clock_.now() - start) + " -> " + outcome);
}

void DisplayProtocol::writeOnly(const Bytes& bytes, const std::string& what) {
    if (!port_.isOpen()) {
        // Nothing can go out: say so, as a framed command on a closed port does.
        setConnectionError(status_);
        if (log_.on()) log_.note("port closed: " + what + " not sent -> " + errorForLog(status_.codeError, status_.errorDescription));
        return;
    }
    discardPending("before", what);
    if (log_.on()) log_.sent(bytes, what);
    port_.send(bytes);
}

void DisplayProtocol::discardPending(const char* when, const std::string& what) {
    if (log_.on()) {
        const std::size_t waiting = port_.pendingInput();
        if (waiting > 0)
            log_.note(std::string("purge ") + when + " " + what + ": " + std::to_string(waiting) +
                      (waiting == 1 ? " byte" : " bytes") + " of input discarded");
    }
    port_.discardPending();
}

}  // namespace dislet
