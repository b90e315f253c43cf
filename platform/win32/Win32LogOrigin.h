// What the exchange log's header says about its writer on Windows: the
// library this code is linked into (the driver's DLL, or the program), its
// file version from its own version resource, the process and its program.
#pragma once

#include <string>

#include "common/LogFile.h"

namespace platform {

common::LogOrigin win32LogOrigin(const std::string& driver);

}  // namespace platform
