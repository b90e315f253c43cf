// The register's character set as the simulated printer shows it: KOI-7 N2
// (0x60..0x7F are the Cyrillic capitals Ю А Б Ц ... Ъ), ASCII below; any
// other byte prints as '?'. Output is UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

std::string koi7ToUtf8(const std::uint8_t* data, std::size_t n);
inline std::string koi7ToUtf8(const std::string& bytes) {
    return koi7ToUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Number of characters (code points) of a UTF-8 text.
std::size_t utf8Length(const std::string& text);

}  // namespace sim
