/*
 * Turns script-style values into numbers and text, and keeps settings and dBase tables in memory.
 * ValueArgs converts whichever frame::Value it holds, and MapProfile is a plain map that read
 * checks by kind. MemoryTables::put lays a table out as the bytes of a dBase file and stores them
 * under a path. Open then wraps those same bytes in a MemoryFile, so a table must be put before it
 * can be opened. The byte vector is shared, so a write through one open file shows in the others
 * opened from the same table.
 */
#include "tools/campaign/CampaignSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace campaign {

// A missing index and an Empty value both succeed with 0, so false means text that is not a
// number. Text must be consumed whole: "12.5" gives 12.5, while "12.5kg" stops at the k and fails
// with out already set to 12.5.
bool ValueArgs::toReal(int index, double& out) const {
    out = 0;
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size()) return true;
    const frame::Value& v = values_[static_cast<std::size_t>(index)];
    switch (v.kind) {
    case frame::Value::Kind::Empty: return true;
    case frame::Value::Kind::Integer: out = v.integer; return true;
    case frame::Value::Kind::Real: out = v.real; return true;
    case frame::Value::Kind::Text: {
        char* end = nullptr;
        out = std::strtod(v.text.c_str(), &end);
        return !v.text.empty() && *end == '\0';
    }
    }
    return false;
}

// Goes through toReal, so numeric text converts too. nearbyint follows the current rounding mode,
// by default half to even: 2.5 gives 2 and 3.5 gives 4. On failure out keeps its old value.
bool ValueArgs::toInteger(int index, int32_t& out) const {
    double v = 0;
    if (!toReal(index, v)) return false;
    out = static_cast<int32_t>(std::nearbyint(v));
    return true;
}

bool ValueArgs::toText(int index, std::string& out) const {
    out.clear();
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size()) return true;
    const frame::Value& v = values_[static_cast<std::size_t>(index)];
    switch (v.kind) {
    case frame::Value::Kind::Empty: return true;
    case frame::Value::Kind::Integer: out = std::to_string(v.integer); return true;
    // to_string prints six decimals, so 1.5 becomes "1.500000".
    case frame::Value::Kind::Real: out = std::to_string(v.real); return true;
    case frame::Value::Kind::Text: out = v.text; return true;
    }
    return false;
}

// The caller sets value.kind to the kind it expects. A stored value of another kind counts as
// missing, and value is left as it was, so a default placed there survives.
bool MapProfile::read(const std::string& key, frame::Value& value) {
    auto it = values.find(key);
    if (it == values.end() || it->second.kind != value.kind) return false;
    value = it->second;
    return true;
}

bool MapProfile::write(const std::string& key, const frame::Value& value) {
    values[key] = value;
    return true;
}

std::string cp1251To866(const std::string& text) {
    std::string out = text;
    for (char& ch : out) {
        // The ranges are compared as unsigned, because plain char may be signed and would make
        // these bytes negative. 0xC0 becomes 0x80 and 0xF0 becomes 0xE0; bytes below 0xC0 pass
        // unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0xC0 && c <= 0xEF) ch = static_cast<char>(c - 0x40);        // А..п
        else if (c >= 0xF0) ch = static_cast<char>(c - 0x10);                // р..я
    }
    return out;
}

namespace {

class MemoryFile : public rivona::DbfFile {
public:
    explicit MemoryFile(std::shared_ptr<std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() override { return bytes_->size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
        if (offset >= bytes_->size()) return 0;
        // A read across the end is cut to what is left, and the caller learns of it from the
        // returned count.
        const std::size_t k = std::min<std::size_t>(n, bytes_->size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes_->data() + offset, k);
        return k;
    }
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) override {
        // Writing past the end grows the table, and resize fills a gap before offset with zeros.
        if (offset + n > bytes_->size()) bytes_->resize(static_cast<std::size_t>(offset + n));
        std::memcpy(bytes_->data() + offset, data, n);
        return true;
    }

private:
    std::shared_ptr<std::vector<std::uint8_t>> bytes_;
};

void le16(std::vector<std::uint8_t>& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

void MemoryTables::put(const std::string& path, const std::vector<Column>& columns,
                       const std::vector<std::vector<std::string>>& rows) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    std::vector<std::uint8_t>& b = *bytes;
    const unsigned headerLength = 32 + 32 * static_cast<unsigned>(columns.size()) + 1;
    // Starts at 1 for the deletion mark that precedes the cells of each record.
    unsigned recordLength = 1;
    for (const Column& c : columns) recordLength += static_cast<unsigned>(c.length);
    b.assign(headerLength, 0);
    b[0] = 0x03;
    b[1] = 124;   // last update 2024-05-14
    b[2] = 5;
    b[3] = 14;
    const auto count = static_cast<std::uint32_t>(rows.size());
    for (int k = 0; k < 4; ++k) b[4 + k] = static_cast<std::uint8_t>(count >> (8 * k));
    le16(b, 8, headerLength);
    le16(b, 10, recordLength);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::size_t d = 32 + 32 * i;
        // At most 10 characters are copied, so the eleventh byte of the name field stays zero from
        // assign and ends the name.
        std::memcpy(&b[d], columns[i].name.data(), std::min<std::size_t>(columns[i].name.size(), 10));
        b[d + 11] = static_cast<std::uint8_t>(columns[i].type);
        b[d + 16] = static_cast<std::uint8_t>(columns[i].length);
        b[d + 17] = static_cast<std::uint8_t>(columns[i].decimals);
    }
    b[headerLength - 1] = 0x0D;
    for (const auto& row : rows) {
        b.push_back(' ');
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Column& c = columns[i];
            std::string cell = i < row.size() ? cp1251To866(row[i]) : std::string();
            // Cutting to the column width first keeps the subtraction below from wrapping around.
            // A row with fewer cells than columns gets blanks in the rest.
            cell.resize(std::min<std::size_t>(cell.size(), static_cast<std::size_t>(c.length)));
            const std::string pad(static_cast<std::size_t>(c.length) - cell.size(), ' ');
            cell = c.type == 'N' ? pad + cell : cell + pad;   // numbers right-aligned, as dBase writes them
            b.insert(b.end(), cell.begin(), cell.end());
        }
    }
    b.push_back(0x1A);
    // Putting a path again replaces its table, while files already open keep the old bytes through
    // their shared pointer.
    files_[path] = std::move(bytes);
}

rivona::DbfFileSystem::OpenResult MemoryTables::Open(const std::string& path, std::unique_ptr<rivona::DbfFile>& file) {
    auto it = files_.find(path);
    if (it == files_.end()) return OpenResult::NotFound;
    file = std::make_unique<MemoryFile>(it->second);
    return OpenResult::Ok;
}

}  // namespace campaign
