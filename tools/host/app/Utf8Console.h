// addinhost writes UTF-8. A console shows those bytes as text only in code
// page 65001 (CP_UTF8), and only when a character's bytes arrive in one
// write. So while standard output or standard error is a console, the
// console's output code page is switched to UTF-8 and put back at the end
// (the console belongs to the cmd window the stand-in was started from),
// and each such stream gets a buffer, so that a flushed text reaches the
// console whole: without one the C runtime may hand it over byte by byte.
// A pipe or a file is not touched and gets the same bytes either way.
#pragma once

#include <windows.h>

namespace host {

class Utf8Console {
public:
    // Call before anything is written to stdout or stderr.
    Utf8Console();
    ~Utf8Console() { restore(); }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

    // Puts the console's code page back; nothing when it was not switched,
    // or already put back.
    void restore();

private:
    UINT previous_ = 0;  // the console's code page before, 0 when not switched
};

}  // namespace host
