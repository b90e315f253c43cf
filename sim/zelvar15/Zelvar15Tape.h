// Loading the simulated register's shift: the shift record, sale records on
// the control tape and in the receipt in progress, PLUs, taxes and the money
// counters, from C++ (tests) or from a small text script (the pty program).
//
// Script, one statement a line ("#" starts a comment; texts in UTF-8):
//   shift DD.MM.YY HH:MM          open the shift on the active half (none: close it)
//   tape-number N [A|B]           the control-tape number and its active half
//   plu N PRICE [dept D] [sign S] [name "TEXT"] [barcode DIGITS]
//   tax T PERCENT [kind K] [unset]
//   counter K VALUE               money counter 1 ... 4
//   receipt | tape                where the following sales go (tape first)
//   sale AMOUNT [dept D] [return] [credit] [tax T] [at HH:MM] [class C]
//   plu-sale N QUANTITY [return] [credit] [tax T] [at HH:MM] [class C]
//   record HH HH HH HH HH HH      a raw 6-byte record
//   full-tape [SEED]              a full tape half (2560 records, a third of them PLU sales)
// "at HH:MM" marks a receipt's first record and gives its time.
#pragma once

#include <string>

#include "sim/zelvar15/Zelvar15Memory.h"
#include "sim/zelvar15/Zelvar15Records.h"

namespace sim {

class Zelvar15Tape {
public:
    explicit Zelvar15Tape(Zelvar15Memory& memory) : memory_(memory) {}

    void openShift(const ShortDateTime& opened);   // also rewinds the tape's write position
    void closeShift();
    void setTapeNumber(int number, bool halfA);
    void setPlu(int plu, const std::string& name1251, const std::string& barcodeDigits, double price,
                int department = 1, int sign = 0);
    void setTax(int tax, double percent, int kind = 0, bool programmed = true);
    void setCounter(int counter, double value);     // 1 ... 4

    void addTapeRecord(const SaleRecord& record);     // at the tape's write position
    void addReceiptRecord(const SaleRecord& record);  // after the receipt's last record
    void addTapeSale(const SaleEntry& entry) { addTapeRecord(encodeSale(entry)); }
    void addReceiptSale(const SaleEntry& entry) { addReceiptRecord(encodeSale(entry)); }
    int tapeRecords() const;
    int receiptRecords() const;

    // Opens a shift (if none) and fills the active half: 2560 records in
    // receipts of 5, every third record a PLU sale of PLUs 1 ... 60 (priced
    // here), some return receipts and credit sales, no taxes. Returns the
    // cash the records add to the drawer, in hundredths.
    long long fillFullTape(unsigned seed = 1);

    bool runScriptLine(const std::string& line, std::string& error);
    bool loadScript(const std::string& text, std::string& error);

private:
    Zelvar15Memory& memory_;
    bool toReceipt_ = false;
};

}  // namespace sim
