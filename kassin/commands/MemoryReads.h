// Reading register memory into the caller's bytes, and the few settings
// that several operations look at (the active tape half, the open shift,
// the extension module).
#pragma once

#include <array>
#include <cstdint>

#include "kassin/link/RegisterLink.h"

namespace kassin {

// ReadMemory, then the data copied out of the reply buffer. False on a link failure.
bool ReadBytes(RegisterLink& link, std::uint8_t space, std::uint16_t address, int count, std::uint8_t* out);

// The largest read of whole 6-byte records that ReadMemory takes (256 bytes
// at most): 252 bytes, 42 records.
inline constexpr int kRecordBlockBytes = 252;
inline constexpr int kRecordBlockRecords = kRecordBlockBytes / 6;

// One ReadMemory of `records` consecutive 6-byte records (1 ... 42) from
// address on, into out (6 bytes a record). False on a link failure.
bool ReadRecordBlock(RegisterLink& link, std::uint8_t space, std::uint16_t address, int records, std::uint8_t* out);

template <std::size_t N>
bool ReadBytes(RegisterLink& link, std::uint8_t space, std::uint16_t address, std::array<std::uint8_t, N>& out) {
    return ReadBytes(link, space, address, static_cast<int>(N), out.data());
}

bool ReadByte(RegisterLink& link, std::uint8_t space, std::uint16_t address, std::uint8_t& out);

// Reads the control-tape number (2 bytes at 0x0015) and gives the active half's start.
bool ReadActiveHalfStart(RegisterLink& link, std::uint16_t& start);
// Reads the active half, then byte 0 of its shift record.
bool ReadShiftByte(RegisterLink& link, std::uint8_t& shiftByte);
// Reads the extension-module byte: present when its high nibble is 0.
bool ReadExtensionPresent(RegisterLink& link, bool& present);

}  // namespace kassin
