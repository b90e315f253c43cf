// A ReadSale pass reads each PLU once; through the object, the methods that
// write a PLU record or set a price by PLU, and ResetReadSale, make it read
// the PLU again, so that a record written in the middle of a pass is seen.
#include "ObjectRig.h"

#include <functional>

namespace kobj {
namespace {

using namespace kassin;

// PLU 10 sold at records 1 and 3 of the tape, a free sale between them.
void loadTape(ObjectRig& rig) {
    rig.tape.setTapeNumber(17, true);
    rig.tape.openShift(sim::ShortDateTime{1, 7, 24, 8, 0, 0});
    rig.tape.setPlu(10, u8("Молоко"), "460123456789", 54.90, 3);
    sim::SaleEntry plu;
    plu.plu = true;
    plu.pluNumber = 10;
    sim::SaleEntry free;
    free.amountHundredths = 1234;
    rig.tape.addTapeSale(plu);
    rig.tape.addTapeSale(free);
    rig.tape.addTapeSale(plu);
}

void setRecordProperties(ObjectRig& rig) {
    rig.set(kPLUNumber, I(10));
    rig.set(kName, T(u8("Кефир")));
    rig.set(kBarCode, T(""));
    rig.set(kPrice, R(60));
    rig.set(kDepartment, I(2));
    rig.set(kPLUSign, I(0));
}

int count(const Strings& wire, const std::string& request) {
    int n = 0;
    for (const std::string& r : wire) n += r == request;
    return n;
}

TEST(ObjectReadSalePlus, APluWrittenOrPricedDuringAPassIsReadAgain) {
    const struct {
        const char* name;
        std::function<void(ObjectRig&)> between;   // after the pass delivered PLU 10 once
        double price;                              // PLU 10's next sale
        std::string sold;                          // its name
        int department;
    } cases[] = {
        {"reprogrammed from the keyboard: read as the pass first found it",
         [](ObjectRig& r) { r.tape.setPlu(10, u8("Кефир"), "", 60, 2); }, 54.90, u8("Молоко     "), 3},
        {"УстановитьЗапись once the shift was closed from the keyboard",
         [](ObjectRig& r) {
             r.tape.closeShift();
             setRecordProperties(r);
             EXPECT_EQ(r.run(kSetRecord), 0);
             EXPECT_EQ(r.model.memory().read(sim::Zelvar15Space::Tape, 0x7924, 4), (sim::Bytes{0x10, 0x00, 0x17, 0x70}))
                 << "written: 60.00 in department 2";
         },
         60, u8("Кефир      "), 2},
        {"УстановитьЗапись refused in the open shift, after the keyboard",
         [](ObjectRig& r) {
             r.tape.setPlu(10, u8("Кефир"), "", 60, 2);
             setRecordProperties(r);
             EXPECT_EQ(r.run(kSetRecord), 37);
         },
         60, u8("Кефир      "), 2},
        {"УстановитьЦенуПЛУ, after the keyboard",
         [](ObjectRig& r) {
             r.tape.setPlu(10, u8("Кефир"), "", 60, 2);
             r.set(kPLUNumber, I(10));
             r.run(kSetPricePLU);
         },
         60, u8("Кефир      "), 2},
        {"СбросЧтенияПродаж, after the keyboard: a new pass from record 1",
         [](ObjectRig& r) {
             r.tape.setPlu(10, u8("Кефир"), "", 60, 2);
             EXPECT_EQ(r.run(kResetReadSale), 0);
         },
         60, u8("Кефир      "), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRig rig;
        loadTape(rig);
        EXPECT_EQ(rig.run(kResetReadSale), 0);
        EXPECT_EQ(rig.run(kReadSale), 0);
        ASSERT_EQ(rig.integer(kPLUNumber), 10);
        ASSERT_DOUBLE_EQ(rig.real(kPrice), 54.90);
        c.between(rig);
        rig.forget();
        int calls = 0;
        do {
            ASSERT_EQ(rig.run(kReadSale), 0);
            ASSERT_NE(rig.integer(kSaleNumber), 0) << "the pass ended before PLU 10's next sale";
        } while (rig.integer(kPLUNumber) != 10 && ++calls < 3);
        EXPECT_DOUBLE_EQ(rig.real(kPrice), c.price);
        EXPECT_EQ(rig.text(kName), c.sold);
        EXPECT_EQ(rig.integer(kDepartment), c.department);
        EXPECT_EQ(count(rig.wire(), "R5 7924 x4"), c.price == 60 ? 1 : 0) << "PLU 10's price read";
        EXPECT_EQ(count(rig.wire(), "R7 0090 x16"), c.price == 60 ? 1 : 0) << "PLU 10's name read";
    }
}

}  // namespace
}  // namespace kobj
