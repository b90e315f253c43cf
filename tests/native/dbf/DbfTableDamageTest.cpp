// Damaged and truncated tables end in an DbfError or at the end of the
// table, never in a crash or a read past what the file holds.
#include "TableFiles.h"

#include <cstring>

using namespace tbtest;
using rivona::DbfError;

namespace {

// Gives the outcome of Open as text for a table of expected messages. A table that opens when it
// should be refused yields "(opened)", which matches none of them and shows up in the failure
// output.
std::string openError(rivona::DbfTable& reader) {
    try {
        reader.Open();
    } catch (const DbfError& e) {
        return e.what();
    }
    return "(opened)";
}

// A file system over bytes in memory that checks every read stays inside them.
class MemoryFiles : public rivona::DbfFileSystem {
public:
    // Holds a reference to the owner rather than a copy of its bytes, and counts in the owner, so
    // the totals outlive each opened file.
    struct File : rivona::DbfFile {
        explicit File(MemoryFiles& owner) : owner(owner) {}
        std::uint64_t Size() override { return owner.bytes.size(); }
        std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
            // An offset equal to the size passes and reads 0 bytes. A larger one must stop here,
            // or the unsigned subtraction below would wrap.
            if (offset > owner.bytes.size()) {
                owner.readsPastEnd++;
                return 0;
            }
            const std::size_t k = std::min<std::size_t>(n, owner.bytes.size() - offset);
            // With 10 bytes held, a read of 4 at offset 8 copies 2 and counts as short.
            if (k < n) owner.shortReads++;
            std::memcpy(buffer, owner.bytes.data() + offset, k);
            return k;
        }
        bool WriteAt(std::uint64_t offset, const void* data, std::size_t n) override {
            if (offset + n > owner.bytes.size()) owner.bytes.resize(offset + n);
            std::memcpy(owner.bytes.data() + offset, data, n);
            return true;
        }
        MemoryFiles& owner;
    };
    OpenResult Open(const std::string&, std::unique_ptr<rivona::DbfFile>& file) override {
        file = std::make_unique<File>(*this);
        return OpenResult::Ok;
    }
    std::vector<std::uint8_t> bytes;
    int readsPastEnd = 0;
    int shortReads = 0;
};

// Opens, walks and reads every field of every row; false when an DbfError came.
bool walkAll(rivona::DbfTable& reader) {
    try {
        reader.Open();
        int rows = 0;
        // The row limit ends the walk even when a damaged header keeps Eof from coming; such a
        // table counts as opened.
        for (reader.First(); !reader.Eof() && rows < 100000; reader.Next(), ++rows)
            for (const auto& f : reader.Fields()) {
                reader.ValueAsString(f.Name);
                // Damaged text in a number field is an expected result, so it costs only that
                // field's conversions. An error from ValueAsString above ends the whole walk
                // instead.
                try {
                    reader.ValueAsFloat(f.Name);
                    reader.ValueAsInteger(f.Name);
                } catch (const DbfError&) {
                }
            }
        reader.Close();
        return true;
    } catch (const DbfError&) {
        reader.Close();
        return false;
    }
}

}  // namespace

TEST_F(Tables, DamagedHeadersFailToOpen) {
    struct Case { const char* file; const char* message; };
    const Case cases[] = {
        {"short_header.dbf", "Open: Invalid table header"},
        {"descriptors_past_end.dbf", "Open: Invalid table header"},
        {"zero_length.dbf", "Field 'PRICE' has a length of 0"},
        {"unknown_type.dbf", "Field 'OTDEL' is of an unknown type"},
        {"record_overflow.dbf", "Open: Record length overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        reader.TableName = copy(c.file);
        EXPECT_EQ(openError(reader), c.message);
        EXPECT_FALSE(reader.Active());
        EXPECT_TRUE(reader.Fields().empty());
    }
}

TEST_F(Tables, ARowTheFileDoesNotHoldWholeEndsTheTable) {
    open("truncated.dbf");
    // The count is the header's claim, not the number of rows that can be read.
    EXPECT_EQ(reader.RecordCount(), 3);
    EXPECT_EQ(column("OTDEL"), (std::vector<std::string>{"2"}));  // row 2 is cut in half
    EXPECT_EQ(reader.RecNo(), 0);
    reader.Close();
    open("huge_count.dbf");
    EXPECT_EQ(reader.RecordCount(), 0x7FFFFFFF);
    EXPECT_EQ(column("OTDEL"), (std::vector<std::string>{"2", "3"}));
}

TEST_F(Tables, EveryCutAndEveryHeaderByteChangedIsHandled) {
    // Declared before the reader so that it is destroyed after it.
    MemoryFiles memory;
    rivona::DbfTable r(memory);
    const std::vector<std::uint8_t> good = fileBytes(fs::path(ZV_TABLES) / "body3.dbf");
    int opened = 0, refused = 0;
    // Runs from the empty file up to and including the whole one.
    for (std::size_t cut = 0; cut <= good.size(); ++cut) {
        memory.bytes.assign(good.begin(), good.begin() + static_cast<long>(cut));
        (walkAll(r) ? opened : refused)++;
    }
    // The header length is stored low byte first at offset 8. It covers the field descriptors too,
    // so the changes below reach them but not the rows.
    const std::size_t headerLength = good[8] | (good[9] << 8);
    for (std::size_t at = 0; at < headerLength; ++at)
        for (std::uint8_t v : {0x00, 0x01, 0x7F, 0xFF}) {
            memory.bytes = good;
            memory.bytes[at] = v;
            (walkAll(r) ? opened : refused)++;
        }
    // The counters are not reset between cases, so one check covers all of them.
    EXPECT_EQ(memory.readsPastEnd, 0);
    EXPECT_EQ(memory.shortReads, 0) << "a read asked for bytes the file does not hold";
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}
