// The display's operations as the extension object uses them. Framed
// commands are exchanged (LastCommandLetter set, both directions discarded,
// the frame written, one reply byte read and interpreted); the printer
// switches, text and raw bytes are write-only (both directions discarded,
// then written, nothing read; on a closed port nothing is written and code 1
// is recorded, as for an exchange); the read-back collects up to 40 bytes of
// text. Parameters are taken as given: the extension object checks ranges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    // The status must outlive the protocol.
    DisplayProtocol(platform::System& system, DisplayStatus& status);
    DisplayProtocol(const DisplayProtocol&) = delete;
    DisplayProtocol& operator=(const DisplayProtocol&) = delete;

    void pointAt(int comNumber);   // takes effect only while closed
    int pointedAt() const { return port_.pointedAt(); }
    bool open();                   // true when open (also already open); records nothing
    void close();
    bool isOpen() const { return port_.isOpen(); }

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
    void printerOn();
    void printerOff();
    void writeText(const std::string& cp1251);   // in the display's encoding
    void writeRawByte(uint8_t byte);             // as it is

    // A block of unsolicited input (what the poll delivers).
    void handleDisplayData(const std::vector<uint8_t>& block);

private:
    void ExchangeCommand(const FramedCommand& command);
    void writeOnly(const Bytes& bytes);

    DisplayStatus& status_;
    DisplayPort port_;
};

}  // namespace dislet
