// DbfWriter: the bytes of a dBase III table as the host's XBase object
// writes it (version byte 03, the date, the field descriptors, one record
// per row with a blank deletion byte, the end mark 1A). The cells are
// already the field's bytes; the writer only checks their width.
#pragma once

#include <string>
#include <vector>

namespace tables {

struct DbfFieldSpec {
    std::string Name;   // ASCII, up to 10 characters
    char Type = 'C';    // C or N
    int Length = 0;
    int Decimals = 0;
};

struct DbfDate {
    int Year = 2000;
    int Month = 1;
    int Day = 1;
};

// Throws std::invalid_argument for a cell whose width is not its field's.
std::string dbfTableBytes(const std::vector<DbfFieldSpec>& fields,
                          const std::vector<std::vector<std::string>>& rows, DbfDate date);

}  // namespace tables
