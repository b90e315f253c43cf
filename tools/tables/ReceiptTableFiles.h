// The three receipt tables of rivona as zv-tables writes them: their field
// layouts (the names the driver reads), the cells of each row (texts in code
// page 866 as the host's XBase object writes them, numbers right-aligned),
// and the bytes of each file.
#pragma once

#include <string>
#include <vector>

#include "tools/tables/DbfWriter.h"
#include "tools/tables/ReceiptText.h"

namespace tables {

enum class ReceiptTable { Body, Header, Footer };

struct ReceiptTableFile {
    ReceiptTable Table;
    const char* FileName;      // "Check.dbf", "CheckZG.dbf", "CheckKN.dbf"
};

// In the order zv-tables writes them.
extern const ReceiptTableFile kReceiptTableFiles[3];

const std::vector<DbfFieldSpec>& receiptTableFields(ReceiptTable table);

// 1251 text to the table's code page 866; false when a character is not one
// the driver's reader converts back to itself (it converts only the letters
// А..я; Ё, ё and the signs above 0x7F would come back as other letters).
bool toTable866(const std::string& cp1251, std::string& cp866);

// Throws std::invalid_argument for a value the field cannot hold (the
// parser has refused those already).
std::string receiptTableBytes(const ReceiptText& receipt, ReceiptTable table, DbfDate date);

}  // namespace tables
