#include "tools/host/app/Utf8Console.h"

#include <cstdio>

namespace host {
namespace {

// Longer than any text the stand-in writes at once, so that no character
// is cut at the buffer's end.
constexpr size_t kConsoleBuffer = 65536;

bool isConsole(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

Utf8Console::Utf8Console() {
    const bool out = isConsole(STD_OUTPUT_HANDLE);
    const bool err = isConsole(STD_ERROR_HANDLE);
    if (!out && !err) return;
    if (out) setvbuf(stdout, nullptr, _IOFBF, kConsoleBuffer);
    if (err) setvbuf(stderr, nullptr, _IOFBF, kConsoleBuffer);
    const UINT current = GetConsoleOutputCP();
    if (current == 0 || current == CP_UTF8) return;
    if (SetConsoleOutputCP(CP_UTF8)) previous_ = current;
}

void Utf8Console::restore() {
    if (previous_ == 0) return;
    SetConsoleOutputCP(previous_);
    previous_ = 0;
}

}  // namespace host
