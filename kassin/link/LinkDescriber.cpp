/*
 * Turns link frames into the short texts of the exchange log, using only the link's own commands
 * and the four memory spaces. Header sorts a command into link command, read, byte write or block
 * write, and asks the virtual MemoryName and SecretMemory for what a derived describer knows about
 * the address. The defaults here add no names and hide no memory, so a layer that knows where
 * passwords lie has to override them.
 */
#include "kassin/link/LinkDescriber.h"

#include "common/ExchangeLog.h"
#include "kassin/link/BaudRates.h"
#include "kassin/link/LinkFrames.h"

namespace kassin {
namespace {

// The memory spaces by read and write command.
bool IsRead(std::uint8_t command) { return command == 0x01 || command == 0x03 || command == 0x05 || command == 0x07; }
// A byte write carries its value in the header's count field, while a block write carries a length
// there and sends the data separately. Mixing the two groups up would log a value as a length.
bool IsByteWrite(std::uint8_t command) { return command == 0x02 || command == 0x04; }
bool IsBlockWrite(std::uint8_t command) { return command == 0x06 || command == 0x08; }

}  // namespace

const char* SpaceName(std::uint8_t command) {
    switch (command) {
    case 0x01: case 0x02: return "settings";
    case 0x03: case 0x04: return "extension";
    case 0x05: case 0x06: return "tape";
    case 0x07: case 0x08: return "PLU names";
    default: return "";
    }
}

// An empty name makes Header leave the name out and log just the space and the address.
std::string LinkDescriber::MemoryName(std::uint8_t, std::uint16_t, int) const { return std::string(); }

std::string LinkDescriber::Header(std::uint8_t command, std::uint16_t address, std::uint8_t count) const {
    switch (command) {
    case kLinkCheckCommand: return "link check";
    case kSwitchBaudCommand: {
        // The count byte carries 0xFF minus the speed index: 0xFB gives index 4, 11520 baud. Other
        // bytes give indexes up to 255, hence the check before the table is used.
        const int index = 0xFF - count;
        return ValidBaudIndex(index)
                   ? "speed switch to " + std::to_string(BaudRateTable[static_cast<std::size_t>(index)]) + " baud"
                   : "speed switch, index " + std::to_string(index);
    }
    case kExecutePrefixCommand: return "execute prefix";
    case 0x09: return "read fiscal-memory version";
    case 0x0B: return "read time";
    case 0x0C: return "read date";
    case 0x0D: return "paper feed";
    default: break;
    }
    const std::string where = std::string(SpaceName(command)) + " " + common::hexWord(address);
    if (IsRead(command)) {
        // A count byte of 0 means 256, because a full block's length does not fit in one byte.
        const int n = count == 0 ? 256 : count;
        const std::string what = MemoryName(command, address, n);
        return "read " + where + (what.empty() ? "" : " " + what) + ", " + common::plural(static_cast<std::size_t>(n), "byte");
    }
    if (IsByteWrite(command)) {
        // MemoryName is keyed by the read command, which is one below its write command: 0x02 is
        // looked up as 0x01. SecretMemory gets the write command itself, so an override must
        // recognise both.
        const std::string what = MemoryName(static_cast<std::uint8_t>(command - 1), address, 1);
        const std::string value = SecretMemory(command, address, 1) ? "**" : common::hexByte(count);
        return "write " + where + (what.empty() ? "" : " " + what) + " = " + value;
    }
    if (IsBlockWrite(command)) {
        const int n = count == 0 ? 256 : count;
        const std::string what = MemoryName(static_cast<std::uint8_t>(command - 1), address, n);
        return "write " + where + (what.empty() ? "" : " " + what) + ", " + common::plural(static_cast<std::size_t>(n), "byte");
    }
    return "command " + common::hexByte(command) + " " + common::hexWord(address) + " count " + std::to_string(count);
}

// With an empty text the link falls back on its own wording for the block.
std::string LinkDescriber::Data(std::uint8_t, std::uint16_t, const std::uint8_t*, std::size_t) const {
    return std::string();
}

// Names the code alone and leaves the data bytes out of the text.
std::string LinkDescriber::Execute(std::uint8_t code, const ExecuteData&) const {
    return "execute code " + common::hexByte(code);
}

std::string LinkDescriber::Result(int code) const { return "result " + std::to_string(code); }

std::string LinkDescriber::MissingResult(const std::string& waited) const { return "no result byte in " + waited; }

// The mode password travels in execute code 0.
bool LinkDescriber::SecretExecute(std::uint8_t code) const { return code == 0x00; }

bool LinkDescriber::SecretMemory(std::uint8_t, std::uint16_t, int) const { return false; }

const LinkDescriber& PlainLinkDescriber() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const LinkDescriber plain;
    return plain;
}

}  // namespace kassin
