// The register's six line speeds, indexed 0 ... 5 as the device number's
// settings keep them. Index 4 is 11520 (not 115200).
#pragma once

#include <array>
#include <cstdint>

namespace kassin {

inline constexpr std::array<std::uint32_t, 6> BaudRateTable = {57600, 28800, 19200, 14400, 11520, 9600};

inline constexpr bool ValidBaudIndex(int index) { return index >= 0 && index < static_cast<int>(BaudRateTable.size()); }

}  // namespace kassin
