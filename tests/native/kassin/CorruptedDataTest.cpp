// Execute blocks whose data a stray or doubled byte shifted on the line. The
// register checks a plain sum, so a shifted block can still pass it and run
// with other data: a department registers the wrong sale, a close takes
// other cash. The component holds the record a department added against the
// sale it sent and cancels a wrong one; a close or an amount of cash that may
// have run shifted is an unknown outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "KassinTestSupport.h"
#include "kassin/commands/ReceiptState.h"
#include "kassin/commands/TapeRecords.h"
#include "sim/core/LineFaults.h"

using namespace kassin;
using namespace ktest;
using sim::FaultDirection;
using sim::FaultKind;
using sim::Zelvar15Fault;
using sim::Zelvar15Space;

namespace {

// Where the bytes of a command's execute block start among the bytes it sends
// (fresh register, no shift open; each header and block is 8 bytes).
constexpr std::uint64_t kDepartmentBlock = 24;   // R1 0010, R1 0200 x24, prefix
constexpr std::uint64_t kPriceBlock = 48;        // R1 0015, R5 0000, R1 0014, R1 0015, R1 01FC, prefix
constexpr std::uint64_t kPriceText = kPriceBlock + 8;
constexpr std::uint64_t kQuantityBlock = 16;     // R1 0014, prefix
constexpr std::uint64_t kCashBlock = 16;         // R1 0134 x19, prefix
// After a sale done in the same receipt, whose record count the component
// carries: no read of the records before the block.
constexpr std::uint64_t kDepartmentBlockAfterSale = 16;   // R1 0010, prefix
constexpr std::uint64_t kCloseBlockAfterSale = 8;         // prefix
constexpr std::uint64_t kCloseEchoAfterSale = 1;          // the prefix's echo

struct Corrupted : RegisterFixture {
    SalesCommands& sales = reg.sales;

    // One fault on byte n of what crosses in `dir` from now on.
    void lineFault(FaultDirection dir, FaultKind kind, std::uint64_t n, std::uint8_t inserted = 0,
                   std::uint8_t mask = 0x01) {
        sim::LineFault f;
        f.kind = kind;
        f.direction = dir;
        f.atByte = n;
        f.inserted = inserted;
        f.flipMask = mask;
        line.setFault(f);
    }
    void toDevice(FaultKind kind, std::uint64_t n, std::uint8_t inserted = 0) {
        lineFault(FaultDirection::ToDevice, kind, n, inserted);
    }
    bool faultFired() const { return line.faults() && line.faults()->fired(); }
    int records() { return model.executor().receiptRecords(); }
    TapeRecord record(int k) {
        TapeRecord r;
        const auto bytes = settings(static_cast<std::uint16_t>(0x0200 + 6 * k), 6);
        std::copy(bytes.begin(), bytes.end(), r.r.begin());
        return r;
    }
    std::vector<sim::Zelvar15Execute> executed(std::uint8_t code) const {
        std::vector<sim::Zelvar15Execute> out;
        for (const auto& e : model.executes())
            if (e.code == code) out.push_back(e);
        return out;
    }
    std::int64_t registeredPrice() const {
        const auto prices = executed(0x02);
        return prices.empty() ? -1 : sim::Zelvar15Executor::bcd12(prices.back().data);
    }
    std::uint32_t cashIn() { return mem().number(Zelvar15Space::Settings, 0x0143, 4); }
    // A receipt with no sale in it (the register's own idea and its memory).
    void emptyReceipt() {
        model.executor().clearReceipt();
        mem().write(Zelvar15Space::Settings, 0x0200, sim::Bytes(6, 0));
    }
};

// ---- a department ----

TEST_F(Corrupted, ADepartmentShiftedByADoubledZeroIsCancelledAndReported) {
    ASSERT_EQ(sales.SetPrice(9.89, "Baton"), kOk);
    forget();
    // "07 00 00 00 00 00 07 0E": a 00 twice, and the register takes
    // 07 00 00 00 00 00 00 with the sum 07, department 1 instead of 8.
    toDevice(FaultKind::Duplicate, kDepartmentBlock + 1);
    EXPECT_EQ(sales.SetDepartment(8), kSaleCancelled);
    ASSERT_TRUE(faultFired());
    EXPECT_EQ(records(), 0) << "the wrong sale is not left in the receipt";
    ASSERT_EQ(model.executes().size(), 2u);
    EXPECT_EQ(model.executes()[0].code, 0x07);
    EXPECT_EQ(model.executes()[0].data[5], 0x00) << "what the register took";
    EXPECT_EQ(model.executes()[1].code, 0x12);
    EXPECT_EQ(hexText(model.executes()[1].data.data(), 6), "00 00 00 00 00 01") << "sale 1 cancelled by its number";
    EXPECT_EQ(wire(), (Strings{"R1 0010 x1", "R1 0200 x24", "X 07 | 00 00 00 00 00 07", "R1 0200 x24",
                               "R1 0200 x6", "R1 0200 x24", "X 12 | 00 00 00 00 00 01", "R1 0200 x24"}))
        << "the record read twice before it is cancelled";
    EXPECT_EQ(ErrorDescription(kSaleCancelled),
              u8("Продажа аннулирована: ККМ приняла искажённые данные, повторите продажу"));

    // The script sends the sale again.
    line.clearFault();
    ASSERT_EQ(sales.SetPrice(9.89, "Baton"), kOk);
    EXPECT_EQ(sales.SetDepartment(8), kOk);
    ASSERT_EQ(records(), 1);
    EXPECT_EQ(record(0).department(), 8);
    EXPECT_DOUBLE_EQ(record(0).amount(), 9.89);
}

TEST_F(Corrupted, OnlyTheWrongSaleIsCancelled) {
    ASSERT_EQ(sales.SetPrice(1.5, "a"), kOk);
    ASSERT_EQ(sales.SetDepartment(2), kOk);
    ASSERT_EQ(sales.SetPrice(2.25, "b"), kOk);
    ASSERT_EQ(sales.SetDepartment(3), kOk);
    ASSERT_EQ(sales.SetPrice(4, "c"), kOk);
    const TapeRecord second = record(1);
    forget();
    toDevice(FaultKind::Duplicate, kDepartmentBlockAfterSale + 3);
    EXPECT_EQ(sales.SetDepartment(8), kSaleCancelled);
    ASSERT_TRUE(faultFired());
    EXPECT_EQ(records(), 2);
    EXPECT_EQ(record(1).r, second.r);
}

TEST_F(Corrupted, AWrongSaleThatCannotBeCancelledIsUnknown) {
    ASSERT_EQ(sales.SetPrice(9.89, "Baton"), kOk);
    forget();
    // Once the department ran, the register takes no execute block any more.
    model.setLogListener([this](const std::string& line) {
        if (line.rfind("execute 07", 0) == 0) model.faults().inject(Zelvar15Fault::WrongExecuteAck);
    });
    toDevice(FaultKind::Duplicate, kDepartmentBlock + 2);
    EXPECT_EQ(sales.SetDepartment(8), kOutcomeUnknown) << "a wrong sale is left: look at the register";
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(record(0).department(), 1);
}

// A department whose record matches what was sent is never cancelled: sales
// whose amount the register and the component might round differently.
TEST_F(Corrupted, ARightSaleIsNeverCancelled) {
    tape.setTax(3, 5.0);
    tape.setTax(4, -10.0);
    tape.setTax(5, 18.0);
    tape.setPlu(10, u8("Молоко"), "", 54.9, 3, 0);
    const struct {
        const char* name;
        double price;   // 0: PLU 10
        double quantity;
        int tax;
        int isReturn, isCredit;
        int department;
    } cases[] = {
        {"plain", 12.34, 1, 0, 0, 0, 1},
        {"half a kopeck", 0.05, 0.1, 0, 0, 0, 2},
        {"fraction", 3.87, 4.052, 0, 0, 0, 8},
        {"thirds", 99.99, 0.333, 0, 0, 0, 4},
        {"surcharge", 10, 1, 3, 0, 0, 5},
        {"discount", 10.01, 3, 4, 0, 0, 6},
        {"surcharge on a fraction", 1.15, 0.5, 5, 0, 0, 7},
        {"return", 5, 2, 0, 1, 0, 1},
        {"credit", 7.5, 1, 0, 0, 1, 3},
        {"PLU", 0, 1, 0, 0, 0, 3},
        {"PLU, fraction", 0, 1.5, 0, 0, 0, 3},
        {"PLU, surcharge", 0, 2, 3, 0, 0, 3},
    };
    for (const auto& c : cases) {
        emptyReceipt();
        ASSERT_EQ(sales.SetSignCheck(c.isReturn, c.isCredit), kOk) << c.name;
        ASSERT_EQ(c.price > 0 ? sales.SetPrice(c.price, "x") : sales.SetPricePLU(10), kOk) << c.name;
        ASSERT_EQ(c.quantity != 1 ? sales.SetQuantity(c.quantity) : kOk, kOk) << c.name;
        ASSERT_EQ(c.tax ? sales.SetTaxSale(c.tax) : kOk, kOk) << c.name;
        forget();
        EXPECT_EQ(sales.SetDepartment(c.department), kOk) << c.name;
        EXPECT_EQ(records(), 1) << c.name;
        EXPECT_TRUE(executed(0x12).empty()) << c.name;
        EXPECT_EQ(wire().size(), 4u) << c.name << ": no read beyond the clean department's";
    }
}

// A quantity an earlier session left in the register makes the sale another
// one than this component sent.
TEST_F(Corrupted, AQuantityTheComponentDidNotSendMakesTheSaleWrong) {
    SalesCommands earlier(link);
    earlier.SetRunningAmount(1);
    ASSERT_EQ(earlier.SetQuantity(3), kOk);
    ASSERT_EQ(sales.SetPrice(10, "x"), kOk);
    EXPECT_EQ(sales.SetDepartment(1), kSaleCancelled) << "30.00 registered, 10.00 sent";
    EXPECT_EQ(records(), 0);
    ASSERT_EQ(sales.SetPrice(10, "x"), kOk);
    EXPECT_EQ(sales.SetDepartment(1), kOk) << "the quantity went with the cancelled sale";
    EXPECT_DOUBLE_EQ(record(0).amount(), 10.0);
}

// ---- a price ----

TEST_F(Corrupted, APriceShiftedByADoubledZeroIsNotTakenForTheOneSent) {
    // 70.71: "02 00 00 00 07 07 10 20"; with a 00 twice the register takes
    // 02 00 00 00 00 07 07 (0.707) with the sum 10 and echoes 10, not 20.
    toDevice(FaultKind::Duplicate, kPriceBlock + 1);
    EXPECT_EQ(sales.SetPrice(70.71, "Baton"), kOk);
    ASSERT_TRUE(faultFired());
    EXPECT_EQ(wire(), (Strings{"R1 0015 x2", "R5 0000 x5", "R1 0014 x1", "R1 0015 x2", "R1 01FC x2",
                               "X 02 | 00 00 00 07 07 10", "PREFIX", "X 02 | 00 00 00 07 07 10",
                               "T 42 61 74 6F 6E 20 20 20 20 20 20 20 20 20 20 20 54"}))
        << "no name block after a wrong echo: the shifted price never completes";
    ASSERT_EQ(executed(0x02).size(), 1u);
    EXPECT_EQ(registeredPrice(), 70710);
    EXPECT_EQ(sales.SetDepartment(2), kOk);
    EXPECT_DOUBLE_EQ(record(0).amount(), 70.71);
}

TEST_F(Corrupted, APriceThatPassedBothChecksShiftedIsCaughtByItsEarlyAnswer) {
    // 996.50: "02 00 00 00 99 65 00 00", its sum 00 like its last data byte:
    // shifted by a doubled 00 it passes the register's sum and the echo
    // (0.9965 ... 9.965); the 00 left over starts the name block, whose sum
    // still holds for this name, so the register answers before the block's
    // last byte has gone. The price goes again.
    toDevice(FaultKind::Duplicate, kPriceBlock + 2);
    EXPECT_EQ(sales.SetPrice(996.5, "`"), kOk);
    ASSERT_TRUE(faultFired());
    const auto prices = executed(0x02);
    ASSERT_EQ(prices.size(), 2u);
    EXPECT_EQ(sim::Zelvar15Executor::bcd12(prices[0].data), 9965) << "taken shifted";
    EXPECT_EQ(registeredPrice(), 996500);
    EXPECT_EQ(sales.SetDepartment(1), kOk);
    EXPECT_DOUBLE_EQ(record(0).amount(), 996.5);
}

// ---- a quantity ----

TEST_F(Corrupted, AQuantityShiftedByAStrayByteIsUnknownAndItsSaleIsCancelled) {
    ASSERT_EQ(sales.SetPrice(1000, "x"), kOk);
    forget();
    // 0.099: "05 00 00 00 00 00 99 9E"; a stray 94 before the fifth data byte
    // makes 05 00 00 00 00 94 00 with the sum 99: 9.400 is registered.
    toDevice(FaultKind::Insert, kQuantityBlock + 5, 0x94);
    EXPECT_EQ(sales.SetQuantity(0.099), kOutcomeUnknown) << "the second block is refused: some quantity is in";
    ASSERT_TRUE(faultFired());
    const auto quantities = executed(0x05);
    ASSERT_EQ(quantities.size(), 2u);
    EXPECT_EQ(sim::Zelvar15Executor::bcd12(quantities[0].data), 9400);
    EXPECT_EQ(hexText(quantities[1].reply), "06");
    // A script that goes on anyway: the sale is 9400.00, not 99.00.
    EXPECT_EQ(sales.SetDepartment(1), kSaleCancelled);
    EXPECT_EQ(records(), 0);
}

TEST_F(Corrupted, AQuantityWhoseEchoWasLostIsTheOneSent) {
    ASSERT_EQ(sales.SetPrice(1000, "x"), kOk);
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    EXPECT_EQ(sales.SetQuantity(0.099), kOutcomeUnknown);
    EXPECT_EQ(sales.SetDepartment(1), kOk) << "99.00 registered, as sent";
    EXPECT_DOUBLE_EQ(record(0).amount(), 99.0);
}

// ---- a name ----

TEST_F(Corrupted, ANameWithAChangedByteIsRefusedAndSentAgain) {
    lineFault(FaultDirection::ToDevice, FaultKind::Flip, kPriceText + 2, 0, 0x04);
    EXPECT_EQ(sales.SetPrice(12.34, u8("Хлеб")), kOk);
    ASSERT_TRUE(faultFired());
    const auto prices = executed(0x02);
    ASSERT_EQ(prices.size(), 2u);
    EXPECT_EQ(hexText(prices[0].reply), "03") << "its sum no longer holds";
    EXPECT_EQ(hexText(prices[1].reply), "00");
    EXPECT_EQ(hexText(prices[1].text), "95 AB A5 A1 20 20 20 20 20 20 20 20 20 20 20 20");
}

// The name block has no check but its plain sum: a stray byte that keeps it
// (the one after the fifth letter of "Кефир 65" must be 1A) makes the
// register take the block before its last byte and answer early. The price
// goes again, and the sale is registered with the name sent.
TEST_F(Corrupted, ANameShiftedSoThatItsSumHoldsIsSentAgain) {
    toDevice(FaultKind::Insert, kPriceText + 5, 0x1A);
    EXPECT_EQ(sales.SetPrice(846.48, u8("Кефир 65")), kOk);
    ASSERT_TRUE(faultFired());
    const auto prices = executed(0x02);
    ASSERT_EQ(prices.size(), 2u);
    EXPECT_EQ(hexText(prices[0].text), "8A A5 E4 A8 E0 1A 20 36 35 20 20 20 20 20 20 20") << "taken shifted";
    EXPECT_EQ(hexText(prices[0].reply), "00") << "its sum held";
    EXPECT_EQ(hexText(prices[1].text), "8A A5 E4 A8 E0 20 36 35 20 20 20 20 20 20 20 20");
    EXPECT_EQ(sales.SetDepartment(5), kOk);
    EXPECT_EQ(record(0).department(), 5);
    EXPECT_DOUBLE_EQ(record(0).amount(), 846.48);
}

// Every cycle shifted: the register holds a price under another name.
TEST_F(Corrupted, ANameAnsweredEarlyInEveryCycleIsUnknown) {
    struct EarlyEveryTime : sim::DeviceModel {
        explicit EarlyEveryTime(sim::Zelvar15Model& inner) : inner(inner) {}
        void onAttach(sim::DeviceLink& link) override { inner.onAttach(link); }
        void onReceive(const std::uint8_t* d, std::size_t n, sim::DeviceLink& link) override {
            inner.onReceive(d, n, link);
            if (n == 16) link.sendByte(0x00);   // a name block's data bytes: answered at once
        }
        sim::Zelvar15Model& inner;
    } early(model);
    line.attach(early);
    EXPECT_EQ(sales.SetPrice(1, "x"), kOutcomeUnknown);
    EXPECT_EQ(executed(0x02).size(), 5u) << "sent again in each cycle";
    line.attach(model);
}

// ---- blocks whose content no memory shows ----

TEST_F(Corrupted, ACloseOrCashThatMayHaveRunShiftedIsUnknown) {
    const struct {
        const char* name;
        bool withSale;
        std::function<int(SalesCommands&)> call;
        std::uint64_t block;
        std::function<bool(Corrupted&)> ranShifted;
    } cases[] = {
        // 0.31: "0D 00 00 00 00 03 10 20" runs as 0.003 (sum 10).
        {"close with cash", true, [](SalesCommands& s) { return s.CloseCheckDelivery(0.31); }, kCloseBlockAfterSale,
         [](Corrupted& t) { return t.records() == 0 && hexText(t.executed(0x0D)[0].data.data(), 6) == "00 00 00 00 00 03"; }},
        // 4.75: "09 00 00 00 00 47 50 A0" runs as 0.047 (sum 50).
        {"cash in", false, [](SalesCommands& s) { return s.AddCash(4.75); }, kCashBlock,
         [](Corrupted& t) { return t.cashIn() == 4; }},
    };
    for (const auto& c : cases) {
        line.clearFault();
        mem().reset();
        emptyReceipt();
        if (c.withSale) {
            ASSERT_EQ(sales.SetPrice(1, "x"), kOk) << c.name;
            ASSERT_EQ(sales.SetDepartment(1), kOk) << c.name;
        }
        forget();
        toDevice(FaultKind::Duplicate, c.block + 1);
        EXPECT_EQ(c.call(sales), kOutcomeUnknown) << c.name;
        EXPECT_TRUE(faultFired()) << c.name;
        EXPECT_TRUE(c.ranShifted(*this)) << c.name << ": it ran, with other data";
    }
}

TEST_F(Corrupted, AByteTakenForTheEchoOfACloseIsNotTakenForAShift) {
    // Cash 20.00 ends in 00, like the result byte that comes first when the
    // echo is lost, and like a stray 00 before the echo.
    const struct {
        const char* name;
        FaultKind kind;
    } cases[] = {
        {"echo lost", FaultKind::Drop},
        {"stray 00 before the echo", FaultKind::Insert},
    };
    for (const auto& c : cases) {
        line.clearFault();
        emptyReceipt();
        ASSERT_EQ(sales.SetPrice(1, "x"), kOk) << c.name;
        ASSERT_EQ(sales.SetDepartment(1), kOk) << c.name;
        forget();
        lineFault(FaultDirection::FromDevice, c.kind, kCloseEchoAfterSale, 0x00);
        EXPECT_EQ(sales.CloseCheckDelivery(20), kOk) << c.name;
        EXPECT_TRUE(faultFired()) << c.name;
        EXPECT_EQ(records(), 0) << c.name;
        EXPECT_EQ(executed(0x0D).size(), 1u) << c.name;
    }
}

}  // namespace
