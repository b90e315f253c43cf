/*
 * Answers two requests over the register link: a snapshot of the register's identity and state,
 * and a paper feed. GetStatus fills one field after another and returns kNoLink at the first read
 * that fails. Outputs set before that keep their new values and later ones stay untouched, so the
 * set is complete only after kOk.
 */
#include "kassin/commands/StatusCommands.h"

#include <array>

#include "common/Hex.h"
#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/ResultCodes.h"

namespace kassin {

std::string VersionText(std::uint8_t version) {
    return std::string{common::hexDigit(version >> 4), '.', common::hexDigit(version)};
}

int GetStatus(RegisterLink& link, std::string& Version, std::string& FMVersion, std::string& SerialNumber,
              int& Fiscal, int& BasePLU, int& MaxDidit, int& Session) {
    std::array<std::uint8_t, 4> serial{};
    if (!ReadBytes(link, memory::kTapeRead, memory::kSerialNumber, serial)) return kNoLink;
    SerialNumber = common::hexDigits(serial.data(), serial.size());

    std::uint8_t byte = 0;
    if (!ReadByte(link, memory::kSettingsRead, memory::kProgramVersion, byte)) return kNoLink;
    Version = VersionText(byte);

    if (!link.ReadByteReply(memory::kFmVersionCommand, 0, 0)) return kNoLink;
    // Taken from the reply buffer at once, because the next block received overwrites it.
    FMVersion = VersionText(link.ReplyBuffer()[0]);

    if (!ReadByte(link, memory::kTapeRead, memory::kFiscalMode, byte)) return kNoLink;
    Fiscal = byte == 0xFF ? 0 : 1;

    if (!ReadByte(link, memory::kSettingsRead, memory::kExtensionModule, byte)) return kNoLink;
    BasePLU = (byte >> 4) == 0 ? memory::kExtendedBasePlu : memory::kBasePlu;

    if (!ReadByte(link, memory::kSettingsRead, memory::kDigitCapacity, byte)) return kNoLink;
    // High nibble less one: 0x90 gives 8, and a zero nibble gives -1.
    MaxDidit = (byte >> 4) - 1;

    std::uint8_t shift = 0;
    if (!ReadShiftByte(link, shift)) return kNoLink;
    Session = shift == memory::kNoShift ? 0 : 1;
    return kOk;
}

int MovePaper(RegisterLink& link) {
    if (!link.SendHeaderNoWait(memory::kPaperFeedCommand, 0, 0)) return kNoLink;
    // A plain sleep that pumps no window messages, so the calling thread is blocked meanwhile.
    link.Pause(250);
    return kOk;
}

}  // namespace kassin
