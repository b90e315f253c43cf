#include "dislet/protocol/DisplayProtocol.h"

#include "dislet/protocol/DisplayLine.h"

namespace dislet {

DisplayProtocol::DisplayProtocol(platform::System& system, DisplayStatus& status)
    : status_(status), port_(system, [this](const std::vector<uint8_t>& block) { handleDisplayData(block); }) {}

void DisplayProtocol::pointAt(int comNumber) { port_.pointAt(comNumber); }

bool DisplayProtocol::open() { return port_.open(); }

void DisplayProtocol::close() { port_.close(); }

void DisplayProtocol::clearRange(int first, int last) { ExchangeCommand(clearRangeCommand(first, last)); }

void DisplayProtocol::clearAll() { ExchangeCommand(clearAllCommand()); }

void DisplayProtocol::setCursor(int position) { ExchangeCommand(cursorCommand(position)); }

void DisplayProtocol::selectCodeTable(int table) { ExchangeCommand(codeTableCommand(table)); }

void DisplayProtocol::setDisplaySpeed(uint8_t code) { ExchangeCommand(speedCommand(code)); }

void DisplayProtocol::saveDemo(int number) { ExchangeCommand(saveDemoCommand(number)); }

void DisplayProtocol::showDemo(int first, int second) { ExchangeCommand(showDemoCommand(first, second)); }

void DisplayProtocol::readBack() {
    status_.text.clear();
    port_.discardPending();
    port_.send(readBackCommand());
    port_.discardPending();
    std::string kept;
    for (int i = 0; i < kReadBackLength; ++i) {
        const std::optional<uint8_t> byte = port_.readByte();
        if (byte && !isFilteredByte(*byte)) kept.push_back(static_cast<char>(*byte));
    }
    appendReceivedText(status_, FromDisplayText(kept));
}

void DisplayProtocol::printerOn() { writeOnly(printerOnBytes()); }

void DisplayProtocol::printerOff() { writeOnly(printerOffBytes()); }

void DisplayProtocol::writeText(const std::string& cp1251) {
    const std::string converted = ToDisplayText(cp1251);
    writeOnly(Bytes(converted.begin(), converted.end()));
}

void DisplayProtocol::writeRawByte(uint8_t byte) { writeOnly(Bytes{byte}); }

void DisplayProtocol::handleDisplayData(const std::vector<uint8_t>& block) { HandleDisplayData(status_, block); }

void DisplayProtocol::ExchangeCommand(const FramedCommand& command) {
    status_.lastCommandLetter = std::string(1, command.replyLetter);
    port_.discardPending();
    port_.send(command.bytes);
    const std::optional<uint8_t> reply = port_.readByte();
    InterpretReply(status_, reply.value_or(0x00));
}

void DisplayProtocol::writeOnly(const Bytes& bytes) {
    if (!port_.isOpen()) {
        // Nothing can go out: say so, as a framed command on a closed port does.
        setConnectionError(status_);
        return;
    }
    port_.discardPending();
    port_.send(bytes);
}

}  // namespace dislet
