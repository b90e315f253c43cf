// The register's identity and state, and the paper feed.
#pragma once

#include <string>

#include "kassin/link/RegisterLink.h"

namespace kassin {

// Serial number (8 hex digits), program version and fiscal-memory version
// ("2.3"), fiscalised flag, PLU base (5700 with the extension module, else
// 4096), digit capacity and whether a shift is open, in this order.
int GetStatus(RegisterLink& link, std::string& Version, std::string& FMVersion, std::string& SerialNumber,
              int& Fiscal, int& BasePLU, int& MaxDidit, int& Session);

// A paper-feed header; 250 ms after its echo, 0; -1 without an echo.
int MovePaper(RegisterLink& link);

// "2.3" from 0x23: each nibble as a hex digit.
std::string VersionText(std::uint8_t version);

}  // namespace kassin
