// ReceiptImage: the receipt image. Filled by the extension object
// before the cashier asks for the receipt, validated item by item against the
// register's limits (codes), and written into the register's
// working memory by TransferAndPrint when the poll sees the
// request. Texts are code page 1251; ToDeviceText converts them on the way
// out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rivona/zelvar12/Zelvar12Codec.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Zelvar12Map.h"

namespace rivona {

class Zelvar12Device;

struct SaleSlot {
    std::string Name;      // 1251; only the first 17 x NameLines characters reach the register
    double Price = 0;      // unit price in currency units
    double Quantity = 0;
    int Department = 1;    // 1..8
};

// What the read-back of the last TransferAndPrint cost.
struct ReadBackStats {
    std::uint64_t reads = 0;   // read requests
    std::uint64_t bytes = 0;   // data bytes they asked for
    std::uint64_t ms = 0;      // time spent in them
};

struct ReceiptTextLine {
    std::string Text;      // 1251
    bool Wide = false;     // double width
};

class ReceiptImage {
public:
    static constexpr int kMaxSlots = 40;
    static constexpr int kMaxHeaderLines = 7;          // the most any firmware takes (2.2; FirmwareMap has each)
    static constexpr int kMaxFooterLines = 3;
    static constexpr int kLineChars = 17;
    static constexpr int kBlockBytes = 18;             // flag or width byte + 17 characters
    static constexpr int kPriceQuantityBytes = 9;      // one purchase in PriceArea: two 9-digit BCD fields
    static constexpr int kNameAreaBlocks = 26;         // NameArea: 26 names of 1 line, 13 of 2 or 7 of 3
    static constexpr int kMaxPaymentRecords = 1180;
    static constexpr long long kMaxQuantityThousandths = 999999999;  // the 9-digit field
    static constexpr int kMaxReadBack = 255;           // bytes one read request carries
    // Unwritten bytes between two written ones that the read-back reads
    // along rather than start another request (one costs 15 bytes of frame,
    // acknowledgement and check byte, and a turnaround).
    static constexpr int kReadBackGap = 16;
    // After "ВВ" a short payment-record count is read again this long, this
    // far apart, before the print is called unconfirmed.
    static constexpr std::uint32_t kRecordsWaitMs = 5000;
    static constexpr std::uint32_t kRecordsPollMs = 200;

    explicit ReceiptImage(Zelvar12Device& device);

    // ---- filling ----
    Outcome SetNameLines(int n);                       // 0, 16, 18
    int NameLines() const { return nameLines_; }
    void ClearPurchases();
    Outcome AddPurchase(const SaleSlot& slot);        // 0, 12, 14, 15, 17, 22
    int PurchaseCount() const { return static_cast<int>(purchases_.size()); }
    const SaleSlot& Purchase(int index) const { return purchases_.at(static_cast<std::size_t>(index)); }
    void ClearHeader() { header_.clear(); }
    void ClearFooter() { footer_.clear(); }
    Outcome AddHeaderLine(const ReceiptTextLine& line);   // 0, 23
    Outcome AddFooterLine(const ReceiptTextLine& line);   // 0, 24
    int HeaderCount() const { return static_cast<int>(header_.size()); }
    int FooterCount() const { return static_cast<int>(footer_.size()); }
    // A stored line: "1" (normal) or "2" (wide), then 17 characters.
    const std::string& HeaderLine(int index) const { return header_.at(static_cast<std::size_t>(index)); }
    const std::string& FooterLine(int index) const { return footer_.at(static_cast<std::size_t>(index)); }
    Outcome SetCash(double amount);                    // 0, 13
    double Cash() const { return cash_; }
    Outcome SetDiscount(long long percent);            // 0, 19; negative: discount
    int Discount() const { return discount_; }
    void SetReturn(bool flag);
    bool IsReturn() const { return return_; }
    double Total() const { return total_; }
    bool NonCash = false;                              // set directly by the extension object
    bool ClockSync() const { return clockSync_; }

    // Purchases at most for a name-lines mode (0: 40, 1: 26, 2: 13, 3: 7).
    static int PurchaseLimit(int nameLines);
    // The ceiling of prices, quantities and purchase sums for the register's modes.
    double PriceCeiling() const;
    double CashLimit() const;

    // ---- transfer (run from the poll tick) ----
    Outcome CheckRegisterReady();
    // Writes the image, reads it back, prints with "ВВ" and confirms the
    // print. Fails with the failing step's code; a difference on read-back
    // fails with kErrImageMismatch before anything is printed; a run of "ВВ"
    // that never reached the register is kErrInterface; after "ВВ" a print
    // that cannot be confirmed is kErrOutcomeUnknown.
    Outcome TransferAndPrint();
    // Whether the last TransferAndPrint went as far as running "ВВ" (and
    // the run may have reached the register).
    bool PrintRequested() const { return printRequested_; }
    // The read-back before "ВВ" (on unless a benchmark compares without it).
    void SetVerifyWrites(bool on) { verifyWrites_ = on; }
    bool VerifyWrites() const { return verifyWrites_; }
    const ReadBackStats& LastReadBack() const { return readBack_; }

    // ---- the memory layout of one item (index from 0) ----
    std::uint8_t KindByte(int index) const;
    Bytes PriceQuantityBytes(int index) const;          // kPriceQuantityBytes
    Bytes NameBlocks(int index) const;                  // 18 x NameLines bytes
    static Bytes TitleLineBytes(const std::string& storedLine);  // 18 bytes
    Bytes CashBytes() const;                            // kCashBytes

private:
    static std::string StoredLine(const ReceiptTextLine& line);
    void RecomputeTotal(bool termsInWholeUnits);
    void ApplyDiscountAndRound();
    Outcome Write(std::uint16_t address, const Bytes& bytes);
    Outcome Write(std::uint16_t address, std::uint8_t byte);
    Outcome WriteInternalBytes(const InternalBytes& list);
    Outcome VerifyWritten();
    Outcome ConfirmPrinted(bool ran);

    Zelvar12Device& device_;
    std::vector<SaleSlot> purchases_;
    double total_ = 0;
    int discount_ = 0;
    std::vector<std::string> header_;
    std::vector<std::string> footer_;
    double cash_ = 0;
    int nameLines_ = 1;
    bool return_ = false;
    bool clockSync_ = false;
    bool verifyWrites_ = true;
    bool printRequested_ = false;
    ReadBackStats readBack_;
};

}  // namespace rivona
