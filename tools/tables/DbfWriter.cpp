/*
 * Builds a whole table in one string: a zero-filled header patched at fixed offsets, then the rows
 * appended cell after cell with nothing between them. A cell is found by its position alone, so
 * each one must have exactly its field's width, and a row or cell that breaks this throws before
 * any bytes are returned.
 */
#include "tools/tables/DbfWriter.h"

#include <cstdint>
#include <stdexcept>

namespace tables {
namespace {

void put16(std::string& out, std::size_t at, unsigned value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string dbfTableBytes(const std::vector<DbfFieldSpec>& fields,
                          const std::vector<std::vector<std::string>>& rows, DbfDate date) {
    // Starts at 1 for the deletion byte; fields of 51, 12, 12 and 2 give 78.
    unsigned recordLength = 1;
    for (const DbfFieldSpec& f : fields) recordLength += static_cast<unsigned>(f.Length);
    const unsigned headerLength = 32 + 32 * static_cast<unsigned>(fields.size()) + 1;
    std::string out(headerLength, '\0');
    out[0] = 0x03;
    out[1] = static_cast<char>(date.Year - 1900);
    out[2] = static_cast<char>(date.Month);
    out[3] = static_cast<char>(date.Day);
    put32(out, 4, static_cast<std::uint32_t>(rows.size()));
    put16(out, 8, headerLength);
    put16(out, 10, recordLength);
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::size_t at = 32 + 32 * k;
        // Replaces as many bytes as it inserts, so the header keeps its length and the zero fill
        // ends the name. A name over 10 characters would leave no zero before the type at offset
        // 11.
        out.replace(at, fields[k].Name.size(), fields[k].Name);
        out[at + 11] = fields[k].Type;
        out[at + 16] = static_cast<char>(fields[k].Length);
        out[at + 17] = static_cast<char>(fields[k].Decimals);
    }
    out[headerLength - 1] = 0x0D;
    for (const std::vector<std::string>& row : rows) {
        if (row.size() != fields.size()) throw std::invalid_argument("a row of another field count");
        out += ' ';
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (row[k].size() != static_cast<std::size_t>(fields[k].Length))
                throw std::invalid_argument("a cell of another width than field " + fields[k].Name);
            out += row[k];
        }
    }
    out += '\x1A';
    return out;
}

}  // namespace tables
