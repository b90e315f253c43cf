// addinhost's command line.
#pragma once

#include <string>

#include "tools/host/lib/HostConnection.h"

namespace host {

struct CommandLine {
    HostOptions options;
    std::wstring script;  // empty or "-": standard input
    bool echo = true;
    bool help = false;
};

bool parseCommandLine(int argc, wchar_t** argv, CommandLine& out, std::wstring& error);
const wchar_t* usageText();

}  // namespace host
