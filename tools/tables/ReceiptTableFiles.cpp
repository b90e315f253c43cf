/*
 * Turns receipt rows into fixed-width cells and hands them, with the field layout, to
 * dbfTableBytes. Texts pass through toTable866 and are padded on the right; numbers are padded on
 * the left. Cell widths come from receiptTableFields, but the decimal counts are repeated in the
 * numberCell calls and must agree with that layout. A value that does not fit throws
 * std::invalid_argument instead of being cut.
 */
#include "tools/tables/ReceiptTableFiles.h"

#include <cstdio>
#include <stdexcept>

namespace tables {
namespace {

std::string textCell(const std::string& cp1251, int width) {
    std::string cell;
    if (!toTable866(cp1251, cell) || cell.size() > static_cast<std::size_t>(width))
        throw std::invalid_argument("a text the field cannot hold");
    cell.resize(static_cast<std::size_t>(width), ' ');
    return cell;
}

// A scaled integer (value x 10^decimals) as the field's right-aligned text.
std::string numberCell(long long scaled, int width, int decimals) {
    long long unit = 1;
    for (int i = 0; i < decimals; ++i) unit *= 10;
    const bool negative = scaled < 0;
    // Negating as unsigned keeps the lowest long long defined, which plain -scaled would overflow.
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(scaled)
                                                  : static_cast<unsigned long long>(scaled);
    std::string text = std::to_string(magnitude / static_cast<unsigned long long>(unit));
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % static_cast<unsigned long long>(unit));
        // The remainder loses its leading zeros and gets them back here: 1205 with 2 decimals
        // splits into 12 and 5, giving "12.05".
        text += "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    // The sign goes on last because the whole part of -5 with 2 decimals is 0, which could not
    // carry it; the result is "-0.05".
    if (negative) text = "-" + text;
    if (text.size() > static_cast<std::size_t>(width)) throw std::invalid_argument("a number the field cannot hold");
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

const ReceiptTableFile kReceiptTableFiles[3] = {
    {ReceiptTable::Body, "Check.dbf"}, {ReceiptTable::Header, "CheckZG.dbf"}, {ReceiptTable::Footer, "CheckKN.dbf"}};

const std::vector<DbfFieldSpec>& receiptTableFields(ReceiptTable table) {
    // The order here is the order in which receiptTableBytes pushes the cells, so both must change
    // together.
    static const std::vector<DbfFieldSpec> body = {
        {"NAME", 'C', kBodyNameWidth, 0}, {"PRICE", 'N', 12, 2}, {"KOLVO", 'N', 12, 3}, {"OTDEL", 'N', 2, 0}};
    static const std::vector<DbfFieldSpec> lines = {{"NAME", 'C', kLineNameWidth, 0}, {"WIDE", 'N', 1, 0}};
    return table == ReceiptTable::Body ? body : lines;
}

bool toTable866(const std::string& cp1251, std::string& cp866) {
    cp866.clear();
    for (const char ch : cp1251) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // The letters are one block in 1251 but two in 866: C0..EF drop to 80..AF, F0..FF to
        // E0..EF.
        if (c >= 0x20 && c <= 0x7E)
            cp866 += ch;
        else if (c >= 0xC0 && c <= 0xEF)   // А..п
            cp866 += static_cast<char>(c - 0x40);
        else if (c >= 0xF0)                // р..я
            cp866 += static_cast<char>(c - 0x10);
        else
            return false;
    }
    return true;
}

std::string receiptTableBytes(const ReceiptText& receipt, ReceiptTable table, DbfDate date) {
    const std::vector<DbfFieldSpec>& fields = receiptTableFields(table);
    std::vector<std::vector<std::string>> rows;
    if (table == ReceiptTable::Body) {
        for (const PurchaseRow& p : receipt.Body)
            rows.push_back({textCell(p.Name, fields[0].Length), numberCell(p.PriceHundredths, fields[1].Length, 2),
                            numberCell(p.QuantityThousandths, fields[2].Length, 3),
                            numberCell(p.Department, fields[3].Length, 0)});
    } else {
        for (const TextLineRow& line : table == ReceiptTable::Header ? receipt.Header : receipt.Footer)
            rows.push_back({textCell(line.Text, fields[0].Length), numberCell(line.Wide, fields[1].Length, 0)});
    }
    return dbfTableBytes(fields, rows, date);
}

}  // namespace tables
