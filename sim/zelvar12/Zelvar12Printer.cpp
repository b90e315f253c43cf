// The simulated register prints: on "ВВ" with CommandByte 0x13 it reads the
// receipt image from its working memory, renders
// it as text, adds one payment record per purchase and updates the drawer.
#include <algorithm>
#include <cstdio>

#include "sim/zelvar12/SimBcd.h"
#include "sim/zelvar12/Koi7.h"
#include "sim/zelvar12/Zelvar12Model.h"

namespace sim {
namespace {

// Counted in characters, not bytes: spread and the rule line lay the receipt out to this width.
constexpr std::size_t kWidth = 24;

// Reads the high nibble of each byte first: 0x12 0x34 gives 12, then 1234. The nibbles are not
// checked, so the bytes must hold decimal digits.
std::uint64_t bcdValue(const Bytes& b) {
    std::uint64_t v = 0;
    for (std::uint8_t x : b) v = (v * 10 + (x >> 4)) * 10 + (x & 0x0F);
    return v;
}

// Digits [from, from + count) of packed BCD, as a number.
std::uint64_t digitsValue(const Bytes& b, std::size_t from, std::size_t count) {
    std::uint64_t v = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        // An even digit index is the high nibble, an odd one the low nibble. This lets a field
        // start in the middle of a byte: digit 9 is the low half of b[4].
        const std::uint8_t x = b[i / 2];
        v = v * 10 + ((i % 2 == 0) ? (x >> 4) : (x & 0x0F));
    }
    return v;
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The sign is taken off first and printed by itself, since -5 / 100 is 0 and would lose it: -5
// gives "-0.05".
std::string money(std::int64_t hundredths) {
    char buf[40];
    const bool neg = hundredths < 0;
    const std::uint64_t a = static_cast<std::uint64_t>(neg ? -hundredths : hundredths);
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu", neg ? "-" : "", static_cast<unsigned long long>(a / 100),
                  static_cast<unsigned long long>(a % 100));
    return buf;
}

// Three decimals are printed even for whole quantities: 1500 gives "1.500", 2000 gives "2.000".
std::string quantityText(std::uint64_t thousandths) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%llu.%03llu", static_cast<unsigned long long>(thousandths / 1000),
                  static_cast<unsigned long long>(thousandths % 1000));
    return buf;
}

// "left ....... right" in kWidth characters (longer texts are not cut).
std::string spread(const std::string& left, const std::string& right) {
    // Cyrillic letters take two bytes in UTF-8, so size() would make the gap too short. "ИТОГ" and
    // "=12.50" use 4 + 6 characters, which leaves 14 spaces. Texts that fill the line or overrun
    // it still get one space between them.
    const std::size_t used = utf8Length(left) + utf8Length(right);
    return left + std::string(used < kWidth ? kWidth - used : 1, ' ') + right;
}

// Shows a double-width line by putting a space between characters: "ЧЕК" becomes "Ч Е К". The lead
// byte gives the length of the sequence, so a two-byte letter is never split.
std::string widened(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len = 1;
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        if (!out.empty()) out += ' ';
        out += utf8.substr(i, len);
        i += len;
    }
    return out;
}

// Rounds to the nearest whole number, halves upwards, for a numerator of zero or more. Doubling
// both sides keeps the half exact: 12500 / 1000 is (25000 + 1000) / 2000 = 13, while 12345 / 1000
// gives 12.
std::int64_t halfUpDiv(std::int64_t numerator, std::int64_t denominator) {
    return (numerator * 2 + denominator) / (denominator * 2);
}

}  // namespace

// When receiptArmed_ is off, only the header, the rule, the footer and the stamp line come out:
// purchases stays empty, and with it the total, the payment records and the drawer change are
// skipped. Such a receipt is still numbered and stored.
void Zelvar12Model::print() {
    const Zelvar12SimMap& m = *map_;
    PrintedReceipt r;
    // Numbers follow the stored receipts, so a print that fails for lack of paper uses up no
    // number.
    r.number = static_cast<int>(receipts_.size()) + 1;
    r.image = memory(kImageStart, kImageSize);
    refreshPaperStatus();
    // paperOutAtPrint_ works once: it fails this print and is cleared, so the next one depends on
    // paper_ again.
    if (!paper_ || paperOutAtPrint_) {
        paperOutAtPrint_ = false;
        working_[m.printStatus] = 2;  // no paper: nothing printed
        internal_[0x50] = 5;          // back to the initial state of mode "Касса"
        internal_[0x47] = 1;
        receiptArmed_ = false;
        event("PRINT failed: no paper");
        return;
    }
    working_[m.printStatus] = 0;

    auto readLines = [&](std::uint16_t area, int maxLines, std::vector<PrintedLine>& out) {
        for (int i = 0; i < maxLines; ++i) {
            const std::uint16_t a = static_cast<std::uint16_t>(area + 18 * i);
            const std::uint8_t width = working_[a];
            if (width == 0) break;
            out.push_back({rtrim(koi7ToUtf8(memory(static_cast<std::uint16_t>(a + 1), 17).data(), 17)), width == 2});
        }
    };
    readLines(m.headerArea, m.maxHeaderLines, r.header);
    readLines(m.footerArea, 3, r.footer);
    r.integerMode = working_[m.commaModeByte] != 1;

    if (receiptArmed_) {
        // The counts come from register memory and can be any byte value, so they are capped
        // before they drive the loops and the address arithmetic.
        const int count = std::min<int>(working_[m.purchaseCount], 40);
        const int nameLines = std::min<int>(working_[m.nameLinesByte], 3);
        for (int i = 0; i < count; ++i) {
            PrintedPurchase p;
            const std::uint8_t kind = working_[m.kindArea + i];
            // One byte holds both the department and whether a quantity was keyed: 0x82 is
            // department 3 with quantity one, 0x99 is department 2 with its own quantity. The
            // payment record below is coded the same way, so both places must change together.
            p.quantityOne = kind < 0x98;
            p.department = (p.quantityOne ? kind - 0x80 : kind - 0x98) + 1;
            const Bytes pq = memory(static_cast<std::uint16_t>(m.priceArea + 9 * i), 9);
            // Price and quantity are nine digits each and share nine bytes: the price ends in the
            // high half of byte 4 and the quantity begins in its low half.
            p.price = digitsValue(pq, 0, 9);
            p.quantityThousandths = digitsValue(pq, 9, 9);
            std::string name;
            for (int j = 0; j < nameLines; ++j) {
                // Name slots are packed by the number of lines in use, not by the maximum of
                // three: with two lines a name, the second purchase starts 36 bytes in.
                const std::uint16_t a = static_cast<std::uint16_t>(m.nameArea + 18 * nameLines * i + 18 * j);
                if (working_[a] == 1) name += koi7ToUtf8(memory(static_cast<std::uint16_t>(a + 1), 17).data(), 17);
            }
            // Trimmed only after the lines are joined, so that a space at the end of one line
            // still parts it from the next.
            p.name = rtrim(name);
            const std::int64_t priceHundredths = static_cast<std::int64_t>(r.integerMode ? p.price * 100 : p.price);
            // In integer mode the sum is rounded to whole units before it is scaled to hundredths:
            // 15 x 1.500 is 22.5, so 23, stored as 2300. Otherwise the rounding is to a hundredth:
            // 19.99 x 1.500 gives 2999.
            p.sumHundredths = r.integerMode
                                  ? halfUpDiv(static_cast<std::int64_t>(p.price * p.quantityThousandths), 1000) * 100
                                  : halfUpDiv(priceHundredths * static_cast<std::int64_t>(p.quantityThousandths), 1000);
            r.totalHundredths += p.sumHundredths;
            r.purchases.push_back(p);
        }
        r.returnReceipt = working_[m.returnFlag] == 1;
        r.nonCash = working_[m.nonCashFlag] == 1;
        r.cashGiven = working_[m.noCashAmountFlag] == 0;
        if (r.cashGiven) r.cash = bcdValue(memory(m.cashTendered, 6));
        r.discountKind = working_[m.discountKind];
        r.discountPercent = working_[m.discountPercent];
        // Kind 1 adds the percentage and kind 2 takes it off: 5% of 10000 is 500, so the total
        // becomes 10500 or 9500. The sign is turned after rounding, which keeps both the same
        // size.
        if (r.discountKind == 1 || r.discountKind == 2) {
            r.discountHundredths = halfUpDiv(r.totalHundredths * r.discountPercent, 100);
            if (r.discountKind == 2) r.discountHundredths = -r.discountHundredths;
            r.totalHundredths += r.discountHundredths;
        }
    }

    // ---- the text ----
    const std::string rule(kWidth, '-');
    std::vector<std::string>& L = r.lines;
    for (const PrintedLine& h : r.header) L.push_back(h.wide ? widened(h.text) : h.text);
    L.push_back(rule);
    if (r.returnReceipt) L.push_back("ВОЗВРАТ");
    for (const PrintedPurchase& p : r.purchases) {
        if (!p.name.empty()) L.push_back(p.name);
        const std::string price = r.integerMode ? std::to_string(p.price) : money(static_cast<std::int64_t>(p.price));
        if (!p.quantityOne) L.push_back("  " + quantityText(p.quantityThousandths) + " X " + price);
        L.push_back(spread("ОТД " + std::to_string(p.department), "=" + money(p.sumHundredths)));
    }
    if (!r.purchases.empty()) {
        if (r.discountKind == 1 || r.discountKind == 2)
            L.push_back(spread((r.discountKind == 2 ? "СКИДКА " : "НАДБАВКА ") + std::to_string(r.discountPercent) + "%",
                               money(r.discountHundredths)));
        L.push_back(spread("ИТОГ", "=" + money(r.totalHundredths)));
        if (r.nonCash) {
            L.push_back(spread("БЕЗНАЛИЧНЫМИ", "=" + money(r.totalHundredths)));
        } else if (r.cashGiven) {
            // In integer mode the tendered cash is in whole units, while totals are in hundredths.
            // Without the scaling the change would be wrong: 50 given for 2300 is 5000 - 2300,
            // printed as 27.00.
            const std::int64_t cash = static_cast<std::int64_t>(r.integerMode ? r.cash * 100 : r.cash);
            L.push_back(spread("НАЛИЧНЫМИ", "=" + money(cash)));
            L.push_back(spread("СДАЧА", "=" + money(cash - r.totalHundredths)));
        }
    }
    for (const PrintedLine& f : r.footer) L.push_back(f.wide ? widened(f.text) : f.text);
    const CivilTime t = registerTime();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%02d %02d:%02d", t.day, t.month, t.year % 100, t.hour, t.minute);
    char number[32];
    std::snprintf(number, sizeof number, "ЧЕК %04d", r.number);
    L.push_back(spread(stamp, number));

    // ---- payment records and the drawer ----
    const int recorded = std::max<int>(0, static_cast<int>(r.purchases.size()) - lostRecords_);
    // Works for one print only: with 5 purchases and lostRecords_ at 2, the first three get a
    // record and the last two do not.
    lostRecords_ = 0;
    // Appends after the records already there, five bytes each: base 2048 with 3 records starts at
    // 2063. The loop stops before a record that would not fit whole into payment_.
    std::size_t p = static_cast<std::size_t>(paymentBase()) + 5 * static_cast<std::size_t>(paymentRecordCount());
    for (int i = 0; i < recorded && p + 5 <= payment_.size(); ++i, p += 5) {
        const PrintedPurchase& pp = r.purchases[static_cast<std::size_t>(i)];
        Bytes rec{static_cast<std::uint8_t>((pp.quantityOne ? 0x80 : 0x98) + pp.department - 1)};
        // The record holds the purchase's own sum, before any receipt discount, cut to the eight
        // digits that four BCD bytes can hold.
        const Bytes sum = packBcd(static_cast<std::uint64_t>(pp.sumHundredths) % 100000000, 4);
        rec.insert(rec.end(), sum.begin(), sum.end());
        setPayment(p, rec);
    }
    // Non-cash receipts leave the drawer alone. A return takes money out, but the stored amount
    // stops at zero: 10.00 less 15.00 is kept as 0.00.
    if (!r.purchases.empty() && !r.nonCash) {
        std::int64_t drawer = static_cast<std::int64_t>(bcdValue(memory(m.drawerCash, 6)));
        drawer += r.returnReceipt ? -r.totalHundredths : r.totalHundredths;
        setMemory(m.drawerCash, packBcd(static_cast<std::uint64_t>(std::max<std::int64_t>(0, drawer)), 6));
    }
    // Back to the initial state of mode "Касса"; a register that prints
    // again on a repeated run keeps the receipt's flags.
    internal_[0x50] = 5;
    internal_[0x47] = 1;
    if (options_.readings.repeatedRun != RepeatedRun::PrintsAgain) receiptArmed_ = false;
    receipts_.push_back(r);
    event("PRINT receipt " + std::to_string(r.number) + ": " + std::to_string(r.purchases.size()) + " purchases, total " +
          money(r.totalHundredths));
    // Called last, so the handler sees the records, the drawer and the receipt list already
    // updated.
    if (onReceipt) onReceipt(receipts_.back());
}

}  // namespace sim
