// DbfTable: reads dBase table files — the header and field descriptors, the
// rows that are not marked deleted, and field values by name (without regard
// to case) as text, number or integer. Text fields in code page 866 are
// converted to 1251. Failures raise DbfError; the caller turns them into
// its own codes.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "rivona/DbfFile.h"

namespace rivona {

class DbfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class DbfCharSet { Cp866, Cp1251 };

struct DbfField {
    std::string Name;   // as stored (ASCII)
    char Type = 'C';    // C, N, F, D or L
    int Offset = 0;     // inside the record: 1 + the lengths of the fields before it
    int Length = 0;
    int Decimals = 0;
    std::string DisplayFormat;  // "0.00" for a number with two decimals, else empty
};

class DbfTable {
public:
    static constexpr int kHeaderSize = 32;
    static constexpr int kDescriptorSize = 32;
    static constexpr int kMaxRecordLength = 0xFFFF;  // the header's 16-bit field

    explicit DbfTable(DbfFileSystem& files);
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    std::string TableName;              // full path, 1251
    DbfCharSet CharSet = DbfCharSet::Cp866;

    void Open();
    void Close();
    bool Active() const { return file_ != nullptr; }

    void First();
    // Moves to the next live row; false at the end (the current row stays).
    bool Next();
    // True when the last move found no live row.
    bool Eof() const { return eof_; }
    int RecNo() const { return current_; }   // -1 before the first row
    int RecordCount() const { return recordCount_ > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(recordCount_); }
    const std::vector<DbfField>& Fields() const { return fields_; }

    std::string ValueAsString(const std::string& fieldName);
    double ValueAsFloat(const std::string& fieldName);
    int ValueAsInteger(const std::string& fieldName);

    // Code page 866 Cyrillic letters to their 1251 positions; other bytes unchanged.
    static std::string Dos866To1251(const std::string& bytes);
    // A decimal number with '.' as the separator, whatever the PC's locale;
    // surrounding blanks and control characters are ignored.
    static bool ParseNumber(const std::string& text, double& value);

private:
    struct Cell;
    const DbfField& FindField(const std::string& name) const;
    Cell ReadCell(const DbfField& field) const;
    bool ReadRow(std::int64_t n);
    bool MoveFrom(std::int64_t row);
    void Release();

    DbfFileSystem& files_;
    std::unique_ptr<DbfFile> file_;
    std::uint8_t header_[kHeaderSize] = {};
    std::vector<DbfField> fields_;
    std::uint32_t headerRecordCount_ = 0;
    std::uint32_t recordCount_ = 0;
    int recordLength_ = 0;
    int headerLength_ = 0;
    std::uint64_t fileSize_ = 0;
    int current_ = -1;
    bool eof_ = true;
    std::vector<std::uint8_t> row_;   // the current row's bytes
    bool rowLoaded_ = false;
};

}  // namespace rivona
