// Each method's inputs and outputs through the properties, against the
// simulated register: what goes on the wire and what comes back.
#include "ObjectRig.h"

#include <cmath>
#include <functional>

namespace kobj {
namespace {

using namespace kassin;
using sim::Zelvar15Space;

// Writes the mode straight into the simulated register's settings memory, past the object, so
// rememberedMode() doesn't follow. The byte is the mode less one: 0 stands for mode 1, 3 for mode
// 4.
void setModeByte(ObjectRig& rig, std::uint8_t modeMinusOne) {
    rig.model.memory().write(Zelvar15Space::Settings, 0x0013, {modeMinusOne});
}

TEST(ObjectMethods, ASaleByPriceNameQuantityAndDepartmentClosedWithCash) {
    ObjectRig rig;
    rig.set(kOperatorPassword, I(1));
    EXPECT_EQ(rig.run(kSetMode), 0);
    EXPECT_EQ(rig.object->rememberedMode(), 2);
    rig.set(kPrice, R(12.34));
    rig.set(kName, T(u8("Хлеб")));
    rig.forget();
    EXPECT_EQ(rig.run(kSetPrice), 0);
    // Only the last two requests are compared, because SetPrice may exchange other data with the
    // register before it sends the price and the name.
    const Strings wire = rig.wire();
    ASSERT_GE(wire.size(), 2u);
    // The price travels as decimal digits in thousandths: 12.34 becomes 12340, padded to the
    // twelve digits 000000012340.
    EXPECT_EQ(wire[wire.size() - 2], "X 02 | 00 00 00 01 23 40");
    // The name goes out in code page 866, padded with twelve spaces to 16 bytes, then one byte
    // holding the low eight bits of their sum. Here the sum is 0x286 for the letters plus 0x180
    // for the spaces, 0x406, so the last byte is 06.
    EXPECT_EQ(wire.back(), "T 95 AB A5 A1 20 20 20 20 20 20 20 20 20 20 20 20 " +
                               ktest::hexText(sim::Bytes{static_cast<std::uint8_t>(0x95 + 0xAB + 0xA5 + 0xA1 + 12 * 0x20)}));
    rig.set(kQuantity, R(2));
    EXPECT_EQ(rig.run(kSetQuantity), 0);
    rig.set(kDepartment, I(3));
    EXPECT_EQ(rig.run(kSetDepartment), 0);
    rig.set(kCash, R(30));
    EXPECT_EQ(rig.run(kCloseCheckDelivery), 0);
    EXPECT_EQ(rig.text(kErrorDescription), u8("Нет ошибок"));
    ASSERT_FALSE(rig.model.executes().empty());
    EXPECT_EQ(rig.model.executes().back().code, 0x0D);
    EXPECT_EQ(rig.tape.tapeRecords(), 1) << "the sale went onto the control tape";

    EXPECT_EQ(rig.run(kGetSumm), 0);
    // Cash still held the 30 handed over, so 24.68 (12.34 times 2) proves that GetSumm overwrote
    // the property with the amount sold and not with the money received.
    EXPECT_DOUBLE_EQ(rig.real(kCash), 24.68);

    // The tape's record of a free-price sale holds its amount only: the
    // reference documents this reading.
    EXPECT_EQ(rig.run(kResetReadSale), 0);
    EXPECT_EQ(rig.run(kReadSale), 0);
    EXPECT_DOUBLE_EQ(rig.real(kPrice), 24.68);
    EXPECT_DOUBLE_EQ(rig.real(kQuantity), 1);
    EXPECT_EQ(rig.text(kName), u8(""));
    EXPECT_EQ(rig.integer(kDepartment), 3);
}

// Between two sales of a receipt the object keeps the record count the first
// one's check confirmed only while the calls are the sale's own steps, done:
// any other call, a failed step, or another port, speed or device number
// makes the second sale read it again.
TEST(ObjectMethods, TheReceiptCountIsCarriedOnlyThroughTheSalesOwnSteps) {
    const struct {
        const char* what;
        std::function<void(ObjectRig&)> between;
        bool readAgain;
    } cases[] = {
        {"a price and a quantity", [](ObjectRig& r) { r.set(kQuantity, R(2)); r.run(kSetQuantity); }, false},
        {"a status read", [](ObjectRig& r) { r.run(kGetStatus); }, true},
        {"a link check", [](ObjectRig& r) { r.run(kCheckLink); }, true},
        {"a refused quantity", [](ObjectRig& r) { r.set(kQuantity, R(0)); r.run(kSetQuantity); }, true},
        {"the device number written", [](ObjectRig& r) { r.set(kDeviceNumber, I(0)); }, true},
        {"the port written", [](ObjectRig& r) { r.set(kPort, I(ObjectRig::kCom)); }, true},
        {"switched off and on", [](ObjectRig& r) { r.set(kEnabled, I(0)); r.set(kEnabled, I(1)); }, true},
    };
    // A new rig for each case, so a count carried by one case can't hide a missing read in the
    // next.
    for (const auto& c : cases) {
        ObjectRig rig;
        rig.set(kPrice, R(2));
        rig.set(kName, T("x"));
        rig.set(kDepartment, I(1));
        // The first SetPrice and SetDepartment complete a sale and leave its confirmed count
        // behind. The second SetPrice opens the next sale, so the step under test falls between
        // that sale's price and its department.
        ASSERT_EQ(rig.run(kSetPrice), 0) << c.what;
        ASSERT_EQ(rig.run(kSetDepartment), 0) << c.what;
        ASSERT_EQ(rig.run(kSetPrice), 0) << c.what;
        c.between(rig);
        // Clears what the step itself sent; the comparison below then covers the second
        // SetDepartment alone.
        rig.forget();
        EXPECT_EQ(rig.run(kSetDepartment), 0) << c.what;
        // The two lists differ by the read at 0200, the full count read before the sale. The read
        // at 0206 lies inside that same block and comes after the execute block, as the
        // confirmation, so it is there in both cases.
        const Strings expected = c.readAgain ? Strings{"R1 0010 x1", "R1 0200 x24", "X 07 | 00 00 00 00 00 00", "R1 0206 x6"}
                                             : Strings{"R1 0010 x1", "X 07 | 00 00 00 00 00 00", "R1 0206 x6"};
        EXPECT_EQ(rig.wire(), expected) << c.what;
    }
}

// A return sends command 0B with the credit flag in its last byte. A credit sale that is no return
// has its own command, 0F, and a plain sale sends nothing at all.
TEST(ObjectMethods, SignCheckSendsTheReturnAndCreditFlags) {
    struct Case {
        int isReturn, credit;
        Strings wire;
    } cases[] = {
        {1, 1, {"X 0B | 00 00 00 00 00 01"}},
        {1, 0, {"X 0B | 00 00 00 00 00 00"}},
        {0, 1, {"X 0F | 00 00 00 00 00 00"}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        ObjectRig rig;
        rig.set(kReturn, I(c.isReturn));
        rig.set(kCredit, I(c.credit));
        // An exchange before forget() keeps whatever a first call might send out of the log, which
        // matters most for the last case, where the log must be empty.
        rig.run(kCheckLink);
        rig.forget();
        EXPECT_EQ(rig.run(kSetSignCheck), 0) << c.isReturn << c.credit;
        EXPECT_EQ(rig.wire(), c.wire) << c.isReturn << c.credit;
    }
}

// SetMode compares the register's current mode with the remembered one. If they differ, the
// password property is replaced by -1 before it is sent. Here password 2 gives mode 3, the byte 0
// then means mode 1, and 1 against 3 drops the password.
TEST(ObjectMethods, SetModeKeepsThePasswordUnlessTheModeChangedElsewhere) {
    ObjectRig rig;
    rig.set(kOperatorPassword, I(2));
    EXPECT_EQ(rig.run(kSetMode), 0);
    EXPECT_EQ(rig.object->rememberedMode(), 3);
    EXPECT_EQ(rig.run(kSetMode), 0) << "same mode: the password is sent again";
    EXPECT_EQ(rig.integer(kOperatorPassword), 2);

    setModeByte(rig, 0);   // changed on the register's keyboard
    rig.forget();
    EXPECT_EQ(rig.run(kSetMode), 12) << "the dropped password -1 is refused by the register";
    EXPECT_EQ(rig.integer(kOperatorPassword), -1);
    EXPECT_EQ(rig.text(kErrorDescription), u8("Неверный пароль"));
    bool sent = false;
    // The password block is searched for among all requests, since SetMode also has to read the
    // mode and the place of the block in the log is not what matters.
    for (const std::string& r : rig.wire()) sent = sent || r == "X 00 | 00 00 00 00 00 FF";
    EXPECT_TRUE(sent) << "-1 travels in its packed form";
    // The refused call still updates the remembered mode, to the one found in the register: byte
    // 0, so mode 1.
    EXPECT_EQ(rig.object->rememberedMode(), 1);
}

// The counterpart of the test above: the register is in mode 4 and the object has remembered
// nothing yet, so there is no change to detect. Password 0 survives, is accepted and leads to mode
// 1.
TEST(ObjectMethods, SetModeFromAFreshObjectDoesNotDropThePassword) {
    ObjectRig rig;
    setModeByte(rig, 3);
    rig.set(kOperatorPassword, I(0));
    EXPECT_EQ(rig.run(kSetMode), 0);
    EXPECT_EQ(rig.integer(kOperatorPassword), 0) << "the first look at the mode changes nothing";
    EXPECT_EQ(rig.object->rememberedMode(), 1);
}

TEST(ObjectMethods, CaptionsClockAndDateThroughTheProperties) {
    ObjectRig rig;
    rig.set(kCaptionPurpose, I(2));
    rig.set(kCaption, T(u8("Касса 1")));
    rig.set(kCaptionSign, I(0));
    EXPECT_EQ(rig.run(kSetCaption), 0);
    // Both properties are overwritten before the read, so the values checked next can come from
    // the register alone.
    rig.set(kCaption, T("x"));
    rig.set(kCaptionSign, I(9));
    EXPECT_EQ(rig.run(kGetCaption), 0);
    EXPECT_EQ(rig.text(kCaption), u8("Касса 1"));
    EXPECT_EQ(rig.integer(kCaptionSign), 0);
    rig.set(kCaptionPurpose, I(7));
    // Caption purpose 7 is refused. Code 254 has no text of its own, so the general one is shown.
    EXPECT_EQ(rig.run(kGetCaption), 254);
    EXPECT_EQ(rig.text(kErrorDescription), u8("Ошибка"));

    rig.set(kHour, I(10));
    rig.set(kMinute, I(9));
    rig.set(kSecond, I(33));
    rig.forget();
    EXPECT_EQ(rig.run(kSetTime), 0);
    // Hour and minute are sent as decimal digits, not as binary numbers: 10 goes out as 10 hex and
    // 9 as 09.
    EXPECT_EQ(rig.wire(), (Strings{"X 10 | 00 00 00 00 10 09"})) << "seconds are not sent";
    rig.set(kDay, I(31));
    rig.set(kMonth, I(12));
    rig.set(kYear, I(24));
    EXPECT_EQ(rig.run(kSetDate), 0);
    // 77 is a value none of the checked fields should come back with, so a field the reads failed
    // to fill would show. Second is overwritten too but not checked, because SetTime never sent
    // it.
    for (long p : {kHour, kMinute, kSecond, kDay, kMonth, kYear}) rig.set(p, I(77));
    EXPECT_EQ(rig.run(kGetTime), 0);
    EXPECT_EQ(rig.integer(kHour), 10);
    EXPECT_EQ(rig.integer(kMinute), 9);
    EXPECT_EQ(rig.run(kGetDate), 0);
    EXPECT_EQ(rig.integer(kDay), 31);
    EXPECT_EQ(rig.integer(kMonth), 12);
    EXPECT_EQ(rig.integer(kYear), 24);
}

TEST(ObjectMethods, PluRecordsPasswordsTaxesAndStatus) {
    ObjectRig rig;
    rig.set(kPLUNumber, I(10));
    rig.set(kName, T(u8("Молоко")));
    rig.set(kBarCode, T("4601234567893"));
    rig.set(kPrice, R(54.9));
    rig.set(kDepartment, I(3));
    rig.set(kPLUSign, I(1));
    EXPECT_EQ(rig.run(kSetRecord), 0);
    // The record's properties are blanked first; GetRecord has to bring them all back from the
    // register.
    for (long p : {kName, kBarCode}) rig.set(p, T(""));
    rig.set(kPrice, R(0));
    rig.set(kDepartment, I(0));
    rig.set(kPLUSign, I(0));
    EXPECT_EQ(rig.run(kGetRecord), 0);
    // A name comes back at its full stored width of 11 characters: the six letters and five
    // spaces. Code that compares names must allow for the padding.
    EXPECT_EQ(rig.text(kName), u8("Молоко     "));
    EXPECT_EQ(rig.text(kBarCode), "4601234567893");
    EXPECT_DOUBLE_EQ(rig.real(kPrice), 54.9);
    EXPECT_EQ(rig.integer(kDepartment), 3);
    EXPECT_EQ(rig.integer(kPLUSign), 1);
    // The check digit of 460123456789 is 3: 24 from the odd places plus 3 times 31 from the even
    // ones is 117, and 3 more reach 120. Ending the code in 0 is therefore refused with 36.
    rig.set(kBarCode, T("4601234567890"));
    EXPECT_EQ(rig.run(kSetRecord), 36);
    // One past the last PLU: the status read below reports a base of 5700.
    rig.set(kPLUNumber, I(5701));
    EXPECT_EQ(rig.run(kSetPricePLU), 34);

    for (int purpose : {0, 4, 5}) {
        rig.set(kPasswordPurpose, I(purpose));
        EXPECT_EQ(rig.run(kGetPassword), 0);
        EXPECT_EQ(rig.integer(kPassword), purpose);
    }

    // TaxSign is the record's first byte shifted right by 6: a discount's sign bit shows in it.
    const struct {
        double rate;
        int kind, sign;
    } taxes[] = {{10, 1, 1}, {-10, 0, 2}};
    // The shift leaves the byte's top two bits. Kind 1 with a positive rate sets the lower of
    // them, giving 1; kind 0 with a negative rate sets the upper, giving 2.
    for (const auto& t : taxes) {
        rig.tape.setTax(2, t.rate, t.kind);
        rig.set(kTaxNumber, I(2));
        EXPECT_EQ(rig.run(kGetTax), 0);
        EXPECT_DOUBLE_EQ(rig.real(kTax), t.rate);
        EXPECT_EQ(rig.integer(kTaxSign), t.sign) << t.rate;
    }
    rig.set(kTaxNumber, I(17));
    EXPECT_EQ(rig.run(kGetTax), 30);
    // A refused tax number also clears Tax: it would otherwise still hold the -10 of the last loop
    // pass.
    EXPECT_EQ(rig.real(kTax), 0);

    // The serial number is shown as the hex digits of these four bytes, leading zeros kept. The
    // memory version is split by half bytes in the same way: 0x21 reads as 2.1.
    rig.model.memory().write(Zelvar15Space::Tape, 0xBF80, {0x00, 0x12, 0xAB, 0x0F});
    rig.model.setFmVersion(0x21);
    EXPECT_EQ(rig.run(kGetStatus), 0);
    EXPECT_EQ(rig.text(kSerialNumber), "0012AB0F");
    EXPECT_EQ(rig.text(kVersion), "2.3");
    EXPECT_EQ(rig.text(kFMVersion), "2.1");
    EXPECT_EQ(rig.integer(kFiscal), 0);
    EXPECT_EQ(rig.integer(kBasePLU), 5700);
    EXPECT_EQ(rig.integer(kMaxDidit), 6);
    EXPECT_EQ(rig.integer(kSession), 0);
}

TEST(ObjectMethods, ReadSaleDeliversTheShiftRecordByRecordThenGetSummAddsThemUp) {
    ObjectRig rig;
    rig.tape.setTapeNumber(17, true);
    rig.tape.openShift(sim::ShortDateTime{31, 12, 23, 23, 50, 0});
    rig.tape.setPlu(10, u8("Молоко"), "460123456789", 54.90, 3);
    // GetSumm starts from this counter and adds the shift's sales to it, so a value other than
    // zero shows that both parts are counted.
    rig.tape.setCounter(4, 20.00);
    sim::SaleEntry free;
    free.amountHundredths = 1234;
    free.department = 2;
    free.startMinutes = 23 * 60 + 55;
    free.recordClass = 2;
    rig.tape.addTapeSale(free);
    sim::SaleEntry plu;
    plu.plu = true;
    plu.pluNumber = 10;
    plu.quantity = 1.5;
    plu.recordClass = 3;
    rig.tape.addTapeSale(plu);
    sim::SaleEntry credit;
    credit.amountHundredths = 100;
    credit.department = 4;
    credit.credit = true;
    // Minute 5 of the day is earlier than the shift's opening at 23:50, so the sale belongs to the
    // next day. The date rolls over day, month and year, from 31.12.23 to 01.01.24.
    credit.startMinutes = 5;
    rig.tape.addReceiptSale(credit);

    struct Expect {
        int sale, check;
        std::string when;
        int plu, department, credit;
        double price, quantity, sum;
        int recordClass;
    } expected[] = {
        {1, 1, "31.12.23 23:55", 0, 2, 0, 12.34, 1, 12.34, 2},
        {2, 1, "", 10, 3, 0, 54.90, 1.5, 82.35, 3},
        {3, 2, "01.01.24 0:05", 0, 4, 1, 1.00, 1, 1.00, 1},
    };
    EXPECT_EQ(rig.run(kResetReadSale), 0);
    // The rows must stay in tape order, as each ReadSale moves on by one record. The second row
    // continues check 1 and has no time; its sum is 54.90 times 1.5, 82.35.
    for (const Expect& e : expected) {
        EXPECT_EQ(rig.run(kReadSale), 0);
        EXPECT_EQ(rig.integer(kSaleNumber), e.sale);
        EXPECT_EQ(rig.integer(kCheckNumber), e.check) << e.sale;
        EXPECT_EQ(rig.integer(kControlTypeNumber), 17) << e.sale;
        EXPECT_EQ(rig.text(kDateTimeString), e.when) << e.sale;
        EXPECT_EQ(rig.integer(kPLUNumber), e.plu) << e.sale;
        EXPECT_EQ(rig.integer(kDepartment), e.department) << e.sale;
        EXPECT_EQ(rig.integer(kCredit), e.credit) << e.sale;
        EXPECT_NEAR(rig.real(kPrice), e.price, 1e-9) << e.sale;
        EXPECT_NEAR(rig.real(kQuantity), e.quantity, 1e-9) << e.sale;
        EXPECT_NEAR(rig.real(kSum), e.sum, 1e-9) << e.sale;
        EXPECT_EQ(rig.object->rememberedMode(), e.recordClass) << "the record class shares the mode's slot";
    }
    EXPECT_EQ(rig.text(kName), "") << "a free sale has no name";
    // Reading past the last record is no error: the call returns 0 and SaleNumber 0 marks the end,
    // with Sum cleared. A loop over the sales has to test SaleNumber, not the result.
    EXPECT_EQ(rig.run(kReadSale), 0);
    EXPECT_EQ(rig.integer(kSaleNumber), 0);
    EXPECT_EQ(rig.real(kSum), 0);

    EXPECT_EQ(rig.run(kGetSumm), 0);
    EXPECT_NEAR(rig.real(kCash), 20.00 + 12.34 + 82.35, 1e-9) << "the credit sale does not count";
}

TEST(ObjectMethods, ALinkFailureGivesMinusOneWithoutAMessageBox) {
    ObjectRig rig;
    // One good exchange first, so the failures below come from a register that fell silent and not
    // from a link that never worked.
    rig.run(kCheckLink);
    rig.model.faults().inject(sim::Zelvar15Fault::Silent);
    for (long m : {kGetStatus, kMovePaper, kCheckLink, kGetTime}) {
        EXPECT_EQ(rig.run(m), -1) << m;
        EXPECT_EQ(rig.text(kErrorDescription), u8("Нет связи"));
    }
    EXPECT_TRUE(rig.alerts.shown.empty()) << "a failed header shows no box";
    EXPECT_TRUE(rig.object->pollRunning());
}

TEST(ObjectMethods, ARegisterCodeIsPassedOnInLastError) {
    ObjectRig rig;
    struct Case {
        long method;
        int forced;
    } cases[] = {{kCloseCheck, 19}, {kResetMode, 12}, {kSubResult, 13}};
    for (const Case& c : cases) {
        // The forced code stands in for the register's own answer to the next command. It must not
        // linger, as RemoveCash and MovePaper further down expect 0.
        rig.model.faults().forceResult(static_cast<std::uint8_t>(c.forced));
        EXPECT_EQ(rig.run(c.method), c.forced) << c.method;
    }
    // From here on nothing is forced. Half a hundredth is no valid cash amount, and no sale 17
    // exists to annul.
    rig.set(kCash, R(0.005));
    EXPECT_EQ(rig.run(kAddCash), 33);
    rig.set(kCash, R(5));
    EXPECT_EQ(rig.run(kRemoveCash), 0);
    rig.set(kSaleNumber, I(17));
    EXPECT_EQ(rig.run(kSaleAnnulate), 40);
    rig.set(kTaxNumber, I(3));
    EXPECT_EQ(rig.run(kSetTaxCheck), 8) << "tax 3 is not programmed";
    EXPECT_EQ(rig.run(kSetTaxSale), 8);
    EXPECT_EQ(rig.run(kMovePaper), 0);
    // The result 0 alone would not prove that the command arrived; the model's own count does.
    EXPECT_EQ(rig.model.paperFeeds(), 1u);
}

}  // namespace
}  // namespace kobj
