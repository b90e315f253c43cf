// The table reader's file seam over files held in memory, for the fuzz
// targets: a file exists once put(), reads and writes act on its bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rivona/DbfFile.h"

namespace zvfuzz {

// Keeps one byte vector per path and opens a file as a view that refers to that vector, so a write
// through one view shows in the others and in later opens. The views rely on map elements keeping
// their address while other paths are added. No view may be used after clear() or after this
// object is gone.
class MemoryTables : public rivona::DbfFileSystem {
public:
    void put(const std::string& path, std::vector<std::uint8_t> bytes) { files_[path] = std::move(bytes); }
    void clear() { files_.clear(); }

    OpenResult Open(const std::string& path, std::unique_ptr<rivona::DbfFile>& file) override {
        const auto it = files_.find(path);
        if (it == files_.end()) return OpenResult::NotFound;
        file = std::make_unique<File>(it->second);
        return OpenResult::Ok;
    }

private:
    struct File : rivona::DbfFile {
        explicit File(std::vector<std::uint8_t>& bytes) : bytes(bytes) {}
        std::uint64_t Size() override { return bytes.size(); }
        std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
            if (offset >= bytes.size()) return 0;
            // The check above keeps this subtraction from wrapping; with 10 bytes, a read of 5 at
            // offset 8 returns 2.
            n = std::min<std::size_t>(n, bytes.size() - static_cast<std::size_t>(offset));
            std::memcpy(buffer, bytes.data() + offset, n);
            return n;
        }
        bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) override {
            // Writing past the end zero-fills the gap: 4 bytes at offset 12 of a 10-byte file make
            // it 16 long.
            if (offset + n > bytes.size()) bytes.resize(static_cast<std::size_t>(offset + n));
            std::memcpy(bytes.data() + offset, data, n);
            return true;
        }
        std::vector<std::uint8_t>& bytes;
    };
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

}  // namespace zvfuzz
