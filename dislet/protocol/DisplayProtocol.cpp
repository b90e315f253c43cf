/*
 * Carries out the display's operations over the port and records the outcome in the shared status
 * and the exchange log. Framed commands send, wait for a one-byte reply and interpret it; text,
 * raw bytes and printer switches are written without waiting for a reply; read-back collects a run
 * of bytes as text. These paths first try to reopen a lost port and then discard stale input, and
 * check whether the port is open only after that. Unsolicited blocks come in from the port's poll
 * through handleDisplayData.
 */
#include "dislet/protocol/DisplayProtocol.h"
#include "dislet/protocol/DisplayDescriber.h"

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

// A text of 150 characters is logged as its first 120 followed by "... (150 characters)". The cut
// is made on the single-byte 1251 string, so it cannot split a character.
std::string shownText(const std::string& cp1251) {
    if (cp1251.size() <= kShownTextLength) return textForLog(cp1251);
    return textForLog(cp1251.substr(0, kShownTextLength)) + "... (" + std::to_string(cp1251.size()) + " characters)";
}

// A position of 0 or less adds nothing to the log line.
std::string atPosition(int position) { return position > 0 ? " at position " + std::to_string(position) : ""; }

}  // namespace

DisplayProtocol::DisplayProtocol(platform::System& system, DisplayStatus& status)
    : DisplayProtocol(system, status, noLog()) {}

// The port's two handlers capture this, so the object must stay at one address while the port
// exists.
DisplayProtocol::DisplayProtocol(platform::System& system, DisplayStatus& status, common::ExchangeLog& log)
    : status_(status),
      log_(log),
      clock_(system.clock()),
      port_(
          system, [this](const std::vector<uint8_t>& block) { handleDisplayData(block); },
          [this](int comNumber) {
              log_.note([&] {
                  return "port COM" + std::to_string(comNumber) +
                         ": the device is gone, port closed (opened again at the next call)";
              });
          }) {}

DisplayProtocol::~DisplayProtocol() { close(); }

void DisplayProtocol::pointAt(int comNumber) { port_.pointAt(comNumber); }

std::string DisplayProtocol::settingsForLog() const {
    return "COM" + std::to_string(port_.pointedAt()) + ", " + std::to_string(displayLineSettings().baud) + " baud";
}

bool DisplayProtocol::open() {
    // Returning here keeps repeated calls on an open port from adding an "opened" line to the log.
    if (port_.isOpen()) return true;
    const bool opened = port_.open();
    log_.note([&] { return portName() + (opened ? " opened, 9600 8N1" : " could not be opened"); });
    return opened;
}

void DisplayProtocol::close() {
    // Read before closing, because afterwards the port no longer tells whether there was anything
    // to close.
    const bool wasOpen = port_.isOpen();
    port_.close();
    if (wasOpen) log_.note([&] { return portName() + " closed"; });
}

std::string DisplayProtocol::portName() const { return "port COM" + std::to_string(port_.pointedAt()); }

void DisplayProtocol::reopenIfLost() {
    if (!port_.lost()) return;
    // Fetched first, since a successful reopen resets the lost number to 0 and the log line still
    // needs it.
    const int number = port_.lostNumber();
    const bool reopened = port_.reopenIfLost();
    log_.note([&] {
        return "port COM" + std::to_string(number) +
               (reopened ? " opened again, 9600 8N1" : " is gone and cannot be opened again");
    });
}

void DisplayProtocol::notTaken(const std::function<std::string()>& what) {
    // The status is set before the note is built, because the note quotes the error from it.
    setConnectionError(status_);
    log_.note([&] {
        return what() + ": the port did not take the bytes -> " + errorForLog(status_.lastError, status_.errorDescription);
    });
}

void DisplayProtocol::clearRange(int first, int last) { ExchangeCommand(clearRangeCommand(first, last)); }

void DisplayProtocol::clearAll() { ExchangeCommand(clearAllCommand()); }

void DisplayProtocol::setCursor(int position) { ExchangeCommand(cursorCommand(position)); }

void DisplayProtocol::selectCodeTable(int table) { ExchangeCommand(codeTableCommand(table)); }

// Takes the code byte that speedCode returns, not a baud rate.
void DisplayProtocol::setDisplaySpeed(uint8_t code) { ExchangeCommand(speedCommand(code)); }

void DisplayProtocol::saveDemo(int number) { ExchangeCommand(saveDemoCommand(number)); }

void DisplayProtocol::showDemo(int first, int second) { ExchangeCommand(showDemoCommand(first, second)); }

// Empties the status text, sends the command and makes 40 one-byte reads, then appends what came
// as converted text. A failed send or a lost device sets the connection error and returns early. A
// port that was simply closed runs on through the loop, where the reads return at once with
// nothing, and no error is set.
void DisplayProtocol::readBack() {
    status_.text.clear();
    const Bytes command = readBackCommand();
    reopenIfLost();
    const auto what = [&] { return describeCommand(command); };
    discardPending("before", what);   // may find the device gone
    // Taken after the discard, which can itself discover that the device is gone.
    const bool wasOpen = port_.isOpen();
    if (!wasOpen && port_.lost()) {
        // Not a port the script closed: one whose device is gone.
        notTaken([&] { return "port gone: " + what() + " not sent, String emptied"; });
        return;
    }
    if (wasOpen)
        log_.sent(command, what);
    else
        log_.note([&] { return "port closed: " + what() + " not sent, String emptied"; });
    if (wasOpen && !port_.send(command)) {
        notTaken(what);
        return;
    }
    // Drops input that arrived up to the end of the send, so that it is not mistaken for the
    // answer. The purge covers output too, which is why send waits for the bytes to leave.
    discardPending("after", what);
    const uint64_t start = clock_.now();
    Bytes got;
    std::string kept;
    for (int i = 0; i < kReadBackLength; ++i) {
        const std::optional<uint8_t> byte = port_.readByte();
        // A timed-out read uses up one of the 40 turns but does not end the loop. A silent display
        // on an open port therefore takes up to 40 * 200 ms = 8 seconds.
        if (!byte) continue;
        got.push_back(*byte);
        // got keeps the raw bytes for the log, while kept leaves out the filtered ones; the
        // difference in size is the number of dropped bytes.
        if (!isFilteredByte(*byte)) kept.push_back(static_cast<char>(*byte));
    }
    const std::string text = FromDisplayText(kept);
    appendReceivedText(status_, text);
    // The closed port was already logged above, so there is nothing more to report.
    if (!wasOpen) return;
    if (got.empty()) {
        log_.note([&] {
            return "read back: no byte in " + std::to_string(kReadBackLength) + " reads, " +
                   common::milliseconds(clock_.now() - start);
        });
        return;
    }
    log_.received(got, [&] {
        // With 38 bytes received and 3 of them filtered, this reads "read back 38 of 40 bytes, 2
        // reads timed out, 3 control bytes dropped", followed by the text.
        std::string description =
            "read back " + std::to_string(got.size()) + " of " + std::to_string(kReadBackLength) + " bytes";
        if (got.size() < static_cast<std::size_t>(kReadBackLength))
            description += ", " + std::to_string(kReadBackLength - got.size()) + " reads timed out";
        if (got.size() > kept.size())
            description += ", " + std::to_string(got.size() - kept.size()) + " control bytes dropped";
        return description + ": text " + shownText(text) + " appended";
    });
}

void DisplayProtocol::printerOn() { writeOnly(printerOnBytes(), [] { return std::string("printer on"); }); }

void DisplayProtocol::printerOff() { writeOnly(printerOffBytes(), [] { return std::string("printer off"); }); }

// The position is used only in the log line; it does not move the cursor.
void DisplayProtocol::writeText(const std::string& cp1251, int position) {
    const std::string converted = ToDisplayText(cp1251);
    const Bytes bytes(converted.begin(), converted.end());
    // The text as the display will show it (the display has no Ё).
    writeOnly(bytes, [&] { return "text " + shownText(FromDisplayText(converted)) + atPosition(position); });
}

// The byte goes out as given, without the conversion that writeText applies.
void DisplayProtocol::writeRawByte(uint8_t byte, int position) {
    writeOnly(Bytes{byte}, [&] { return "raw byte " + common::hexByte(byte) + atPosition(position); });
}

void DisplayProtocol::handleDisplayData(const std::vector<uint8_t>& block) {
    // Logged before the block is handled, so the description uses the command letter as it stood
    // when the block arrived.
    log_.received(block, [&] { return describeBlock(status_.lastCommandLetter, block); });
    HandleDisplayData(status_, block);
}

// The shared path of the framed commands. A port that does not take the bytes ends the call with
// the connection error; otherwise one reply byte is read and handed to InterpretReply, which
// updates the status.
void DisplayProtocol::ExchangeCommand(const FramedCommand& command) {
    // Set before anything is sent, so that a refusal is charged to this command, including one
    // that arrives late through the poll.
    status_.lastCommandLetter = std::string(1, command.replyLetter);
    reopenIfLost();
    const auto what = [&] { return describeCommand(command.bytes); };
    discardPending("before", what);   // may find the device gone
    const bool wasOpen = port_.isOpen();
    if (wasOpen) log_.sent(command.bytes, what);
    if (wasOpen && !port_.send(command.bytes)) {
        notTaken(what);
        return;
    }
    const uint64_t start = clock_.now();
    const std::optional<uint8_t> reply = port_.readByte();
    // A missing reply is passed on as 0x00 and so is treated like a zero byte from the display. A
    // closed port ends up here too, because readByte then returns nothing at once.
    InterpretReply(status_, reply.value_or(0x00));
    // Evaluated after InterpretReply, so the log shows the error this exchange left in the status.
    const auto outcome = [&] { return errorForLog(status_.lastError, status_.errorDescription); };
    if (!wasOpen)
        log_.note([&] { return "port closed: " + what() + " not sent, no reply -> " + outcome(); });
    else if (reply)
        log_.received(&*reply, 1, [&] { return describeReply(status_.lastCommandLetter, *reply); });
    else
        log_.note([&] { return "no reply in " + common::milliseconds(clock_.now() - start) + " -> " + outcome(); });
}

// The shared path for bytes that get no reply. Success leaves the status untouched, so an error
// from an earlier command stays there; a closed port or an incomplete write sets the connection
// error.
void DisplayProtocol::writeOnly(const Bytes& bytes, const std::function<std::string()>& what) {
    reopenIfLost();
    discardPending("before", what);   // may find the device gone
    if (!port_.isOpen()) {
        // Nothing can go out: say so, as a framed command on a closed port does.
        setConnectionError(status_);
        log_.note([&] {
            return "port closed: " + what() + " not sent -> " + errorForLog(status_.lastError, status_.errorDescription);
        });
        return;
    }
    log_.sent(bytes, what);
    if (!port_.send(bytes)) notTaken(what);
}

void DisplayProtocol::discardPending(const char* when, const std::function<std::string()>& what) {
    // Only the log asks how much input the purge drops.
    log_.note([&] {
        // Counted before the purge below, which empties the queue. This call can also find the
        // device gone, and the purge then does nothing because the port is closed.
        const std::size_t waiting = port_.pendingInput();
        if (waiting == 0) return std::string();
        return std::string("purge ") + when + " " + what() + ": " + std::to_string(waiting) +
               (waiting == 1 ? " byte" : " bytes") + " of input discarded";
    });
    port_.discardPending();
}

}  // namespace dislet
