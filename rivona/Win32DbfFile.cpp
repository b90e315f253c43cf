/*
 * Gives table files access by absolute offset through an exclusively opened Win32 handle. Open
 * hands out a Win32File that owns the handle and closes it when destroyed. Each read or write
 * first moves the one file pointer they share, so calls may come in any order but not at the same
 * time.
 */
#include <windows.h>

#include <utility>

#include "rivona/Win32DbfFile.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Text.h"

namespace rivona {
namespace {

class Win32File : public DbfFile {
public:
    explicit Win32File(platform::UniqueFile h) : h_(std::move(h)) {}

    // A failed query gives 0, the same as an empty file.
    std::uint64_t Size() override {
        LARGE_INTEGER n;
        return GetFileSizeEx(h_.get(), &n) ? static_cast<std::uint64_t>(n.QuadPart) : 0;
    }
    // Returns the bytes really read: fewer than n near the end of the file, and 0 at the end or on
    // failure.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
        if (!seek(offset)) return 0;
        DWORD got = 0;
        if (!ReadFile(h_.get(), buffer, static_cast<DWORD>(n), &got, nullptr)) return 0;
        return got;
    }
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) override {
        if (!seek(offset)) return false;
        DWORD put = 0;
        // A partial write counts as a failure too.
        return WriteFile(h_.get(), data, static_cast<DWORD>(n), &put, nullptr) && put == n;
    }

private:
    bool seek(std::uint64_t offset) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        return SetFilePointerEx(h_.get(), at, nullptr, FILE_BEGIN) != 0;
    }
    platform::UniqueFile h_;
};

}  // namespace

DbfFileSystem::OpenResult Win32DbfFileSystem::Open(const std::string& path, std::unique_ptr<DbfFile>& file) {
    const std::wstring wide = platform::wideFrom1251(path);
    // Checked before opening, so that CannotOpen is left for a file that exists but is locked or
    // denied.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return OpenResult::NotFound;
    // Exclusive: no sharing, so a table another program holds open fails here.
    platform::UniqueFile h(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return OpenResult::CannotOpen;
    file = std::make_unique<Win32File>(std::move(h));
    return OpenResult::Ok;
}

}  // namespace rivona
