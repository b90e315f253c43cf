// The shift's records: their decoding, ReadSale's pass over the control tape
// and the receipt in progress, and GetSumm's cash total.
#include <gtest/gtest.h>

#include <cmath>

#include "KassinTestSupport.h"
#include "kassin/commands/TapeRecords.h"

using namespace kassin;
using namespace ktest;
using sim::SaleEntry;
using sim::Zelvar15Fault;
using sim::Zelvar15Space;

namespace {

// Builds a record from its bytes written in hex, r0 first. std::copy checks no bounds, so the text
// must hold no more bytes than r.r has room for; the callers here pass six.
TapeRecord record(const char* hex) {
    TapeRecord r;
    const Bytes b = hexBytes(hex);
    std::copy(b.begin(), b.end(), r.r.begin());
    return r;
}

TEST(TapeRecords, FreeSaleRecord) {
    // r2 = 04 holds the department less one in bits 2-4: 1 gives 2, and 1C further down gives 7 +
    // 1 = 8. The amount is in hundredths, so 7B = 123 reads as 1.23.
    const TapeRecord r = record("00 00 04 00 00 7B");
    EXPECT_FALSE(r.pluSale());
    EXPECT_DOUBLE_EQ(r.amount(), 1.23);
    EXPECT_EQ(r.department(), 2);
    EXPECT_FALSE(r.isReturn());
    EXPECT_FALSE(r.credit());
    EXPECT_EQ(r.taxNumber(), 0);
    EXPECT_FALSE(r.receiptStart());
    EXPECT_EQ(r.recordClass(), 1);
    // With bit 24 set the amount is 16777216 + 123 = 16777339 hundredths.
    EXPECT_DOUBLE_EQ(record("00 00 05 00 00 7B").amount(), 167773.39) << "bit 0 of r2 is the amount's bit 24";
    EXPECT_TRUE(record("00 00 22 00 00 01").isReturn());
    EXPECT_TRUE(record("00 00 02 00 00 01").credit());
    EXPECT_EQ(record("00 00 1C 00 00 01").department(), 8);
    // The tax number is split over two bytes: 38 in r0 gives the low three bits, 7, and 40 in r2
    // adds 8.
    EXPECT_EQ(record("38 00 40 00 00 01").taxNumber(), 15);
    // The top two bits of r0 hold the class less one: C0 gives 3 + 1 = 4, and a zero byte gives
    // class 1 as above.
    EXPECT_EQ(record("C0 00 00 00 00 01").recordClass(), 4);
}

TEST(TapeRecords, PluSaleRecord) {
    // Bit 7 of r2 marks a PLU sale and changes what the other bits mean. The start time is stored
    // inverted in 11 bits: 7C2 is 1986, and 2047 - 1986 = 61 minutes. The PLU number is stored
    // less one, so 09 is PLU 10, and the 40 in r4 turns the quantity 2 into thousandths.
    const TapeRecord r = record("07 C2 80 02 40 09");
    EXPECT_TRUE(r.pluSale());
    EXPECT_TRUE(r.receiptStart());
    EXPECT_EQ(r.receiptMinutes(), 61);
    EXPECT_EQ(ReceiptTimeText(r.receiptMinutes()), "1:01");
    EXPECT_EQ(r.pluNumber(), 10);
    EXPECT_DOUBLE_EQ(r.quantity(), 0.002);
    EXPECT_FALSE(r.credit());
    // 1F FF gives 8191 and bit 5 of r4 adds 8192.
    EXPECT_DOUBLE_EQ(record("00 00 9F FF 20 00").quantity(), 16383) << "r2 bits 0-4 and r4 bit 5 are the high bits";
    // Bit 7 of r4 is the quantity's sign; the magnitude stays a plain 5, not a two's complement.
    EXPECT_DOUBLE_EQ(record("00 00 80 05 80 00").quantity(), -5);
    EXPECT_EQ(record("00 00 80 01 1F FF").pluNumber(), 8192);
    // Credit is bit 5 of r2 here, whereas a free sale has it in bit 1.
    EXPECT_TRUE(record("00 00 A0 01 00 00").credit());
}

TEST(TapeRecords, ReceiptTimesAndCounters) {
    EXPECT_EQ(ReceiptTimeText(10 * 60 + 9), "10:09");
    EXPECT_EQ(ReceiptTimeText(7 * 60 + 35), "7:35");
    EXPECT_EQ(ReceiptTimeText(0), "0:00");
    EXPECT_EQ(ReceiptTimeText(23 * 60 + 59), "23:59");
    // The first byte counts whole units of 10,000,000.00 and the other four are hundredths: 2 x
    // 10,000,000 + 12345 / 100. The four-byte counter has hundredths alone.
    EXPECT_DOUBLE_EQ(MoneyCounter5({0x02, 0x00, 0x00, 0x30, 0x39}), 20000123.45);
    EXPECT_DOUBLE_EQ(MoneyCounter4({0x00, 0x01, 0x86, 0xA0}), 1000.00);
    ShiftRecord s;
    // The two dates are BCD, day first, but the opening time between them is a binary count of
    // minutes: 05 96 in hex is 5 x 256 + 150 = 1430, which is 23:50.
    s.b = {0x31, 0x12, 0x23, 0x05, 0x96, 0x01, 0x01, 0x24};
    EXPECT_EQ(s.openingDateText(), "31.12.23");
    EXPECT_EQ(s.followingDateText(), "01.01.24");
    EXPECT_EQ(s.openingMinutes(), 1430);
}

// A shift opened at 23:50 on 31.12.23 with four records on the tape and one in progress.
struct ControlTape : RegisterFixture {
    // The opening at 23:50 lets one shift span two dates: a receipt time before the opening minute
    // belongs to the following date. The closing forget() clears the wire log, so each test sees
    // its own requests alone.
    void SetUp() override {
        RegisterFixture::SetUp();
        tape.setTapeNumber(17, true);
        tape.openShift(sim::ShortDateTime{31, 12, 23, 23, 50, 0});
        // ReadSale reports the sign flags 1 and 0 given here as TaxSign 1 and 2.
        tape.setTax(2, 10.0, 1);
        tape.setTax(3, -5.0, 0);
        tape.setTax(4, 20.0, 0, false);   // programmed rate, mask bit clear
        tape.setPlu(10, u8("Молоко"), "460123456789", 54.9, 3, 1);
        // PLU 4100 has its records in another memory space than PLU 10, so both read paths get
        // used.
        tape.setPlu(4100, "Ext", "", 7.5, 2, 0);
        SaleEntry e1;   // 23:55: the opening date
        e1.amountHundredths = 1234;
        e1.department = 2;
        e1.startMinutes = 23 * 60 + 55;
        tape.addTapeSale(e1);
        // No start time is set, so this sale stays in e1's receipt: the same CheckNumber and an
        // empty DateTimeString. e4 follows e3 in the same way.
        SaleEntry e2;
        e2.plu = true;
        e2.pluNumber = 10;
        e2.quantity = 1.5;
        e2.tax = 2;
        e2.recordClass = 3;
        tape.addTapeSale(e2);
        SaleEntry e3;   // 00:05: after midnight, the following date
        e3.amountHundredths = 500;
        e3.isReturn = true;
        e3.tax = 3;
        e3.startMinutes = 5;
        tape.addTapeSale(e3);
        SaleEntry e4;
        e4.plu = true;
        e4.pluNumber = 4100;
        e4.quantity = 2;
        e4.credit = true;
        tape.addTapeSale(e4);
        SaleEntry e5;   // in progress, 10:09
        e5.amountHundredths = 100;
        e5.department = 4;
        e5.credit = true;
        e5.startMinutes = 10 * 60 + 9;
        tape.addReceiptSale(e5);
        forget();
    }
};

// The rows below fill this by position, so the order of the fields matters. tax is the tax's
// number and rate its percentage.
struct Expected {
    int sale, check;
    std::string when;
    int plu, pluSign, credit;
    std::string name, barcode;
    double price, quantity;
    int department, tax;
    double rate;
    int taxSign;
    double sum;
    int recordClass;
};

void expectSale(const TapeSale& s, const Expected& e) {
    SCOPED_TRACE("record " + std::to_string(e.sale));
    // Sale number 0 marks the end of a pass, where the tape number is cleared as well; otherwise
    // it is the 17 set in SetUp.
    EXPECT_EQ(s.ControlTypeNumber, e.sale ? 17 : 0);
    EXPECT_EQ(s.SaleNumber, e.sale);
    EXPECT_EQ(s.CheckNumber, e.check);
    EXPECT_EQ(s.DateTimeString, e.when);
    EXPECT_EQ(s.PLUNumber, e.plu);
    EXPECT_EQ(s.PLUSign, e.pluSign);
    EXPECT_EQ(s.Credit, e.credit);
    EXPECT_EQ(s.Name, e.name);
    EXPECT_EQ(s.BarCode, e.barcode);
    EXPECT_DOUBLE_EQ(s.Price, e.price);
    EXPECT_DOUBLE_EQ(s.Quantity, e.quantity);
    EXPECT_EQ(s.Department, e.department);
    EXPECT_EQ(s.TaxNumber, e.tax);
    EXPECT_DOUBLE_EQ(s.Tax, e.rate);
    EXPECT_EQ(s.TaxSign, e.taxSign);
    EXPECT_DOUBLE_EQ(s.Sum, e.sum);
    EXPECT_EQ(s.RecordClass, e.recordClass);
}

TEST_F(ControlTape, ReadSaleDeliversTheTapeThenTheReceiptInProgress) {
    const Expected expected[] = {
        {1, 1, "31.12.23 23:55", 0, 0, 0, "", "", 12.34, 1, 2, 0, 0, 0, 12.34, 1},
        // 54.90 x 1.5 = 82.35, plus 10 % rounded: 8.24.
        {2, 1, "", 10, 1, 0, u8("Молоко     "), "4601234567893", 54.9, 1.5, 3, 2, 10, 1, 90.59, 3},
        // A return with a 5 % discount: the price before it is 5.00 x 100 / 95 = 5.26.
        {3, 2, "01.01.24 0:05", 0, 0, 0, "", "", 5.26, -1, 1, 3, -5, 2, -5, 1},
        {4, 2, "", 4100, 0, 1, "Ext        ", "", 7.5, 2, 2, 0, 0, 0, 15, 1},
        {5, 3, "01.01.24 10:09", 0, 0, 1, "", "", 1, 1, 4, 0, 0, 0, 1, 1},
    };
    TapeSale sale;
    for (const Expected& e : expected) {
        ASSERT_EQ(reg.tape.ReadSale(sale), 0);
        expectSale(sale, e);
    }
    // Record 5 left TaxNumber at 0, which would look the same kept or cleared, so a 9 is planted
    // first. Credit is still 1 from that record.
    sale.TaxNumber = 9;
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    expectSale(sale, Expected{0, 0, "", 0, 0, 1, "", "", 0, 0, 0, 9, 0, 0, 0, 0});   // Credit and TaxNumber kept
    EXPECT_EQ(reg.tape.Position(), 0);
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    EXPECT_EQ(sale.SaleNumber, 1) << "a new pass";
}

TEST_F(ControlTape, ReadSaleReadsTheTaxTableAndTheShiftAtThePassStart) {
    TapeSale sale;
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    Strings expected;
    // Each of the 16 rates, at 0019 to 0037, is followed by a fresh read of the mask at 0011.
    for (int t = 1; t <= 16; ++t) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "R1 %04X x2", 0x17 + 2 * t);
        expected.push_back(buf);
        expected.push_back("R1 0011 x2");
    }
    expected.insert(expected.end(), {"R1 0015 x2", "R1 0015 x2", "R5 0000 x8", "R5 0080 x252"});
    EXPECT_EQ(wire(), expected) << "the tape's first block of 42 records";
    forget();
    // PLU 10 is the tenth entry of each table: 7900 + 9 x 4 = 7924 for the price and 9 x 16 = 0090
    // for the name.
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    EXPECT_EQ(wire(), (Strings{"R5 7924 x4", "R7 0090 x16"})) << "a PLU sale from the block: price and name records";
    forget();
    // Two calls: record 3 is a free sale and comes from the block with no request, so the reads
    // seen belong to record 4, PLU 4100.
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    EXPECT_EQ(wire(), (Strings{"R3 02BC x4", "R3 1BF0 x16"}));
    forget();
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    // Four records of six bytes end at 0080 + 24 = 0098. A zero record there has to be confirmed
    // by a second read before the pass moves on to the receipt.
    EXPECT_EQ(wire(), (Strings{"R5 0098 x6", "R1 0200 x6"}))
        << "the block's all-zero record read again, then the receipt in the same call";
    forget();
    // The receipt's second slot is empty, which ends the pass.
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    EXPECT_EQ(wire(), (Strings{"R1 0206 x6"}));
    EXPECT_EQ(sale.SaleNumber, 0);
}

TEST_F(ControlTape, TwoOnTheTapeAndOneInProgressCountOneTwoThreeThenZero) {
    // Records take six bytes, so offset 12 is record 3 and the twelve zeros wipe records 3 and 4.
    // The receipt's sale is then numbered straight on from the tape's last one.
    mem().write(Zelvar15Space::Tape, 0x0080 + 12, std::vector<std::uint8_t>(12, 0));   // keep records 1 and 2
    TapeSale sale;
    std::vector<int> numbers;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(reg.tape.ReadSale(sale), 0);
        numbers.push_back(sale.SaleNumber);
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 0}));
}

TEST_F(ControlTape, ReadSaleWithoutAShiftDeliversNothing) {
    tape.closeShift();
    TapeSale sale;
    // Values from an earlier call, to show that a call with no shift open clears them.
    sale.SaleNumber = 5;
    sale.Name = "x";
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    EXPECT_EQ(sale.SaleNumber, 0);
    EXPECT_EQ(sale.Name, "");
    EXPECT_EQ(wire().back(), "R5 0000 x8");
    EXPECT_EQ(reg.tape.Position(), 0) << "the next call starts a pass again";
}

TEST_F(ControlTape, ReadSaleResetStartsANewPass) {
    TapeSale sale;
    reg.tape.ReadSale(sale);
    reg.tape.ReadSale(sale);
    EXPECT_EQ(sale.SaleNumber, 2);
    EXPECT_EQ(reg.tape.ResetReadSale(), 0);
    reg.tape.ReadSale(sale);
    EXPECT_EQ(sale.SaleNumber, 1);
    EXPECT_EQ(sale.CheckNumber, 1);
}

TEST_F(ControlTape, ReadSaleStopsAtPosition2560UntilReset) {
    tape.fillFullTape();
    // Without a receipt in progress, the count of 2560 below would not show that the pass stops
    // short of it.
    ASSERT_EQ(tape.receiptRecords(), 1);
    TapeSale sale;
    int delivered = 0;
    while (reg.tape.ReadSale(sale) == 0 && sale.SaleNumber != 0) ++delivered;
    EXPECT_EQ(delivered, 2560) << "the tape's records; the receipt in progress is not reached";
    // A full tape leaves the position where it is, while a pass that ends in the receipt goes back
    // to 0. Only ResetReadSale starts a new pass from here.
    EXPECT_EQ(reg.tape.Position(), 2560);
    forget();
    sale.Name = "x";
    EXPECT_EQ(reg.tape.ReadSale(sale), 0);
    EXPECT_EQ(sale.SaleNumber, 0);
    EXPECT_EQ(sale.Name, "");
    EXPECT_TRUE(wire().empty()) << "nothing is read at position 2560";
    reg.tape.ResetReadSale();
    reg.tape.ReadSale(sale);
    EXPECT_EQ(sale.SaleNumber, 1);
}

TEST_F(ControlTape, ReadSaleAfterALinkFailureReadsTheSameRecordAgain) {
    TapeSale sale;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(reg.tape.ReadSale(sale), 0);   // the tape's records, from its block
    forget();
    // Five bad answers use up the five tries of one request, so the call fails with a single alert
    // and the next call finds the link working. The position has not moved, so no record is
    // skipped.
    model.faults().inject(Zelvar15Fault::BadBlockCheck, 5);   // the tape's end, read again, fails
    sale.Name = "kept?";
    EXPECT_EQ(reg.tape.ReadSale(sale), kNoLink);
    EXPECT_EQ(alerts.shown, std::vector<LinkAlert>{LinkAlert::InterfaceError});
    EXPECT_EQ(wire(), times(5, {"R5 0098 x6"}));
    EXPECT_EQ(reg.tape.ReadSale(sale), 0);
    EXPECT_EQ(sale.SaleNumber, 5);
    EXPECT_EQ(sale.DateTimeString, "01.01.24 10:09") << "the tape's end, then the receipt in progress";
    EXPECT_EQ(sale.Department, 4);
}

// ---- GetSumm ----

void setCounters(sim::Zelvar15Tape& tape) {
    // Counters 2 and 3 are subtracted and counter 4 is added: 1000 - 100 - 50 + 20 = 870, the
    // total the tests below start from.
    tape.setCounter(1, 1000.00);
    tape.setCounter(2, 100.00);
    tape.setCounter(3, 50.00);
    tape.setCounter(4, 20.00);
}

TEST_F(ControlTape, GetSummWithoutAShiftIsTheCountersTotal) {
    setCounters(tape);
    tape.closeShift();
    double cash = -1;
    EXPECT_EQ(GetSumm(link, cash), 0);
    EXPECT_DOUBLE_EQ(cash, 870.00);
    // The shift's first byte shows it closed, so neither tax rates nor records are read.
    EXPECT_EQ(wire(), (Strings{"R1 0134 x5", "R1 0139 x5", "R1 013E x5", "R1 0143 x4", "R1 0015 x2", "R5 0000 x1"}));
}

TEST_F(ControlTape, GetSummAddsSalesSubtractsReturnsAndSkipsCredit) {
    setCounters(tape);
    // A PLU sale is a return when its quantity is negative; isReturn serves the free sales, as in
    // e3.
    SaleEntry pluReturn;
    pluReturn.plu = true;
    pluReturn.pluNumber = 10;
    pluReturn.quantity = -1;
    tape.addTapeSale(pluReturn);
    SaleEntry extension;
    extension.plu = true;
    extension.pluNumber = 4100;
    extension.quantity = 2;
    extension.tax = 4;   // 20 %, applied although its mask bit is clear
    tape.addReceiptSale(extension);
    double cash = 0;
    EXPECT_EQ(GetSumm(link, cash), 0);
    // 870 + 12.34 + (82.35 + 10 % = 90.59) - 5.00 (return, its tax not applied) - 54.90 + (15.00 + 20 % = 18.00);
    // the credit sales (PLU 4100 x 2 on the tape, 1.00 in progress) do not count.
    EXPECT_NEAR(cash, 870 + 12.34 + 90.59 - 5.00 - 54.90 + 18.00, 1e-9);
}

TEST_F(ControlTape, GetSummWalksTheReceiptInProgressFirst) {
    double cash = 0;
    EXPECT_EQ(GetSumm(link, cash), 0);
    Strings w = wire();
    const Strings head{"R1 0134 x5", "R1 0139 x5", "R1 013E x5", "R1 0143 x4", "R1 0015 x2", "R5 0000 x1"};
    // Guards the iterator arithmetic below: 6 head requests and 15 tax reads put the walk at index
    // 21.
    ASSERT_GT(w.size(), head.size() + 15);
    EXPECT_EQ(Strings(w.begin(), w.begin() + 6), head);
    for (int t = 1; t <= 15; ++t) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "R1 %04X x2", 0x17 + 2 * t);
        EXPECT_EQ(w[5 + static_cast<std::size_t>(t)], buf) << "tax records 1 ... 15, no mask";
    }
    const Strings walk(w.begin() + 21, w.end());
    // PLU 10's price is the only one needed, since both sales of PLU 4100's kind of credit are
    // skipped, and no name is read for a total.
    EXPECT_EQ(walk, (Strings{"R1 0200 x252", "R5 0080 x252", "R5 7924 x4"}))
        << "one block of each area; credit PLU sales read no price";
}

TEST_F(ControlTape, GetSummOverAFullTapeCountsEveryRecord) {
    setCounters(tape);
    const long long hundredths = tape.fillFullTape(7);
    // A zero first record reads as an empty receipt, so the total is the counters plus the tape
    // alone.
    mem().write(Zelvar15Space::Settings, 0x0200, std::vector<std::uint8_t>(6, 0));   // nothing in progress
    forget();
    double cash = 0;
    EXPECT_EQ(GetSumm(link, cash), 0);
    EXPECT_NEAR(cash, 870.0 + hundredths / 100.0, 1e-6);
    const Strings w = wire();
    // 60 blocks of 42 records leave 40 for the last one: 0080 + 60 x 252 = 3B90, and 40 x 6 = 240
    // bytes.
    EXPECT_NE(std::find(w.begin(), w.end(), "R5 3B90 x240"), w.end()) << "the last block ends with the 2560th record";
    for (const std::string& request : w) {
        unsigned address = 0, count = 0;
        // Addresses from 7900 up are PLU price records, so the limit is checked for tape reads
        // only.
        if (std::sscanf(request.c_str(), "R5 %x x%u", &address, &count) == 2 && address < 0x7900) {
            EXPECT_LE(address + count, 0x3C80u) << request << ": nothing past the half";
        }
    }
}

TEST_F(ControlTape, GetSummReportsALinkFailure) {
    setCounters(tape);
    model.faults().inject(Zelvar15Fault::Silent);
    // A failed call sets the total to 0 and does not leave the caller's old value in place.
    double cash = 5;
    EXPECT_EQ(GetSumm(link, cash), -1);
    EXPECT_EQ(cash, 0);
}

}  // namespace
