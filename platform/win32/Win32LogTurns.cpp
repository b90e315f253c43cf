/*
 * Derives one name stem from the log's path and creates or opens a mutex and a small shared
 * mapping under it. The mutex orders the writers, and the mapped long lets each compare the count
 * it saw on opening with the present one. Either object may be missing on its own: take() then
 * succeeds at once, or the count reads as 0 and is not advanced.
 */
#include "platform/win32/Win32LogTurns.h"

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Full, long and upper-case: "c:/logs/../Logs/KASSIN~1.LOG" and
// "C:\LOGS\KASSIN.LOG" are one file.
std::wstring normalised(const std::wstring& path) {
    std::vector<wchar_t> full(MAX_PATH);
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // On success n excludes the terminator; when the buffer is too small it is the size needed, so
    // n >= size means a second try. If that fails too, the path is used as given.
    if (n >= full.size()) {
        full.resize(n + 1);
        n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    std::wstring out = n > 0 && n < full.size() ? std::wstring(full.data(), n) : path;
    // The long form of the folder's part (the file itself may not exist yet).
    const std::size_t slash = out.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        const std::wstring folder = out.substr(0, slash);
        std::vector<wchar_t> longer(MAX_PATH);
        DWORD m = GetLongPathNameW(folder.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
        if (m >= longer.size()) {
            longer.resize(m + 1);
            m = GetLongPathNameW(folder.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
        }
        if (m > 0 && m < longer.size()) out = std::wstring(longer.data(), m) + out.substr(slash);
    }
    for (wchar_t& c : out)
        if (c == L'/') c = L'\\';
    if (!out.empty()) CharUpperBuffW(&out[0], static_cast<DWORD>(out.size()));
    return out;
}

}  // namespace

std::wstring Win32LogTurns::nameFor(const std::wstring& path) {
    std::uint64_t hash = 14695981039346656037ull;   // FNV-1a over the UTF-16 units
    for (const wchar_t c : normalised(path)) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    wchar_t digits[17];
    // Filled from the right, lowest four bits first: a hash of 0x1F ends in "1F" behind fourteen
    // zeros.
    for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = L"0123456789ABCDEF"[hash & 0xF];
    digits[16] = 0;
    return std::wstring(L"ZelvarExchangeLog-") + digits;
}

Win32LogTurns::Win32LogTurns(const std::wstring& path) {
    const std::wstring name = nameFor(path);
    mutex_.reset(CreateMutexW(nullptr, FALSE, (name + L"-lock").c_str()));
    // Backed by the paging file, so a newly made count starts at zero; later writers open the
    // existing one and see its value.
    mapping_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(long),
                                      (name + L"-rotations").c_str()));
    if (mapping_)
        rotations_ = static_cast<volatile long*>(MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, sizeof(long)));
}

Win32LogTurns::~Win32LogTurns() {
    // The view goes first; the mapping's handle is closed afterwards by its member.
    if (rotations_ != nullptr) UnmapViewOfFile(const_cast<long*>(rotations_));
}

bool Win32LogTurns::take(unsigned long waitMs) {
    if (!mutex_) return true;
    const DWORD got = WaitForSingleObject(mutex_.get(), waitMs);
    // An abandoned mutex is still owned by this thread now, so the result is true and give() must
    // follow.
    if (got == WAIT_ABANDONED) abandoned_ = true;
    return got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
}

void Win32LogTurns::give() {
    if (mutex_) ReleaseMutex(mutex_.get());
}

// Reading clears the flag, so one abandoned turn is reported once.
bool Win32LogTurns::wasAbandoned() { return std::exchange(abandoned_, false); }

long Win32LogTurns::rotations() const { return rotations_ != nullptr ? *rotations_ : 0; }

void Win32LogTurns::countRotation() {
    if (rotations_ != nullptr) InterlockedIncrement(const_cast<long*>(rotations_));
}

}  // namespace platform
