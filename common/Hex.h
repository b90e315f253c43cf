// Bytes as hexadecimal text, upper case: the one digit table of the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace common {

char hexDigit(unsigned nibble);                                   // 0 ... 15: '0' ... 'F'
std::string hexByte(std::uint8_t b);                              // "1F"
std::string hexWord(std::uint16_t w);                             // "0x01A0"
std::string hexDigits(const std::uint8_t* bytes, std::size_t n);  // "1F0012"
std::string hexBytes(const std::uint8_t* bytes, std::size_t n, std::size_t hideFrom = 0,
                     std::size_t hideCount = 0);  // "1F 00 12", hidden ones "**"

}  // namespace common
