// The exchange log's file on Linux, for the benchmarks and tools that run a
// driver's device layer natively: the environment variable
// <DRIVER>_EXCHANGE_LOG names the folder (empty, "0" or "off": off), the
// file is <folder>/<driver>.log, the previous one <driver>.1.log, the limit
// <DRIVER>_EXCHANGE_LOG_LIMIT_KB (1024 KiB by default, 16 at least).
// Writers of one folder take turns through a lock on the folder (flock),
// and a writer whose file was renamed under it opens <driver>.log again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/LogFile.h"

namespace platform {

std::unique_ptr<common::LogFile> openPosixExchangeLog(const std::string& driver);
// The same file in a given folder with a limit in bytes (for tests).
std::unique_ptr<common::LogFile> openPosixExchangeLogIn(const std::string& folder, const std::string& driver,
                                                        std::uint64_t limitBytes);

}  // namespace platform
