// ReceiptText: the text file zv-tables reads, one receipt in three sections:
//
//     # a comment; blank lines are skipped
//     [ЗАГОЛОВОК]                 (or [CheckZG]) header lines: TEXT[;WIDE]
//     ЗЕЛВАР;1                    WIDE 1: double width; missing or 0: normal
//     [ПОКУПКИ]                   (or [Check]) purchases: NAME;PRICE;QUANTITY;DEPARTMENT
//     ХЛЕБ РЖАНОЙ;12.34;2;1       a decimal point or comma
//     [ОКОНЧАНИЕ]                 (or [CheckKN]) footer lines, as the header
//     СПАСИБО!
//
// Fields are split from the right, so a name may hold ";" (a header or
// footer text that does ends with ";0" or ";1"). The file is UTF-8 (with
// or without a byte-order mark) or, when it is not valid UTF-8, in code
// page 1251. A value the table cannot hold is an error with its line number: a
// name longer than its field, a price with more than 2 decimals, a quantity
// with more than 3, a character the driver would read back as another one.
#pragma once

#include <string>
#include <vector>

namespace tables {

struct PurchaseRow {
    std::string Name;              // code page 1251
    long long PriceHundredths = 0;
    long long QuantityThousandths = 0;
    int Department = 0;
};

struct TextLineRow {
    std::string Text;              // code page 1251
    int Wide = 0;                  // 0 or 1
};

struct ReceiptText {
    std::vector<TextLineRow> Header;
    std::vector<PurchaseRow> Body;
    std::vector<TextLineRow> Footer;
};

struct ParsedReceipt {
    ReceiptText Receipt;
    std::vector<std::string> Errors;   // "line N: ...", UTF-8
};

inline constexpr int kBodyNameWidth = 51;   // three register lines of 17 characters
inline constexpr int kLineNameWidth = 17;   // the register prints 17 characters a line

// The file's bytes as code page 1251 text; false (and `problem`) when a
// UTF-8 file holds a character that code page has not.
bool decodeReceiptFile(const std::string& bytes, std::string& cp1251, std::string& problem);

ParsedReceipt parseReceiptText(const std::string& cp1251);

}  // namespace tables
