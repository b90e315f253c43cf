/*
 * Holds the simulated register's four byte spaces and gives them their starting state. Single-byte
 * access goes through get() and set(), and block and big-endian number access is built on those
 * two, so 16-bit wrapping and journalling work the same for each. reset() fills whole regions
 * directly and uses setNumber() for multi-byte values. The shift state and the active tape half
 * are not stored apart but worked out from the settings and tape bytes on each call.
 */
#include "sim/zelvar15/Zelvar15Memory.h"

namespace sim {

const char* spaceName(Zelvar15Space space) {
    switch (space) {
    case Zelvar15Space::Settings: return "settings";
    case Zelvar15Space::Extension: return "extension";
    case Zelvar15Space::Tape: return "tape";
    case Zelvar15Space::PluNames: return "plu-names";
    }
    return "?";
}

Zelvar15Memory::Zelvar15Memory() { reset(); }

void Zelvar15Memory::reset() {
    for (auto& space : spaces_) space.assign(kSpaceBytes, 0x00);
    auto& settings = spaces_[static_cast<int>(Zelvar15Space::Settings)];
    settings[zv15::kOpenDepartments] = 0xFF;
    settings[zv15::kDigitCapacity] = 0x70;
    settings[zv15::kTapeNumber] = 0x00;
    settings[zv15::kTapeNumber + 1] = 0x01;
    settings[zv15::kProgramVersion] = 0x23;
    // Each password takes three big-endian bytes, so purpose 5 is stored as 00 00 05.
    for (int p = 0; p < 6; ++p) setNumber(Zelvar15Space::Settings, zv15::kPasswords[p], 3, static_cast<std::uint32_t>(p));
    // This must agree with the tape number set above: its low bit is 1, so half A is active and
    // records start at 0x0080.
    setTapeWritePosition(zv15::kHalfA + zv15::kRecordsOffset);

    auto& tape = spaces_[static_cast<int>(Zelvar15Space::Tape)];
    tape[zv15::kHalfA] = 0xFF;   // no shift open on either half
    tape[zv15::kHalfB] = 0xFF;
    for (std::size_t a = zv15::kPluPrices; a < zv15::kPluPrices + 4 * 4096; ++a) tape[a] = 0xFF;
    setNumber(Zelvar15Space::Tape, zv15::kSerialNumber, 4, 1);
    tape[zv15::kFiscalMode] = 0xFF;

    spaces_[static_cast<int>(Zelvar15Space::PluNames)].assign(kSpaceBytes, 0xFF);
    auto& extension = spaces_[static_cast<int>(Zelvar15Space::Extension)];
    for (std::size_t a = zv15::kExtPluPrices; a < zv15::kExtPluPrices + 4 * 1604; ++a) extension[a] = 0xFF;
    for (std::size_t a = zv15::kExtPluNames; a < zv15::kExtPluNames + 16 * 1604 && a < kSpaceBytes; ++a)
        extension[a] = 0xFF;
}

std::uint8_t Zelvar15Memory::get(Zelvar15Space space, std::uint16_t address) const {
    return spaces_[static_cast<int>(space)][address];
}

void Zelvar15Memory::set(Zelvar15Space space, std::uint16_t address, std::uint8_t value) {
    std::uint8_t& byte = spaces_[static_cast<int>(space)][address];
    // Writing an equal value leaves no entry. Entries stay in write order with both values, so
    // they can be undone backwards and replayed forwards.
    if (journal_ && byte != value) journal_->push_back(Change{space, address, byte, value});
    byte = value;
}

std::vector<std::uint8_t> Zelvar15Memory::read(Zelvar15Space space, std::uint16_t address, std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    // The cast wraps the address, so a block that starts at 0xFFFF goes on at 0x0000.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = get(space, static_cast<std::uint16_t>(address + i));
    return bytes;
}

void Zelvar15Memory::write(Zelvar15Space space, std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) set(space, static_cast<std::uint16_t>(address + i), bytes[i]);
}

std::uint32_t Zelvar15Memory::number(Zelvar15Space space, std::uint16_t address, std::size_t bytes) const {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | get(space, static_cast<std::uint16_t>(address + i));
    return value;
}

void Zelvar15Memory::setNumber(Zelvar15Space space, std::uint16_t address, std::size_t bytes, std::uint32_t value) {
    // The highest byte goes first: 0x0102 in 3 bytes becomes 00 01 02. Bits above the given width
    // are dropped.
    for (std::size_t i = 0; i < bytes; ++i)
        set(space, static_cast<std::uint16_t>(address + i), static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i))));
}

std::uint16_t Zelvar15Memory::activeHalf() const {
    return (get(Zelvar15Space::Settings, zv15::kTapeNumber + 1) & 0x01) ? zv15::kHalfA : zv15::kHalfB;
}

// The first byte of the active half is the marker, and 0xFF there means no shift.
bool Zelvar15Memory::shiftOpen() const { return get(Zelvar15Space::Tape, activeHalf()) != 0xFF; }

std::uint16_t Zelvar15Memory::tapeWritePosition() const {
    return static_cast<std::uint16_t>(number(Zelvar15Space::Settings, zv15::kTapeWritePosition, 2));
}

void Zelvar15Memory::setTapeWritePosition(std::uint16_t position) {
    setNumber(Zelvar15Space::Settings, zv15::kTapeWritePosition, 2, position);
}

}  // namespace sim
