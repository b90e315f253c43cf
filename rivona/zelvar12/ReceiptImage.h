// ReceiptImage: the receipt image as data. Filled by the extension object
// before the cashier asks for the receipt, validated item by item against the
// register's limits (codes), and laid out as the bytes of the register's
// working memory; ReceiptTransfer writes it when the poll sees the request.
// Texts are code page 1251; ToDeviceText converts them on the way out.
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
    static constexpr long long kMaxQuantityThousandths = 999999999;  // the 9-digit field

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
    const std::vector<std::string>& HeaderLines() const { return header_; }
    const std::vector<std::string>& FooterLines() const { return footer_; }
    Outcome SetCash(double amount);                    // 0, 13
    double Cash() const { return cash_; }
    Outcome SetDiscount(long long percent);            // 0, 19; negative: discount
    int Discount() const { return discount_; }
    void SetReturn(bool flag);
    bool IsReturn() const { return return_; }
    double Total() const { return total_; }
    bool NonCash = false;                              // set directly by the extension object
    // Only a printed receipt empties the purchases, the cash and the
    // discount; header, footer and the marks stay for the next one.
    void ClearAfterPrint();

    // Purchases at most for a name-lines mode (0: 40, 1: 26, 2: 13, 3: 7).
    static int PurchaseLimit(int nameLines);
    // The ceiling of prices, quantities and purchase sums for the register's modes.
    double PriceCeiling() const;
    double CashLimit() const;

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

    Zelvar12Device& device_;
    std::vector<SaleSlot> purchases_;
    double total_ = 0;
    int discount_ = 0;
    std::vector<std::string> header_;
    std::vector<std::string> footer_;
    double cash_ = 0;
    int nameLines_ = 1;
    bool return_ = false;
};

}  // namespace rivona
