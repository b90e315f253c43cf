// The exchange log's file on Windows and the switch that turns it on.
//
// Per driver (rivona, dislet, kassin), the environment variable
// <DRIVER>_EXCHANGE_LOG overrides the registry value
// HKEY_CURRENT_USER\Software\Zelvar\<driver>\ExchangeLog (REG_SZ): either
// names the folder of the log; empty, "0" or "off" switch it off. The file
// is <folder>\<driver>.log and the previous one <folder>\<driver>.1.log; the
// limit in KiB is <DRIVER>_EXCHANGE_LOG_LIMIT_KB or ExchangeLogLimitKB
// (REG_DWORD), 1024 by default, 16 at least. Writers of one file, in this
// process and others, take turns for each line and follow each other's
// rotations (Win32LogTurns.h); the header names this library, its version
// and the process (Win32LogOrigin.h).
#pragma once

#include <memory>
#include <string>

#include "common/LogFile.h"

namespace platform {

// Null when the switch is off or the file cannot be opened.
std::unique_ptr<common::LogFile> openWin32ExchangeLog(const std::string& driver);

}  // namespace platform
