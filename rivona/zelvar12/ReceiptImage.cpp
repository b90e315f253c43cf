// ReceiptImage: filling and validating the receipt image, and the bytes
// of its memory layout.
#include "rivona/zelvar12/ReceiptImage.h"

#include <cmath>
#include <cstdlib>

#include "rivona/zelvar12/DeviceText.h"
#include "rivona/zelvar12/Rounding.h"
#include "rivona/zelvar12/Zelvar12Device.h"
#include "rivona/zelvar12/Zelvar12Errors.h"

namespace rivona {
namespace {

constexpr std::uint64_t kNineDigits = 1000000000;

// A BCD field's value: negatives as 0 (callers validate the range first).
std::uint64_t FieldValue(long long value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

std::string Piece(const std::string& text, std::size_t from) {
    std::string piece = from < text.size() ? text.substr(from, ReceiptImage::kLineChars) : std::string();
    piece.resize(ReceiptImage::kLineChars, ' ');
    return piece;
}

}  // namespace

ReceiptImage::ReceiptImage(Zelvar12Device& device) : device_(device) {}

int ReceiptImage::PurchaseLimit(int nameLines) {
    switch (nameLines) {
    case 0: return 40;
    case 1: return 26;
    case 2: return 13;
    case 3: return 7;
    default: return 0;
    }
}

double ReceiptImage::PriceCeiling() const {
    if (device_.IntegerMode()) return 7999999;
    if (device_.DiscountMode()) return 79999.99;
    return 7999999.99;
}

double ReceiptImage::CashLimit() const { return device_.IntegerMode() ? 999999999.0 : 999999999.99; }

Outcome ReceiptImage::SetNameLines(int n) {
    if (!purchases_.empty()) {
        return kErrPurchasesNotEmpty;
    }
    if (n < 0 || n > 3) {
        return kErrNameLines;
    }
    nameLines_ = n;
    return kErrOk;
}

void ReceiptImage::ClearPurchases() {
    purchases_.clear();
    total_ = 0;
}

Outcome ReceiptImage::AddPurchase(const SaleSlot& slot) {
    const bool integer = device_.IntegerMode();
    // Whole units first in IntegerMode; the rounded values are the ones
    // stored and written.
    double price = integer ? std::trunc(slot.Price) : slot.Price;
    price = RoundHalfEven(price, 100);
    const double quantity = RoundHalfEven(slot.Quantity, 1000);
    if (PurchaseCount() >= PurchaseLimit(nameLines_)) {
        return kErrPurchasesFull;
    }
    // A price or quantity that is not finite or exceeds the ceiling (which
    // keeps it inside its 9-digit field) is refused before any conversion to
    // the field's integer; NaN fails every comparison, so the tests are
    // written to let it through to the refusal.
    const double ceiling = PriceCeiling();
    if (!std::isfinite(price) || !(price > 0) || price > ceiling) {
        return kErrPrice;
    }
    // A quantity of 1000000 or more passes the ceiling in IntegerMode and
    // without either mode, but its thousandths do not fit the 9-digit field:
    // it is refused with the quantity's own code.
    if (!std::isfinite(quantity) || !(quantity > 0) || quantity > ceiling ||
        ScaledHalfEven(quantity, 1000) > kMaxQuantityThousandths) {
        return kErrQuantity;
    }
    if (slot.Department < 1 || slot.Department > 8) {
        return kErrDepartment;
    }
    // The purchase sum as the register computes it: in IntegerMode the
    // hundredths are rounded half up.
    const double sum = integer ? RoundHalfUp(price * quantity * 100) / 100 : price * quantity;
    if (sum > ceiling) {
        return kErrPrice;
    }
    if (sum == 0) {
        return kErrZeroSum;
    }
    SaleSlot stored = slot;
    stored.Price = price;
    stored.Quantity = quantity;
    purchases_.push_back(stored);
    RecomputeTotal(integer);
    ApplyDiscountAndRound();
    return kErrOk;
}

void ReceiptImage::RecomputeTotal(bool termsInWholeUnits) {
    double total = 0;
    for (const SaleSlot& p : purchases_)
        total += termsInWholeUnits ? RoundHalfUp(p.Price * p.Quantity) : p.Price * p.Quantity;
    total_ = total;
}

void ReceiptImage::ApplyDiscountAndRound() {
    // The discount (negative) or surcharge amount, in hundredths rounded
    // half up; return receipts get none.
    if (device_.DiscountMode() && !return_) {
        double amount = RoundHalfUp(std::fabs(total_ * discount_)) / 100;
        if (discount_ < 0) amount = -amount;
        total_ += amount;
    }
    total_ = RoundHalfEven(total_, 100);
}

std::string ReceiptImage::StoredLine(const ReceiptTextLine& line) {
    std::string text = line.Text;
    text.resize(kLineChars, ' ');  // padded with spaces to 17, cut to 17
    return (line.Wide ? "2" : "1") + text;
}

Outcome ReceiptImage::AddHeaderLine(const ReceiptTextLine& line) {
    if (HeaderCount() >= device_.Map().maxHeaderLines) {
        return kErrHeaderLines;
    }
    header_.push_back(StoredLine(line));
    return kErrOk;
}

Outcome ReceiptImage::AddFooterLine(const ReceiptTextLine& line) {
    if (FooterCount() >= kMaxFooterLines) {
        return kErrFooterLines;
    }
    footer_.push_back(StoredLine(line));
    return kErrOk;
}

Outcome ReceiptImage::SetCash(double amount) {
    if (device_.IntegerMode()) amount = std::trunc(amount);
    // Written so that NaN is refused too (it compares false either way).
    if (!(amount >= 0 && amount <= CashLimit())) {
        return kErrCash;
    }
    cash_ = amount;
    return kErrOk;
}

Outcome ReceiptImage::SetDiscount(long long percent) {
    if (!device_.DiscountMode()) {
        return kErrOk;  // nothing stored
    }
    if (percent < -99 || percent > 99) {
        return kErrDiscount;
    }
    discount_ = static_cast<int>(percent);
    RecomputeTotal(false);  // the plain sum of price x quantity
    ApplyDiscountAndRound();
    return kErrOk;
}

void ReceiptImage::ClearAfterPrint() {
    ClearPurchases();
    cash_ = 0;
    discount_ = 0;
}

void ReceiptImage::SetReturn(bool flag) {
    if (total_ != 0) total_ = flag ? -std::fabs(total_) : std::fabs(total_);
    return_ = flag;
}

// ---- layout ----

std::uint8_t ReceiptImage::KindByte(int index) const {
    const SaleSlot& p = Purchase(index);
    const int department = p.Department - 1;
    return static_cast<std::uint8_t>((p.Quantity == 1.0 ? 0x80 : 0x98) + department);
}

Bytes ReceiptImage::PriceQuantityBytes(int index) const {
    const SaleSlot& p = Purchase(index);
    // The image took only finite values within the ceiling (AddPurchase).
    const long long price = ScaledHalfEven(p.Price, device_.IntegerMode() ? 1 : 100);
    const long long quantity = ScaledHalfEven(p.Quantity, 1000);
    // Two 9-digit fields back to back: one 18-digit number.
    return ToBcd(FieldValue(price) % kNineDigits * kNineDigits + FieldValue(quantity) % kNineDigits,
                 2 * kPriceQuantityBytes);
}

Bytes ReceiptImage::NameBlocks(int index) const {
    const std::string& name = Purchase(index).Name;
    Bytes out;
    out.reserve(static_cast<std::size_t>(kBlockBytes * nameLines_));
    for (int j = 0; j < nameLines_; ++j) {
        const std::string piece = Piece(name, static_cast<std::size_t>(j * kLineChars));
        const bool used = piece.find_first_not_of(' ') != std::string::npos;
        out.push_back(used ? 1 : 0);
        const std::string device = ToDeviceText(piece);
        out.insert(out.end(), device.begin(), device.end());
    }
    return out;
}

Bytes ReceiptImage::TitleLineBytes(const std::string& stored) {
    Bytes out;
    out.push_back(!stored.empty() && stored[0] == '2' ? 2 : 1);
    const std::string device = ToDeviceText(Piece(stored, 1));
    out.insert(out.end(), device.begin(), device.end());
    return out;
}

Bytes ReceiptImage::CashBytes() const {
    const long long cash = ScaledHalfEven(cash_, device_.IntegerMode() ? 1 : 100);  // within the limit (SetCash)
    return ToBcd(FieldValue(cash), 2 * kCashBytes);
}

}  // namespace rivona
