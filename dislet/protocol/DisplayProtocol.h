// The display's operations as the extension object uses them. Framed
// commands are exchanged (LastCommandLetter set, both directions discarded,
// the frame written, one reply byte read and interpreted); the printer
// switches, text and raw bytes are write-only (both directions discarded,
// then written, nothing read; on a closed port nothing is written and code 1
// is recorded, as for an exchange); the read-back collects up to 40 bytes of
// text. Parameters are taken as given: the extension object checks ranges.
// With an exchange log switched on, each frame and write is logged with what
// it is, each reply with what it does, and every purge that dropped bytes,
// every block of unsolicited input and each open and close of the port.
//
// A port whose device went away (the adapter was pulled) is lost: every
// operation first opens the same COM port again, and while that fails it
// answers as on a closed port. A write the port did not take (short, or an
// error) records code 1, as a closed port does, and nothing is read after it.
#pragma once

#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ExchangeLog.h"
#include "dislet/protocol/DisplayCommands.h"
#include "dislet/protocol/DisplayErrors.h"
#include "dislet/protocol/DisplayPort.h"
#include "dislet/protocol/DisplayReplies.h"
#include "dislet/protocol/DisplayStatus.h"
#include "dislet/protocol/DisplayText.h"
#include "platform/System.h"

namespace dislet {

class DisplayProtocol {
public:
    // Creates the port object (closed, pointed at COM1) and its poll timer.
    // The status and the log must outlive the protocol; without a log
    // nothing is logged.
    DisplayProtocol(platform::System& system, DisplayStatus& status);
    DisplayProtocol(platform::System& system, DisplayStatus& status, common::ExchangeLog& log);
    DisplayProtocol(const DisplayProtocol&) = delete;
    DisplayProtocol& operator=(const DisplayProtocol&) = delete;
    ~DisplayProtocol();   // closes the port, with its line in the log

    void pointAt(int comNumber);   // takes effect only while closed
    int pointedAt() const { return port_.pointedAt(); }
    bool open();                   // true when open (also already open); records nothing
    void close();
    // The port and its line, for the log's header: "COM2, 9600 baud".
    std::string settingsForLog() const;
    bool isOpen() const { return port_.isOpen(); }
    // The device went away and its port could not be opened again yet.
    bool portLost() const { return port_.lost(); }

    // Exchanges.
    void clearRange(int first, int last);
    void clearAll();
    void setCursor(int position);
    void selectCodeTable(int table);          // outside 1..11 sent as 11
    void setDisplaySpeed(uint8_t speedCode);  // the code of speedCode()
    void saveDemo(int number);
    void showDemo(int first, int second);

    // Empties the status text, then appends what the display answers to 04 01 54 17.
    void readBack();

    // Write-only; on a closed port they record code 1 and send nothing.
    // `position` is where the extension object counts the cursor, for the
    // log only (0: not said).
    void printerOn();
    void printerOff();
    void writeText(const std::string& cp1251, int position = 0);   // in the display's encoding
    void writeRawByte(uint8_t byte, int position = 0);             // as it is

    // A block of unsolicited input (what the poll delivers).
    void handleDisplayData(const std::vector<uint8_t>& block);

private:
    void ExchangeCommand(const FramedCommand& command);
    // Before an operation speaks: the lost port opened again (logged).
    void reopenIfLost();
    // Code 1 for bytes the port did not take (logged with `what`).
    void notTaken(const std::function<std::string()>& what);
    // `what` is the log's description, built by the caller only while the log is on.
    // `what` names the bytes for the log (called only while it is on).
    void writeOnly(const Bytes& bytes, const std::function<std::string()>& what);
    // Discards both directions; the log tells when input bytes were dropped
    // ("before" or "after" the command `what`).
    void discardPending(const char* when, const std::function<std::string()>& what);
    std::string portName() const;

    DisplayStatus& status_;
    common::ExchangeLog& log_;
    platform::Clock& clock_;
    DisplayPort port_;
};

}  // namespace dislet
