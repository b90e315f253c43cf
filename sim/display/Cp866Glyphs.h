// How the display shows a byte of its character table "Russia" (the
// characters of DOS code page 866), as UTF-8 for printing.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// ASCII 0x20..0x7E as themselves, 0x80..0xFF as in code page 866, control
// bytes as "?".
std::string cp866Glyph(std::uint8_t byte);

// The glyphs of a run of display bytes.
std::string cp866ToUtf8(const std::string& displayBytes);

}  // namespace sim
