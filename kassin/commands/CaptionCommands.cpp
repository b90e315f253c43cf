/*
 * Reads and writes the register's captions in its settings memory, where a record is a sign byte
 * followed by the text in the device's character set.
 */
#include "kassin/commands/CaptionCommands.h"

#include <array>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/ResultCodes.h"
#include "kassin/link/DeviceCharset.h"

namespace kassin {
namespace {
constexpr int kShortCaptionSign = 2;
constexpr std::size_t kShortCaptionChars = 9;
constexpr std::size_t kCaptionChars = 16;

bool ValidPurpose(int purpose) { return purpose >= 0 && purpose < memory::kCaptionCount; }
}  // namespace

// Caption and CaptionSign are assigned only after a successful read; on an error they keep their
// values.
int GetCaption(RegisterLink& link, int purpose, std::string& Caption, int& CaptionSign) {
    if (!ValidPurpose(purpose)) return kWrongCaptionPurpose;
    std::array<std::uint8_t, memory::kCaptionBytes> record{};
    if (!ReadBytes(link, memory::kSettingsRead, memory::CaptionAddress(purpose), record)) return kNoLink;
    CaptionSign = record[0];
    // With sign 2 only the first 9 characters count; the rest of the record is ignored.
    const std::size_t chars = CaptionSign == kShortCaptionSign ? kShortCaptionChars : kCaptionChars;
    std::string text = FromDeviceText(record.data() + 1, chars);
    // For an all-blank text the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    Caption = text;
    return kOk;
}

int SetCaption(RegisterLink& link, int purpose, const std::string& Caption, int CaptionSign) {
    if (!ValidPurpose(purpose)) return kWrongCaptionPurpose;
    const std::uint16_t address = memory::CaptionAddress(purpose);
    if (!link.WriteMemoryByte(memory::kSettingsWrite, address, static_cast<std::uint8_t>(CaptionSign & 0xFF)))
        return kNoLink;
    // All 16 places are written, so no old text remains: a 5-character caption is followed by 11
    // blanks, and a longer one is cut at 16.
    for (std::size_t i = 0; i < kCaptionChars; ++i) {
        const std::uint8_t code = i < Caption.size() ? ToDeviceChar(Caption[i]) : ' ';
        if (!link.WriteMemoryByte(memory::kSettingsWrite, static_cast<std::uint16_t>(address + 1 + i), code))
            return kNoLink;
    }
    return kOk;
}

}  // namespace kassin
