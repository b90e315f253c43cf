/*
 * Gives table files over C stdio: Open accepts only an existing regular file, and the object it
 * returns seeks before each transfer, so reads and writes may come in any order.
 */
#include <cstdio>
#include <sys/stat.h>

#include "rivona/DbfFile.h"

namespace rivona {
namespace {

class StdioFile : public DbfFile {
public:
    explicit StdioFile(std::FILE* f) : f_(f) {}
    ~StdioFile() override { std::fclose(f_); }

    // A failure gives 0, the same as an empty file.
    std::uint64_t Size() override {
        if (std::fseek(f_, 0, SEEK_END) != 0) return 0;
        const long n = std::ftell(f_);
        return n < 0 ? 0 : static_cast<std::uint64_t>(n);
    }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
        if (std::fseek(f_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
        return std::fread(buffer, 1, n, f_);
    }
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) override {
        if (std::fseek(f_, static_cast<long>(offset), SEEK_SET) != 0) return false;
        const bool ok = std::fwrite(data, 1, n, f_) == n;
        // Flushing each time reports a failed disk write to this call instead of a later one.
        return std::fflush(f_) == 0 && ok;
    }

private:
    std::FILE* f_;
};

}  // namespace

DbfFileSystem::OpenResult StdioDbfFileSystem::Open(const std::string& path, std::unique_ptr<DbfFile>& file) {
    struct stat st {};
    // A directory counts as NotFound; a file without write permission fails in fopen below and
    // gives CannotOpen.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return OpenResult::NotFound;
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) return OpenResult::CannotOpen;
    file = std::make_unique<StdioFile>(f);
    return OpenResult::Ok;
}

}  // namespace rivona
