// How the writers of one exchange log file on Windows take turns: a named
// mutex, held for one line, and beside it a named count of the file's
// rotations in shared memory, so that a writer sees under the mutex that
// another one rotated the file since it opened it. Both names derive from
// the file's full path (normalised: long form, upper case), so every
// writer of that file in the session, in this process or another, meets
// the same two objects. Without them (they could not be made) the file is
// written without turns, as by a single writer.
#pragma once

#include <string>

#include "platform/win32/UniqueHandle.h"

namespace platform {

class Win32LogTurns {
public:
    explicit Win32LogTurns(const std::wstring& path);
    ~Win32LogTurns();
    Win32LogTurns(const Win32LogTurns&) = delete;
    Win32LogTurns& operator=(const Win32LogTurns&) = delete;

    // Waits for the mutex, at most waitMs; false when it did not come.
    bool take(unsigned long waitMs);
    void give();
    // True once after a take() that found the mutex abandoned (a writer
    // died holding it, perhaps in the middle of a rotation).
    bool wasAbandoned();
    // Whether the shared count could be had, and the rotations it counted.
    bool counting() const { return rotations_ != nullptr; }
    long rotations() const;
    // Counts one, before the rotation's rename: a writer that dies between
    // the two leaves the others reopening the same file, never writing
    // into a rotated one.
    void countRotation();

    // The objects' name stem for a log file path: "ZelvarExchangeLog-" and
    // 16 hex digits of the normalised path's hash.
    static std::wstring nameFor(const std::wstring& path);

private:
    UniqueKernelHandle mutex_;
    UniqueKernelHandle mapping_;
    volatile long* rotations_ = nullptr;
    bool abandoned_ = false;
};

}  // namespace platform
