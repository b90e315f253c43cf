// The file access under the table reader: open a table file by its full
// name for reading and writing, read and write bytes at an offset. Win32
// opens with CreateFileW and no sharing, so a file another program holds
// open cannot be opened; the portable version uses C stdio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rivona {

class DbfFile {
public:
    virtual ~DbfFile() = default;
    virtual std::uint64_t Size() = 0;
    // Bytes actually read (fewer at the end of the file or on an error).
    virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) = 0;
    virtual bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) = 0;
};

class DbfFileSystem {
public:
    enum class OpenResult { Ok, NotFound, CannotOpen };

    virtual ~DbfFileSystem() = default;
    // `path` is code page 1251 text. On Ok, `file` holds the open file.
    virtual OpenResult Open(const std::string& path, std::unique_ptr<DbfFile>& file) = 0;
};

// C stdio ("r+b"): no exclusive opens; for native tests and Linux tools.
class StdioDbfFileSystem : public DbfFileSystem {
public:
    OpenResult Open(const std::string& path, std::unique_ptr<DbfFile>& file) override;
};

}  // namespace rivona
