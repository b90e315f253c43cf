#include "kassin/commands/MemoryReads.h"

#include <algorithm>

#include "kassin/commands/RegisterMemoryMap.h"

namespace kassin {

bool ReadBytes(RegisterLink& link, std::uint8_t space, std::uint16_t address, int count, std::uint8_t* out) {
    if (!link.ReadMemory(space, address, count)) return false;
    // A count of 0 stands for 256 bytes, so out needs room for that many.
    std::copy_n(link.ReplyBuffer().begin(), count == 0 ? 256 : count, out);
    return true;
}

bool ReadRecordBlock(RegisterLink& link, std::uint8_t space, std::uint16_t address, int records, std::uint8_t* out) {
    // A bad count is refused before the link is used; 43 records would need 258 bytes.
    if (records < 1 || records > kRecordBlockRecords) return false;
    return ReadBytes(link, space, address, records * memory::kSaleRecordBytes, out);
}

bool ReadByte(RegisterLink& link, std::uint8_t space, std::uint16_t address, std::uint8_t& out) {
    return ReadBytes(link, space, address, 1, &out);
}

bool ReadActiveHalfStart(RegisterLink& link, std::uint16_t& start) {
    std::array<std::uint8_t, 2> tapeNumber{};
    if (!ReadBytes(link, memory::kSettingsRead, memory::kTapeNumber, tapeNumber)) return false;
    // Only the low byte of the tape number goes into choosing the half.
    start = memory::ActiveHalfStart(tapeNumber[1]);
    return true;
}

bool ReadShiftByte(RegisterLink& link, std::uint8_t& shiftByte) {
    std::uint16_t start = 0;
    return ReadActiveHalfStart(link, start) && ReadByte(link, memory::kTapeRead, start, shiftByte);
}

bool ReadExtensionPresent(RegisterLink& link, bool& present) {
    std::uint8_t module = 0;
    if (!ReadByte(link, memory::kSettingsRead, memory::kExtensionModule, module)) return false;
    present = (module >> 4) == 0;
    return true;
}

}  // namespace kassin
