// The PLU records of a ReadSale pass: each PLU's price and name read once
// per pass, at its first sale, in that order; kept until the pass ends,
// ResetReadSale or PluRecordsChanged; nothing kept from a read that failed;
// and the same delivered records as the record-by-record walk, over
// receipts the register booked itself on every reading of its documents.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "KassinTestSupport.h"
#include "RecordByRecordWalk.h"
#include "kassin/commands/ControlTapeReader.h"
#include "kassin/commands/PluRecordCache.h"
#include "sim/zelvar15/Zelvar15Readings.h"

using namespace kassin;
using namespace ktest;
using sim::SaleEntry;

namespace {

// ---- the cache itself ----

PluPriceAndName records(std::uint32_t word, std::uint8_t firstNameByte) {
    PluPriceAndName r;
    r.price.word = word;
    r.name.fill(0xFF);
    r.name[0] = firstNameByte;
    return r;
}

TEST(PluRecordCache, KeepsWhatItWasGivenUntilDropped) {
    PluRecordCache cache(true);
    EXPECT_EQ(cache.Find(10), nullptr);
    cache.Keep(10, records(0x20001572u, 0x8C));
    cache.Keep(4097, records(0x100002EEu, 0x41));
    ASSERT_NE(cache.Find(10), nullptr);
    EXPECT_EQ(cache.Find(10)->price.word, 0x20001572u);
    EXPECT_EQ(cache.Find(10)->name[0], 0x8C);
    EXPECT_EQ(cache.Find(4097)->price.word, 0x100002EEu);
    EXPECT_EQ(cache.Find(11), nullptr) << "another PLU";
    EXPECT_EQ(cache.Kept(), 2u);
    cache.Keep(10, records(0x20001770u, 0x90));
    EXPECT_EQ(cache.Find(10)->price.word, 0x20001770u) << "read again: the new records";
    EXPECT_EQ(cache.Kept(), 2u);
    cache.Drop();
    EXPECT_EQ(cache.Find(10), nullptr);
    EXPECT_EQ(cache.Find(4097), nullptr);
    EXPECT_EQ(cache.Kept(), 0u);
}

TEST(PluRecordCache, KeepsNothingWhenToldNotTo) {
    PluRecordCache cache(false);
    cache.Keep(10, records(0x20001572u, 0x8C));
    EXPECT_EQ(cache.Find(10), nullptr);
    EXPECT_EQ(cache.Kept(), 0u);
}

// ---- a pass on the simulated register ----

SaleEntry freeSale(std::uint32_t hundredths) {
    SaleEntry e;
    e.amountHundredths = hundredths;
    return e;
}

SaleEntry pluSale(int plu, double quantity = 1) {
    SaleEntry e;
    e.plu = true;
    e.pluNumber = plu;
    e.quantity = quantity;
    return e;
}

bool isPluRead(const std::string& request) {
    unsigned space = 0, address = 0;
    if (std::sscanf(request.c_str(), "R%u %x", &space, &address) != 2) return false;
    return space == 7 || space == 3 || (space == 5 && address >= 0x7900);
}

struct PassRig : RegisterFixture {
    void SetUp() override {
        RegisterFixture::SetUp();
        loadShift();
    }
    void loadShift() {
        tape.setTapeNumber(17, true);
        tape.openShift(sim::ShortDateTime{1, 7, 24, 8, 0, 0});
        tape.setPlu(10, u8("Молоко"), "460123456789", 54.9, 3, 1);
        tape.setPlu(20, "Bread", "", 1.5, 1, 0);
        tape.setPlu(30, "Salt", "", 0.35, 2, 0);
        tape.setPlu(40, "Tea", "", 120, 4, 0);
        tape.setPlu(4097, "Ext", "", 7.25, 5, 1);
        forget();
    }
    // The reads of PLU price and name records since the last forget().
    Strings pluReads() const {
        Strings out;
        for (const std::string& r : wire())
            if (isPluRead(r)) out.push_back(r);
        return out;
    }
    int reads(const std::string& request) const {
        int n = 0;
        for (const std::string& r : wire()) n += r == request;
        return n;
    }
    // ReadSale until the pass ends; the records delivered.
    std::vector<TapeSale> readToTheEnd(ControlTapeReader& reader) {
        std::vector<TapeSale> out;
        for (int calls = 0; calls < 3000; ++calls) {
            TapeSale sale;
            EXPECT_EQ(reader.ReadSale(sale), 0);
            if (sale.SaleNumber == 0) break;
            out.push_back(sale);
        }
        return out;
    }
};

// PLU 10 three times on the tape, 20 twice, 4097 (extension memory) and 30
// once; in progress 20 again and 40.
struct Repeats : PassRig {
    void SetUp() override {
        PassRig::SetUp();
        for (int plu : {10, 0, 20, 10, 4097, 0, 10, 20, 30}) tape.addTapeSale(plu ? pluSale(plu) : freeSale(1234));
        tape.addReceiptSale(pluSale(20, 2));
        tape.addReceiptSale(pluSale(40, 0.5));
        forget();
    }
};

const Strings kFirstSaleReads = {
    "R5 7924 x4", "R7 0090 x16",    // PLU 10
    "R5 794C x4", "R7 0130 x16",    // PLU 20
    "R3 02B0 x4", "R3 1BC0 x16",    // PLU 4097
    "R5 7974 x4", "R7 01D0 x16",    // PLU 30
    "R5 799C x4", "R7 0270 x16",    // PLU 40
};

TEST_F(Repeats, APassReadsEachPlusPriceThenNameOnceAtItsFirstSale) {
    ControlTapeReader reader(link);
    const std::vector<TapeSale> sales = readToTheEnd(reader);
    ASSERT_EQ(sales.size(), 11u);
    EXPECT_EQ(pluReads(), kFirstSaleReads);
    // The repeats carry their PLU's records all the same.
    for (const TapeSale& s : sales) {
        if (s.PLUNumber != 10) continue;
        EXPECT_EQ(s.Name, u8("Молоко     "));
        EXPECT_EQ(s.BarCode, "4601234567893");
        EXPECT_DOUBLE_EQ(s.Price, 54.9);
        EXPECT_EQ(s.Department, 3);
        EXPECT_EQ(s.PLUSign, 1);
    }
    EXPECT_EQ(sales[8].PLUNumber, 30);
    EXPECT_EQ(sales[9].PLUNumber, 20);
    EXPECT_DOUBLE_EQ(sales[9].Sum, 3.0) << "in progress: 2 x 1.50";
    EXPECT_EQ(sales[10].PLUNumber, 40);
    EXPECT_DOUBLE_EQ(sales[10].Sum, 60.0);
}

TEST_F(Repeats, RecordByRecordReadsBothRecordsAtEverySale) {
    ControlTapeReader reader(link, TapeBlocks::RecordByRecord());
    ASSERT_EQ(readToTheEnd(reader).size(), 11u);
    EXPECT_EQ(reads("R5 7924 x4"), 3);
    EXPECT_EQ(reads("R7 0090 x16"), 3);
    EXPECT_EQ(reads("R7 0130 x16"), 3) << "PLU 20: twice on the tape, once in progress";
    EXPECT_EQ(pluReads().size(), 2u * 9);
    EXPECT_EQ(reader.KeptPlus(), 0u);
}

TEST_F(Repeats, TheEndOfAPassDropsItsPlus) {
    ControlTapeReader reader(link);
    TapeSale sale;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(reader.ReadSale(sale), 0);
    EXPECT_EQ(reader.KeptPlus(), 3u) << "10, 20 and 4097 so far";
    ASSERT_EQ(readToTheEnd(reader).size(), 6u);
    EXPECT_EQ(reader.KeptPlus(), 0u) << "dropped at the pass's end";
    // Reprogrammed from the keyboard between two passes: the next one has it.
    tape.setPlu(10, "Kefir", "", 60, 2, 0);
    forget();
    const std::vector<TapeSale> next = readToTheEnd(reader);
    ASSERT_EQ(next.size(), 11u);
    EXPECT_EQ(next[0].Name, "Kefir      ");
    EXPECT_DOUBLE_EQ(next[6].Price, 60);
    EXPECT_EQ(pluReads(), kFirstSaleReads) << "every PLU read again, once";
}

// PLU 10 reprogrammed from the keyboard once the pass has delivered its
// first sale; then the pass goes on, after one of the ways of dropping the
// PLUs or none.
TEST_F(Repeats, APluChangedDuringAPassReadsStaleUntilThePlusAreDropped) {
    const struct {
        const char* name;
        std::function<void(ControlTapeReader&)> between;
        std::vector<double> pricesOf10;   // of PLU 10's sales that follow
        int readsOf10;                    // reads of its price record that follow
    } cases[] = {
        {"nothing dropped: as the pass first found it", nullptr, {54.9, 54.9}, 0},
        {"the component wrote a PLU record", [](ControlTapeReader& r) { r.PluRecordsChanged(); }, {60, 60}, 1},
        {"ResetReadSale: a new pass from record 1", [](ControlTapeReader& r) { EXPECT_EQ(r.ResetReadSale(), 0); },
         {60, 60, 60}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlTapeReader reader(link);
        TapeSale sale;
        ASSERT_EQ(reader.ReadSale(sale), 0);
        ASSERT_EQ(sale.PLUNumber, 10);
        ASSERT_DOUBLE_EQ(sale.Price, 54.9);
        tape.setPlu(10, "Kefir", "", 60, 2, 0);
        forget();
        if (c.between) c.between(reader);
        std::vector<double> prices;
        for (const TapeSale& s : readToTheEnd(reader))
            if (s.PLUNumber == 10) prices.push_back(s.Price);
        EXPECT_EQ(prices, c.pricesOf10);
        EXPECT_EQ(reads("R5 7924 x4"), c.readsOf10);
        EXPECT_EQ(reads("R7 0090 x16"), c.readsOf10);
        tape.setPlu(10, u8("Молоко"), "460123456789", 54.9, 3, 1);
    }
}

TEST_F(PassRig, AFullTapesEndDropsThePlus) {
    tape.fillFullTape(3);
    ControlTapeReader reader(link);
    TapeSale sale;
    for (int k = 1; k <= 2560; ++k) ASSERT_EQ(reader.ReadSale(sale), 0);
    EXPECT_EQ(sale.SaleNumber, 2560);
    EXPECT_EQ(reader.KeptPlus(), 60u) << "PLUs 1 ... 60";
    ASSERT_EQ(reader.ReadSale(sale), 0);
    EXPECT_EQ(sale.SaleNumber, 0);
    EXPECT_EQ(reader.Position(), 2560) << "the pass stays at the tape's end";
    EXPECT_EQ(reader.KeptPlus(), 0u);
}

TEST_F(Repeats, ANameReadThatFailedKeepsNothing) {
    ControlTapeReader reader(link);
    // The register falls silent once PLU 10's price is read, so its name read fails.
    model.setLogListener([this](const std::string& line) {
        if (line.rfind("read tape @7924", 0) == 0) model.faults().inject(sim::Zelvar15Fault::Silent);
    });
    TapeSale sale;
    EXPECT_EQ(reader.ReadSale(sale), kNoLink);
    EXPECT_DOUBLE_EQ(sale.Price, 54.9) << "the price read stays delivered";
    EXPECT_EQ(sale.Name, "");
    EXPECT_EQ(reader.KeptPlus(), 0u);
    model.setLogListener(nullptr);
    model.faults().clear();
    forget();
    ASSERT_EQ(reader.ReadSale(sale), 0);
    EXPECT_DOUBLE_EQ(sale.Price, 12.34) << "record 2, the free sale";
    ASSERT_EQ(reader.ReadSale(sale), 0);
    ASSERT_EQ(reader.ReadSale(sale), 0);
    EXPECT_EQ(sale.PLUNumber, 10);
    EXPECT_EQ(sale.Name, u8("Молоко     "));
    EXPECT_EQ(pluReads(), (Strings{"R5 794C x4", "R7 0130 x16", "R5 7924 x4", "R7 0090 x16"}))
        << "PLU 20, then PLU 10 read whole again";
}

// ---- receipts the register booked itself, on every reading ----

std::string describe(const TapeSale& s) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%d %d %d %d [%s] %d %d %d [%s] [%s] %.17g %.17g %d %d %.17g %d %.17g",
                  s.ControlTypeNumber, s.CheckNumber, s.RecordClass, s.SaleNumber, s.DateTimeString.c_str(),
                  s.PLUNumber, s.PLUSign, s.Credit, s.Name.c_str(), s.BarCode.c_str(), s.Price, s.Quantity,
                  s.Department, s.TaxNumber, s.Tax, s.TaxSign, s.Sum);
    return buf;
}

// Three receipts closed onto the tape and one in progress, of PLUs 10, 20,
// 30, 4097 with repeats and a free sale, and a sale cancelled by number 0 in
// the open one; then a pass in blocks and the record-by-record walk over
// what the register left.
TEST_F(PassRig, OverReceiptsTheRegisterBookedItDeliversWhatTheRecordByRecordWalkDeliversOnEveryReading) {
    PassRig& rig = *this;
    for (const sim::Zelvar15Variant& variant : sim::zelvar15Variants()) {
        SCOPED_TRACE(variant.name);
        mem().reset();
        model.executor().clearReceipt();
        loadShift();
        model.setReadings(variant.readings);
        clockAt(1, 7, 24, 10, 9);
        SalesCommands s(link);
        ASSERT_EQ(s.SendModePassword(1), kOk);
        const std::vector<std::vector<int>> receipts = {{10, 20, 10}, {4097, 0, 10}, {20, 30, 20, 10}, {40, 10, 4097}};
        for (std::size_t r = 0; r < receipts.size(); ++r) {
            for (int plu : receipts[r]) {
                ASSERT_EQ(plu ? s.SetPricePLU(plu) : s.SetPrice(3.5, "x"), kOk);
                ASSERT_EQ(s.SetDepartment(plu == 40 ? 2 : 1), kOk);
            }
            if (r + 1 == receipts.size()) {
                ASSERT_EQ(s.SaleAnnulate(0), kOk);
                break;
            }
            ASSERT_EQ(s.CloseCheckDelivery(1000), kOk);
        }
        rig.sys.clock().advanceBy(2 * kEffectWaitMs);
        ASSERT_EQ(rig.tape.tapeRecords(), 10);
        rig.forget();

        record_by_record::ControlTapeReader old(rig.link);
        std::vector<std::string> expected;
        std::set<int> distinct;   // PLUs 10, 20, 4097, 30 from the tape; 40 too when the cancelling left it
        for (TapeSale sale; old.ReadSale(sale) == kOk && sale.SaleNumber != 0;) {
            expected.push_back(describe(sale));
            if (sale.PLUNumber) distinct.insert(sale.PLUNumber);
        }
        rig.forget();
        ControlTapeReader reader(rig.link);
        std::vector<std::string> got;
        for (const TapeSale& sale : rig.readToTheEnd(reader)) got.push_back(describe(sale));
        EXPECT_EQ(got, expected);
        EXPECT_GE(expected.size(), 10u) << "the tape's 10 and what the cancelling left of the open receipt";
        EXPECT_GE(distinct.size(), 4u);
        EXPECT_EQ(rig.pluReads().size(), 2 * distinct.size()) << "the pass in blocks: a price and a name read each";
    }
}

}  // namespace
