// filling the receipt image: limits, price ceilings, roundings,
// totals, header and footer lines, cash, discount, return; the layout bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Rounding.h"

using namespace rvtest;
using namespace rivona;
using rivona::ReceiptImage;

namespace {

// Builds simulator options. The flags reach the driver only when Open reads the register's
// settings, so each test that passes a mode calls Open before it uses the image. The default
// version byte 0x23 is firmware 2.3.
sim::Zelvar12Options modes(bool integer, bool discount, std::uint8_t version = 0x23) {
    sim::Zelvar12Options o;
    o.versionByte = version;
    o.integerMode = integer;
    o.discountMode = discount;
    return o;
}

}  // namespace

// Checked without an Open, so these are the values the image holds on its own. One name line is
// the starting layout, which allows 26 purchases.
TEST(ReceiptImage, CreateGivesTheInitialState) {
    Rig rig;
    const ReceiptImage& c = rig.dev.Receipt();
    EXPECT_EQ(c.PurchaseCount(), 0);
    EXPECT_EQ(c.Total(), 0);
    EXPECT_EQ(c.Discount(), 0);
    EXPECT_EQ(c.HeaderCount(), 0);
    EXPECT_EQ(c.FooterCount(), 0);
    EXPECT_EQ(c.Cash(), 0);
    EXPECT_EQ(c.NameLines(), 1);
    EXPECT_FALSE(c.NonCash);
    EXPECT_FALSE(c.IsReturn());
    EXPECT_FALSE(rig.dev.Transfer().ClockSync());
}

// RoundHalfEven takes the value and a scale: 0.125 at scale 100 is 12.5 hundredths and goes to the
// even 12, while 0.375 is 37.5 and goes to 38. Scale 1000 does the same in thousandths.
TEST(ReceiptImage, RoundingHelpers) {
    EXPECT_DOUBLE_EQ(rivona::RoundHalfEven(0.125, 100), 0.12);
    EXPECT_DOUBLE_EQ(rivona::RoundHalfEven(0.375, 100), 0.38);
    EXPECT_DOUBLE_EQ(rivona::RoundHalfEven(0.0625, 1000), 0.062);
    EXPECT_DOUBLE_EQ(rivona::RoundHalfEven(0.1875, 1000), 0.188);
    // This has to count as 267.5 and go to the even 268. Judged by the exact binary value it would
    // come out as 2.67.
    EXPECT_DOUBLE_EQ(rivona::RoundHalfEven(2.675, 100), 2.68);  // a decimal half held a hair below it
    EXPECT_DOUBLE_EQ(rivona::RoundHalfEven(0.135, 100), 0.14);
    // Taken as 14.5 hundredths, this goes down to the even 14, where half up would give 0.15.
    EXPECT_DOUBLE_EQ(rivona::RoundHalfEven(0.145, 100), 0.14);
    EXPECT_DOUBLE_EQ(rivona::RoundHalfEven(12.344, 100), 12.34);
    EXPECT_DOUBLE_EQ(rivona::RoundHalfEven(12.346, 100), 12.35);
    EXPECT_DOUBLE_EQ(rivona::RoundHalfUp(155.5), 156);
    EXPECT_DOUBLE_EQ(rivona::RoundHalfUp(0.4), 0);
    EXPECT_DOUBLE_EQ(rivona::RoundHalfUp(0.5), 1);
    // Half to even would give 2 here, so the two helpers cannot be swapped for each other.
    EXPECT_DOUBLE_EQ(rivona::RoundHalfUp(2.5), 3);
    EXPECT_DOUBLE_EQ(rivona::RoundHalfUp(2.4999), 2);
}

// The valid range is 0 to 3, and a refused value leaves the stored one alone. The line count fixes
// how many purchases fit and how many name blocks each one gets, so it is locked while the image
// holds purchases.
TEST(ReceiptImage, NameLinesChangeOnlyWithoutPurchases) {
    Rig rig;
    ReceiptImage& c = rig.dev.Receipt();
    EXPECT_EQ(c.SetNameLines(2), kErrOk);
    EXPECT_EQ(c.SetNameLines(4), kErrNameLines);
    EXPECT_EQ(c.SetNameLines(-1), kErrNameLines);
    EXPECT_EQ(c.NameLines(), 2);
    // An Outcome tests true only for code 0, so ASSERT_TRUE on a call means that it returned
    // kErrOk.
    ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
    // Setting the value already in force is refused as well: the check looks at the purchases, not
    // at whether anything would change.
    EXPECT_EQ(c.SetNameLines(2), kErrPurchasesNotEmpty);
    EXPECT_EQ(c.SetNameLines(7), kErrPurchasesNotEmpty);  // 18 before 16
    c.ClearPurchases();
    EXPECT_TRUE(c.SetNameLines(2));
}

// The limits are a table, not a division: 26 purchases with one name line become 13 with two, but
// with three the limit is 7, although 26 / 3 would allow 8.
TEST(ReceiptImage, PurchaseLimitsByNameLines) {
    for (auto [lines, limit] : {std::pair{0, 40}, {1, 26}, {2, 13}, {3, 7}}) {
        Rig rig;
        ReceiptImage& c = rig.dev.Receipt();
        ASSERT_TRUE(c.SetNameLines(lines));
        EXPECT_EQ(ReceiptImage::PurchaseLimit(lines), limit);
        // The fill goes exactly to the limit, so the next AddPurchase must fail for lack of room
        // and for no other reason. The index is printed if an earlier one is refused.
        for (int i = 0; i < limit; ++i) ASSERT_TRUE(c.AddPurchase(slot("X", 1, 1))) << i;
        EXPECT_EQ(c.AddPurchase(slot("X", 1, 1)), kErrPurchasesFull);
        EXPECT_EQ(c.PurchaseCount(), limit);
    }
}

TEST(ReceiptImage, PricesAndQuantitiesRoundHalfToEven) {
    Rig rig;
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 0.125, 0.0625)));
    ASSERT_TRUE(c.AddPurchase(slot("B", 0.375, 0.1875)));
    EXPECT_DOUBLE_EQ(c.Purchase(0).Price, 0.12);
    EXPECT_DOUBLE_EQ(c.Purchase(0).Quantity, 0.062);
    EXPECT_DOUBLE_EQ(c.Purchase(1).Price, 0.38);
    EXPECT_DOUBLE_EQ(c.Purchase(1).Quantity, 0.188);
}

// The arguments of slot are name, price, quantity and department. Price and quantity are tested
// after rounding, so a positive input can still be refused as zero. Departments run from 1 to 8.
TEST(ReceiptImage, RefusalsAndTheirCodes) {
    Rig rig;
    ReceiptImage& c = rig.dev.Receipt();
    EXPECT_EQ(c.AddPurchase(slot("A", 0, 1)), kErrPrice);
    EXPECT_EQ(c.AddPurchase(slot("A", -1, 1)), kErrPrice);
    EXPECT_EQ(c.AddPurchase(slot("A", 0.004, 1)), kErrPrice);  // rounds to 0.00
    EXPECT_EQ(c.AddPurchase(slot("A", 8000000, 1)), kErrPrice);
    EXPECT_EQ(c.AddPurchase(slot("A", 1, 0)), kErrQuantity);
    EXPECT_EQ(c.AddPurchase(slot("A", 1, 0.0004)), kErrQuantity);  // rounds to 0.000
    EXPECT_EQ(c.AddPurchase(slot("A", 1, 1, 0)), kErrDepartment);
    EXPECT_EQ(c.AddPurchase(slot("A", 1, 1, 9)), kErrDepartment);
    // The price alone is within the ceiling, but 4000000 x 2 = 8000000 is not. The product is held
    // to the same ceiling and reports the price code, not the quantity code.
    EXPECT_EQ(c.AddPurchase(slot("A", 4000000, 2)), kErrPrice);  // sum above 7999999.99
    EXPECT_EQ(c.PurchaseCount(), 0);  // a refused item leaves the image as it was
    EXPECT_EQ(c.Total(), 0);
    // All upper bounds are inclusive: the highest price, with a sum equal to it, in the last
    // department.
    EXPECT_EQ(c.AddPurchase(slot("A", 7999999.99, 1, 8)), kErrOk);
}

TEST(ReceiptImage, OrderOfTheChecks) {
    Rig rig;
    ReceiptImage& c = rig.dev.Receipt();
    EXPECT_EQ(c.AddPurchase(slot("A", 0, 0, 0)), kErrPrice);  // price before quantity before department
    EXPECT_EQ(c.AddPurchase(slot("A", 1, 0, 0)), kErrQuantity);
    // Three name lines bring the limit down to 7, so a few purchases are enough to fill the image.
    ASSERT_TRUE(c.SetNameLines(3));
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
    EXPECT_EQ(c.AddPurchase(slot("A", 0, 0, 0)), kErrPurchasesFull);  // the limit first
}

TEST(ReceiptImage, AQuantityOfAMillionOrMoreIsRefusedWith15) {
    // Such a quantity passes the ceiling in these modes but does not fit the
    // 9-digit field of thousandths.
    {
        Rig rig;  // neither mode: ceiling 7999999.99
        ReceiptImage& c = rig.dev.Receipt();
        EXPECT_TRUE(c.AddPurchase(slot("A", 0.01, 999999.999)));
        // The sum is only 0.01 x 1000000 = 10000, far below the ceiling, so it is the width of the
        // field that refuses it. The largest quantity that fits is 999999.999, or 999999999
        // thousandths.
        EXPECT_EQ(c.AddPurchase(slot("A", 0.01, 1000000)), kErrQuantity);
        // The width is checked on the rounded quantity. Checked before rounding, this value would
        // pass and then need ten digits.
        EXPECT_EQ(c.AddPurchase(slot("A", 0.01, 999999.9996)), kErrQuantity);  // rounds to 1000000.000
        EXPECT_EQ(c.PurchaseCount(), 1);
    }
    {
        Rig rig(modes(true, false));
        ASSERT_TRUE(rig.dev.Open());
        ReceiptImage& c = rig.dev.Receipt();
        EXPECT_EQ(c.AddPurchase(slot("A", 1, 2000000)), kErrQuantity);
    }
}

// Prices and quantities from outside that are not finite or too large for
// their 9-digit fields are refused with their own codes in every mode, and
// leave the image as it was; none of them reaches a conversion to an integer.
TEST(ReceiptImage, NonFiniteAndHugeNumbersAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double price, quantity;
        ErrorCode code;
    };
    // Each row names the code expected in all three modes. Where both numbers are bad the price
    // code wins, as the price is checked first. NaN needs its own rows because each ordered
    // comparison with it is false, so a plain range test can let it through.
    const Case cases[] = {
        {1e20, 1, kErrPrice},
        {99999999999999999999.0, 1, kErrPrice},   // a full N(20,0)
        {inf, 1, kErrPrice},
        {-inf, 1, kErrPrice},
        {nan, 1, kErrPrice},
        {-nan, 1, kErrPrice},
        {1e300, 1e300, kErrPrice},                 // the price is checked first
        {1.7976931348623157e308, 1, kErrPrice},
        {1, 1e20, kErrQuantity},
        {1, 99999999999999999999.0, kErrQuantity},
        {1, inf, kErrQuantity},
        {1, -inf, kErrQuantity},
        {1, nan, kErrQuantity},
        {1, 1e16, kErrQuantity},
        {nan, nan, kErrPrice},
    };
    const sim::Zelvar12Options settings[] = {modes(false, false), modes(true, false), modes(false, true)};
    for (const sim::Zelvar12Options& o : settings) {
        Rig rig(o);
        ASSERT_TRUE(rig.dev.Open());
        ReceiptImage& c = rig.dev.Receipt();
        // One good purchase goes in first, so that the loop can show its count, total and bytes
        // surviving every refusal.
        ASSERT_TRUE(c.AddPurchase(slot("A", 2, 3)));
        const double total = c.Total();
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << "integer " << o.integerMode << ", discount " << o.discountMode
                                            << ", price " << k.price << ", quantity " << k.quantity);
            EXPECT_EQ(c.AddPurchase(slot("A", k.price, k.quantity)), k.code);
            EXPECT_EQ(c.PurchaseCount(), 1);
            EXPECT_EQ(c.Total(), total);
        }
        // Price and quantity are nine BCD digits each, packed without a gap into nine bytes. With
        // kopecks, price 2 is 000000200; in integer mode it is 000000002. Quantity 3 is 000003000
        // thousandths in both. The fifth byte holds the last price digit and the first quantity
        // digit.
        EXPECT_EQ(c.PriceQuantityBytes(0), (o.integerMode ? Bytes{0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x30, 0x00}
                                                          : Bytes{0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x30, 0x00}));
    }
}

// Cash that is not finite or too large is refused with 13 and keeps the cash before it.
TEST(ReceiptImage, NonFiniteAndHugeCashIsRefused) {
    Rig rig;
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.SetCash(12.5));
    for (double cash : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e20, 99999999999999999999.0}) {
        SCOPED_TRACE(cash);
        EXPECT_EQ(c.SetCash(cash), kErrCash);
        EXPECT_DOUBLE_EQ(c.Cash(), 12.5);
    }
    // The bytes still come from the 12.50 set at the start: 1250 hundredths, padded with zeros to
    // twelve digits.
    EXPECT_EQ(c.CashBytes(), (Bytes{0x00, 0x00, 0x00, 0x00, 0x12, 0x50}));
}

// The conversion to a field's integer is defined for every double, even
// though the image refuses such values before they get there.
TEST(ReceiptImage, RoundingsOfValuesOutsideTheFields) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // ScaledHalfEven multiplies by the scale, rounds and returns an integer. NaN gives 0, and
    // values beyond the range of long long stop at its ends, because a plain cast of such a double
    // is undefined behaviour in C++.
    EXPECT_EQ(rivona::ScaledHalfEven(nan, 100), 0);
    EXPECT_EQ(rivona::ScaledHalfEven(inf, 100), std::numeric_limits<long long>::max());
    EXPECT_EQ(rivona::ScaledHalfEven(-inf, 100), std::numeric_limits<long long>::min());
    // 1e20 x 100 = 1e22, while long long ends near 9.22e18.
    EXPECT_EQ(rivona::ScaledHalfEven(1e20, 100), std::numeric_limits<long long>::max());
    EXPECT_EQ(rivona::ScaledHalfEven(-1e20, 1000), std::numeric_limits<long long>::min());
    EXPECT_EQ(rivona::ScaledHalfEven(7999999.99, 100), 799999999);
    // Ties go to even below zero too: -12.5 becomes -12.
    EXPECT_EQ(rivona::ScaledHalfEven(-0.125, 100), -12);
    // RoundHalfEven stays in double and hands NaN, infinities and huge values back as they are, so
    // a range check made after the rounding still sees them for what they are.
    EXPECT_TRUE(std::isnan(rivona::RoundHalfEven(nan, 100)));
    EXPECT_EQ(rivona::RoundHalfEven(inf, 1000), inf);
    EXPECT_EQ(rivona::RoundHalfEven(1e20, 100), 1e20);
    EXPECT_EQ(rivona::RoundHalfEven(-1e20, 100), -1e20);
}

TEST(ReceiptImage, IntegerModeCutsPricesToWholeUnits) {
    Rig rig(modes(true, false));
    ASSERT_TRUE(rig.dev.Open());
    ReceiptImage& c = rig.dev.Receipt();
    EXPECT_DOUBLE_EQ(c.PriceCeiling(), 7999999);
    // The fraction is dropped, not rounded: rounding would make this 100. By the same rule 0.99
    // below becomes 0 and is refused as a price.
    ASSERT_TRUE(c.AddPurchase(slot("A", 99.99, 1)));
    EXPECT_DOUBLE_EQ(c.Purchase(0).Price, 99);
    EXPECT_EQ(c.AddPurchase(slot("A", 0.99, 1)), kErrPrice);
    EXPECT_EQ(c.AddPurchase(slot("A", 1, 0.004)), kErrZeroSum);  // sum 0.004 rounds to 0.00
    // Half a hundredth is just enough for a sum. Half to even would turn it into 0.00 and refuse
    // the purchase.
    EXPECT_TRUE(c.AddPurchase(slot("A", 1, 0.005)));
    // The price is cut to 7999999 and passes by itself. Only the sum, 7999999 x 1.001 =
    // 8007998.999, goes over.
    EXPECT_EQ(c.AddPurchase(slot("A", 7999999.5, 1.001)), kErrPrice);  // sum above 7999999
    EXPECT_EQ(c.AddPurchase(slot("A", 8000000, 1)), kErrPrice);
}

TEST(ReceiptImage, IntegerModeTotalRoundsEachTermHalfUp) {
    Rig rig(modes(true, false));
    ASSERT_TRUE(rig.dev.Open());
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 3, 0.5)));    // 1.5 -> 2
    ASSERT_TRUE(c.AddPurchase(slot("B", 10, 0.333)));  // 3.33 -> 3
    ASSERT_TRUE(c.AddPurchase(slot("C", 250, 2)));     // 500
    // The terms are rounded to whole units before they are added: 2 + 3 + 500.
    EXPECT_DOUBLE_EQ(c.Total(), 505);
}

TEST(ReceiptImage, DiscountModeCeiling) {
    Rig rig(modes(false, true));
    ASSERT_TRUE(rig.dev.Open());
    ReceiptImage& c = rig.dev.Receipt();
    EXPECT_DOUBLE_EQ(c.PriceCeiling(), 79999.99);
    EXPECT_EQ(c.AddPurchase(slot("A", 80000, 1)), kErrPrice);
    // 40000 is an allowed price, but the sum of 80000 is above 79999.99, so the price code is
    // returned.
    EXPECT_EQ(c.AddPurchase(slot("A", 40000, 2)), kErrPrice);
    // The quantity is itself held to the ceiling, and before the sum is looked at. That is why
    // this gives the quantity code, although the sum is also 80000.
    EXPECT_EQ(c.AddPurchase(slot("A", 1, 80000)), kErrQuantity);
    EXPECT_TRUE(c.AddPurchase(slot("A", 79999.99, 1)));
}

// The byte is 0x80 plus the department less one, plus 0x18 when the quantity is not exactly 1.
// Department 8 with quantity 3 gives 0x80 + 0x07 + 0x18 = 0x9F; with quantity 1 it gives 0x87.
TEST(ReceiptImage, KindByteFromQuantityAndDepartment) {
    Rig rig;
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1, 1)));
    ASSERT_TRUE(c.AddPurchase(slot("B", 1, 1.0004, 3)));  // 1.000 after rounding
    ASSERT_TRUE(c.AddPurchase(slot("C", 1, 2, 1)));
    ASSERT_TRUE(c.AddPurchase(slot("D", 1, 3, 8)));
    ASSERT_TRUE(c.AddPurchase(slot("E", 1, 1, 8)));
    EXPECT_EQ(c.KindByte(0), 0x80);
    EXPECT_EQ(c.KindByte(1), 0x82);
    EXPECT_EQ(c.KindByte(2), 0x98);
    EXPECT_EQ(c.KindByte(3), 0x9F);
    EXPECT_EQ(c.KindByte(4), 0x87);
}

TEST(ReceiptImage, PriceAndQuantityBcd) {
    {
        Rig rig;
        ReceiptImage& c = rig.dev.Receipt();
        ASSERT_TRUE(c.AddPurchase(slot("A", 12.34, 1.5)));
        // 12.34 is 000001234 hundredths and 1.5 is 000001500 thousandths. Joined, they read 00 00
        // 01 23 40 00 00 15 00.
        EXPECT_EQ(c.PriceQuantityBytes(0), (Bytes{0x00, 0x00, 0x01, 0x23, 0x40, 0x00, 0x00, 0x15, 0x00}));
    }
    {
        Rig rig(modes(true, false));
        ASSERT_TRUE(rig.dev.Open());
        ReceiptImage& c = rig.dev.Receipt();
        ASSERT_TRUE(c.AddPurchase(slot("A", 250, 2)));
        EXPECT_EQ(c.PriceQuantityBytes(0), (Bytes{0x00, 0x00, 0x00, 0x25, 0x00, 0x00, 0x00, 0x20, 0x00}));
    }
}

TEST(ReceiptImage, CashBcdAndLimits) {
    Rig rig;
    ReceiptImage& c = rig.dev.Receipt();
    EXPECT_TRUE(c.SetCash(1000.50));
    // Six bytes hold twelve digits: 1000.50 is 100050 hundredths, written as 000000100050.
    EXPECT_EQ(c.CashBytes(), (Bytes{0x00, 0x00, 0x00, 0x10, 0x00, 0x50}));
    EXPECT_TRUE(c.SetCash(999999999.99));
    EXPECT_EQ(c.SetCash(1000000000), kErrCash);
    EXPECT_EQ(c.SetCash(-0.01), kErrCash);
    // Both refusals above leave the last accepted amount in place.
    EXPECT_DOUBLE_EQ(c.Cash(), 999999999.99);
    EXPECT_EQ(c.SetCash(0), kErrOk);
}

TEST(ReceiptImage, CashInIntegerMode) {
    Rig rig(modes(true, false));
    ASSERT_TRUE(rig.dev.Open());
    ReceiptImage& c = rig.dev.Receipt();
    // Rounding to the nearest unit would give 1000000000, which is over the limit. Cutting keeps
    // the amount valid.
    EXPECT_TRUE(c.SetCash(999999999.7));  // cut to 999999999
    EXPECT_DOUBLE_EQ(c.Cash(), 999999999);
    EXPECT_EQ(c.CashBytes(), (Bytes{0x00, 0x09, 0x99, 0x99, 0x99, 0x99}));
    EXPECT_EQ(c.SetCash(1000000000), kErrCash);
}

TEST(ReceiptImage, DiscountAmountRoundsHalfUp) {
    Rig rig(modes(false, true));
    ASSERT_TRUE(rig.dev.Open());
    ReceiptImage& c = rig.dev.Receipt();
    // A negative percentage is a discount and a positive one a surcharge. It may be set before or
    // after the purchases, as the total follows each change.
    ASSERT_TRUE(c.SetDiscount(-10));
    ASSERT_TRUE(c.AddPurchase(slot("A", 10.00, 1)));
    ASSERT_TRUE(c.AddPurchase(slot("B", 5.55, 1)));
    // Ten percent of 15.55 is 1.555, which rounds to 1.56 before it is subtracted.
    EXPECT_DOUBLE_EQ(c.Total(), 13.99);  // 15.55 - 1.56
    EXPECT_TRUE(c.SetDiscount(5));       // a surcharge: 15.55 + 0.78 (0.7775 -> 78)
    EXPECT_DOUBLE_EQ(c.Total(), 16.33);
    EXPECT_TRUE(c.SetDiscount(0));
    EXPECT_DOUBLE_EQ(c.Total(), 15.55);
    EXPECT_EQ(c.SetDiscount(100), kErrDiscount);
    EXPECT_EQ(c.SetDiscount(-100), kErrDiscount);
    // The limits are -99 and 99, and a refused percentage leaves the earlier one, here 0, in
    // force.
    EXPECT_EQ(c.Discount(), 0);
    EXPECT_TRUE(c.SetDiscount(-99));
    EXPECT_TRUE(c.SetDiscount(99));
}

TEST(ReceiptImage, WithoutDiscountModeSetDiscountStoresNothing) {
    Rig rig;
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 10, 1)));
    // The call reports success and Discount stays 0, so a caller cannot tell from the code that
    // the percentage was ignored.
    EXPECT_EQ(c.SetDiscount(-10), kErrOk);
    EXPECT_EQ(c.Discount(), 0);
    EXPECT_TRUE(c.SetDiscount(500));  // not even checked
    EXPECT_DOUBLE_EQ(c.Total(), 10);
}

TEST(ReceiptImage, SetReturnFlipsTheSignOfTheTotal) {
    Rig rig(modes(false, true));
    ASSERT_TRUE(rig.dev.Open());
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.SetDiscount(-10));
    ASSERT_TRUE(c.AddPurchase(slot("A", 10.00, 1)));
    ASSERT_TRUE(c.AddPurchase(slot("B", 5.55, 1)));
    c.SetReturn(true);
    // SetReturn negates the total already worked out, discount included, and does not build it
    // again from the purchases.
    EXPECT_DOUBLE_EQ(c.Total(), -13.99);
    EXPECT_TRUE(c.IsReturn());
    c.SetReturn(false);
    EXPECT_DOUBLE_EQ(c.Total(), 13.99);
    // With the return mark the discount is not applied.
    c.SetReturn(true);
    ASSERT_TRUE(c.AddPurchase(slot("C", 1, 1)));
    // Adding a purchase builds the total anew: 10.00 + 5.55 + 1.00. The 10 percent discount is
    // left out because of the return mark, and the minus sign from SetReturn is gone as well.
    EXPECT_DOUBLE_EQ(c.Total(), 16.55);
    c.ClearPurchases();
    c.SetReturn(true);
    EXPECT_EQ(c.Total(), 0);
}

TEST(ReceiptImage, TotalIsRoundedToHundredths) {
    Rig rig;
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 0.10, 0.125)));  // 0.0125
    EXPECT_DOUBLE_EQ(c.Total(), 0.01);
    ASSERT_TRUE(c.AddPurchase(slot("B", 0.10, 0.125)));  // 0.025 -> 0.02 (even)
    EXPECT_DOUBLE_EQ(c.Total(), 0.02);
    ASSERT_TRUE(c.AddPurchase(slot("C", 0.10, 0.125)));  // 0.0375 -> 0.04
    // Outside integer mode the unrounded products are added and only the sum is rounded. Rounding
    // each 0.0125 to 0.01 first would give 0.03 here.
    EXPECT_DOUBLE_EQ(c.Total(), 0.04);
}

TEST(ReceiptImage, NameBlocks) {
    Rig rig;
    ReceiptImage& c = rig.dev.Receipt();
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    ASSERT_TRUE(c.AddPurchase(slot(twenty, 1, 1)));
    ASSERT_TRUE(c.AddPurchase(slot("", 1, 1)));
    // A name block is a flag byte and 17 characters, so the last three letters are cut. The flag
    // is a separate literal because a hex escape takes in all hex digits that follow, and A to F
    // would join it.
    EXPECT_EQ(c.NameBlocks(0), bytesOf(std::string("\x01") + "ABCDEFGHIJKLMNOPQ"));
    // An empty name has flag 0 and blanks. The explicit length 1 is needed, since a string built
    // from a plain literal stops at the zero byte.
    EXPECT_EQ(c.NameBlocks(1), bytesOf(std::string("\x00", 1) + std::string(17, ' ')));
    c.ClearPurchases();
    ASSERT_TRUE(c.SetNameLines(2));
    ASSERT_TRUE(c.AddPurchase(slot(twenty, 1, 1)));
    ASSERT_TRUE(c.AddPurchase(slot("", 1, 1)));
    ASSERT_TRUE(c.AddPurchase(slot(cp("молоко"), 1, 1)));
    // With two name lines the text runs on into a second block: 17 letters, then RST and 14
    // spaces. A block that gets text has flag 1.
    EXPECT_EQ(c.NameBlocks(0), bytesOf(std::string("\x01") + "ABCDEFGHIJKLMNOPQ" + "\x01" + "RST" + std::string(14, ' ')));
    EXPECT_EQ(c.NameBlocks(1), bytesOf(std::string("\x00", 1) + std::string(17, ' ') + std::string("\x00", 1) +
                                       std::string(17, ' ')));
    const Bytes milk = c.NameBlocks(2);
    ASSERT_EQ(milk.size(), 36u);
    EXPECT_EQ(Bytes(milk.begin(), milk.begin() + 7), (Bytes{0x01, 0x6D, 0x6F, 0x6C, 0x6F, 0x6B, 0x6F}));
    // Byte 18 is the flag of the second block. Six letters fit into the first one, so the second
    // is marked as empty.
    EXPECT_EQ(milk[18], 0x00);
    c.ClearPurchases();
    ASSERT_TRUE(c.SetNameLines(0));
    ASSERT_TRUE(c.AddPurchase(slot(twenty, 1, 1)));
    EXPECT_TRUE(c.NameBlocks(0).empty());
}

TEST(ReceiptImage, HeaderLineBytes) {
    Rig rig;
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddHeaderLine({cp("Привет"), true}));
    // The stored line is 18 characters: a digit, 2 for wide or 1 for normal, then the text cut or
    // padded to 17, still in code page 1251.
    EXPECT_EQ(c.HeaderLine(0), "2" + cp("Привет") + std::string(11, ' '));
    Bytes expected{0x02, 0x70, 0x72, 0x69, 0x77, 0x65, 0x74};
    expected.insert(expected.end(), 11, 0x20);
    // TitleLineBytes turns the leading digit into the byte 0x02 or 0x01 and the text into the
    // device's character set.
    EXPECT_EQ(ReceiptImage::TitleLineBytes(c.HeaderLine(0)), expected);
    ASSERT_TRUE(c.AddHeaderLine({"a very long header line", false}));
    EXPECT_EQ(c.HeaderLine(1), "1a very long heade");
    // Only the conversion raises the Latin letters to capitals; the stored line above keeps them
    // as given.
    EXPECT_EQ(ReceiptImage::TitleLineBytes(c.HeaderLine(1)), bytesOf(std::string("\x01") + "A VERY LONG HEADE"));
}

TEST(ReceiptImage, HeaderLimitDependsOnTheFirmware) {
    struct Case {
        const char* what;
        std::optional<std::uint8_t> opened;  // the version byte of a successful Open, none: never opened
        std::optional<std::uint8_t> refused; // then a version byte Open refuses
        int limit;
    };
    // The limit is 3 before any Open, 3 for firmware 2.3 and 7 for 2.2. The last case shows that a
    // refused Open does not keep the 7 of the session before it.
    for (const Case& k : {Case{"never opened", std::nullopt, std::nullopt, 3}, Case{"2.3", 0x23, std::nullopt, 3},
                          Case{"2.2", 0x22, std::nullopt, 7}, Case{"2.2, then 2.1 refused", 0x22, 0x21, 3}}) {
        Rig rig(firmware(k.opened.value_or(0x23)));
        if (k.opened) {
            ASSERT_TRUE(rig.dev.Open()) << k.what;
        }
        if (k.refused) {
            // The link is closed and the version byte changed, so that the next Open reads a
            // version it does not support.
            rig.dev.Close();
            rig.model.setVersionByte(*k.refused);
            ASSERT_FALSE(rig.dev.Open()) << k.what;
        }
        ReceiptImage& c = rig.dev.Receipt();
        for (int i = 0; i < k.limit; ++i) ASSERT_TRUE(c.AddHeaderLine({"H", false})) << k.what << " line " << i + 1;
        EXPECT_EQ(c.AddHeaderLine({"H", false}), kErrHeaderLines) << k.what;
        EXPECT_EQ(c.HeaderCount(), k.limit) << k.what;
        c.ClearHeader();
        EXPECT_EQ(c.HeaderCount(), 0);
    }
}

TEST(ReceiptImage, FooterLimitIs3) {
    // Firmware 2.2 allows seven header lines; opening with it shows that the footer limit does not
    // grow along with them.
    Rig rig(firmware(0x22));
    ASSERT_TRUE(rig.dev.Open());
    ReceiptImage& c = rig.dev.Receipt();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.AddFooterLine({"F", i == 0}));
    EXPECT_EQ(c.AddFooterLine({"F", false}), kErrFooterLines);
    EXPECT_EQ(c.FooterLine(0), "2F" + std::string(16, ' '));
    c.ClearFooter();
    EXPECT_EQ(c.FooterCount(), 0);
}
