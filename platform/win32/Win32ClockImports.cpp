// Linked into every shipped file (see cmake/ReleaseFiles.cmake): the static
// thread library (winpthreads, under libstdc++'s guards and condition
// variables) calls GetTickCount64, which Windows XP's kernel32 does not
// export, so a file importing it would not even load there. Defining the
// import's address slot here makes those calls use the widened GetTickCount
// instead, and the import disappears from the file.
#include <windows.h>

#include "platform/win32/Win32Clock.h"

namespace {

ULONGLONG WINAPI tickCount64Thunk() { return platform::tickCount64(); }

}  // namespace

// The name the linker looks for when code calls kernel32's GetTickCount64.
extern "C" {
__attribute__((used)) ULONGLONG(WINAPI* gTickCount64Slot)() __asm__("__imp__GetTickCount64@0") = &tickCount64Thunk;
}
