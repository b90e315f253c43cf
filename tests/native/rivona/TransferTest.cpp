// CheckRegisterReady and TransferAndPrint against the simulated
// register: the exact order of writes, the memory image byte for byte on both
// firmwares, the refusals, the completion check and the clearing afterwards.
#include <gtest/gtest.h>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/Zelvar12Errors.h"

using namespace rvtest;
using namespace rivona;
using rivona::ReceiptImage;

namespace {

// One expected register write, as the tables below list it. expectWrites compares it field by
// field with the simulator's record of the write at the same position.
struct W {
    Space space;
    std::uint16_t address;
    Bytes bytes;
};
// Short names for the two address spaces keep the write tables readable. The spaces have separate
// numbering, so an expected write has to match in space as well as address.
constexpr Space kW = Space::Working;
constexpr Space kI = Space::Internal;

// Appends the parts in the order given and copies them, so temporaries can be passed. An empty
// part adds nothing. It serves both for padding one text line to its full width and for joining
// neighbouring memory fields into one expected block.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Compares the whole list by position, so an extra, missing or swapped write fails as well as a
// wrong byte. The order matters because the command byte and the keys have to follow the image
// they act on.
void expectWrites(const std::vector<sim::Zelvar12Model::WriteRecord>& got, const std::vector<W>& expected) {
    // A length mismatch leaves this helper at once, which keeps got[i] in range below. ASSERT
    // returns only from the helper, so the calling test goes on with its remaining checks.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].space, expected[i].space) << "write " << i;
        EXPECT_EQ(got[i].address, expected[i].address) << "write " << i << std::hex << " got 0x" << got[i].address
                                                       << " expected 0x" << expected[i].address;
        EXPECT_EQ(got[i].bytes, expected[i].bytes) << "write " << i << std::hex << " at 0x" << expected[i].address;
    }
}

// Writes from the first one at or after `from`.
std::vector<sim::Zelvar12Model::WriteRecord> writesFrom(const Rig& rig, std::size_t from) {
    // The result is a copy of the log's tail, in the original order. `from` must not exceed the
    // number of recorded writes. Callers use it to skip a known prefix: 4 writes for "СБ", or 7 on
    // firmware 0x23 once the three clock writes are included.
    const auto& all = rig.model.writes();
    return std::vector<sim::Zelvar12Model::WriteRecord>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}

// A text line takes 18 bytes: one leading byte and 17 characters padded with spaces. Here that is
// 1 + 10 + 7. The fixed width puts the second name at 0xF106 + 18 = 0xF118.
const Bytes kBread = concat({Bytes{0x01}, bytesOf("\x68\x6C\x65\x62\x20\x62\x65\x6C\x79\x6A"), Bytes(7, ' ')});
const Bytes kMilk = concat({Bytes{0x01}, bytesOf("MILK"), Bytes(13, ' ')});
// The leading byte is 0x02 for a wide line and 0x01 for a normal one; the full receipt test reads
// this line back as wide. The padding is the same for both, so a wide line still fills 18 bytes.
const Bytes kHello = concat({Bytes{0x02, 0x70, 0x72, 0x69, 0x77, 0x65, 0x74}, Bytes(11, ' ')});
const Bytes kTill = concat({Bytes{0x01, 0x6B, 0x61, 0x73, 0x73, 0x61, 0x20, 0x31}, Bytes(10, ' ')});
const Bytes kBye = concat({Bytes{0x01, 0x70, 0x6F, 0x6B, 0x61}, Bytes(13, ' ')});
// Price and quantity share one 9-byte field of packed decimal digits. 00 00 01 23 40 reads as
// 12.340 and 00 00 15 00 as 1.500, matching the 1234 hundredths and 1500 thousandths checked on
// the printed receipt.
const Bytes kPrice1 = {0x00, 0x00, 0x01, 0x23, 0x40, 0x00, 0x00, 0x15, 0x00};
const Bytes kPrice2 = {0x00, 0x00, 0x04, 0x50, 0x00, 0x00, 0x00, 0x10, 0x00};
// Six bytes of packed decimal digits with two decimals, unlike the three in the price field: 10 00
// 50 reads as 1000.50, or 100050 hundredths.
const Bytes kCash = {0x00, 0x00, 0x00, 0x10, 0x00, 0x50};

}  // namespace

// Checks one transfer from three sides: the ordered write log, the memory left behind, and the
// receipt the simulator builds from that memory. A wrong address shows up in the first two, and a
// wrong encoding also in the decoded receipt.
TEST(ReceiptTransfer, FullReceiptOnFirmware23) {
    Rig rig(firmware(0x23));
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    fillSample(c);
    ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    EXPECT_TRUE(rig.dev.Transfer().ClockSync());
    // Every write, in order: "СБ" of the pre-transfer check, the minutes,
    // the image, ".,00", the control bytes, 0x13 and "ВВ".
    expectWrites(rig.model.writes(),
                 {
                     {kW, 0xF379, {0}}, {kW, 0xF597, {1}}, {kW, 0xF39F, {0x17}}, {kW, 0xF37A, {0x16}},  // СБ
                     {kW, 0xF39F, {0x30}}, {kW, 0xF595, {0x56}}, {kW, 0xF595, {0}},                     // 10:30
                     {kW, 0xF3B1, {0x99}}, {kW, 0xF3D9, kPrice1}, {kW, 0xF106, kBread},                 // purchase 1
                     {kW, 0xF3B2, {0x87}}, {kW, 0xF3E2, kPrice2}, {kW, 0xF118, kMilk},                  // purchase 2
                     {kW, 0xF086, kHello}, {kW, 0xF098, kTill}, {kW, 0xF0AA, {0}},                      // header
                     {kW, 0xF0CC, kBye}, {kW, 0xF0DE, {0}},                                             // footer
                     {kW, 0xF105, {3}},                                                                 // end mark
                     {kW, 0xF379, {0}}, {kW, 0xF597, {2}}, {kW, 0xF39F, {0x0B}}, {kW, 0xF3A0, {0x0A}},
                     {kW, 0xF37A, {0x16}},                                                              // .,00
                     {kW, 0xF391, kCash}, {kW, 0xF37B, {0}},                                            // cash
                     {kW, 0xF383, {1}},                                                                 // flag 1
                     {kW, 0xF384, {0}},                                                                 // no discount
                     {kW, 0xF381, {0}},                                                                 // not a return
                     {kW, 0xF382, {1}},                                                                 // name lines
                     {kW, 0xF385, {1}},                                                                 // flag 2
                     {kW, 0xF37C, {2}},                                                                 // purchases
                     {kW, 0xF380, {1}},                                                                 // flag 3
                     {kW, 0xF390, {0}},                                                                 // cash payment
                     {kW, 0xF389, {0x13}},                                                              // command
                     {kW, 0xF379, {0}}, {kW, 0xF597, {1}}, {kW, 0xF39F, {0x1F}}, {kW, 0xF37A, {0x16}},  // ВВ
                 });
    // The memory image read back from the register.
    const sim::Zelvar12Model& m = rig.model;
    // The purchases lie in three parallel arrays, not in one record each. Purchase i has one byte
    // at 0xF3B1 + i, nine at 0xF3D9 + 9 * i and, with one name line, eighteen at 0xF106 + 18 * i.
    EXPECT_EQ(m.memory(0xF3B1, 2), (Bytes{0x99, 0x87}));
    EXPECT_EQ(m.memory(0xF3D9, 18), concat({kPrice1, kPrice2}));
    EXPECT_EQ(m.memory(0xF106, 36), concat({kBread, kMilk}));
    // Two lines of 18 bytes and the zero that ends the list make 37 bytes. The footer below
    // follows the same rule with one line: 18 + 1 = 19.
    EXPECT_EQ(m.memory(0xF086, 37), concat({kHello, kTill, Bytes{0}}));
    EXPECT_EQ(m.memory(0xF0CC, 19), concat({kBye, Bytes{0}}));
    EXPECT_EQ(m.memory(0xF105), 3);
    EXPECT_EQ(m.memory(0xF391, 6), kCash);
    EXPECT_EQ(m.memory(0xF37B), 0);
    EXPECT_EQ(m.memory(0xF382), 1);
    EXPECT_EQ(m.memory(0xF37C), 2);
    EXPECT_EQ(m.memory(0xF383), 1);
    EXPECT_EQ(m.memory(0xF385), 1);
    EXPECT_EQ(m.memory(0xF380), 1);
    // ... and through the link.
    std::uint8_t back[9];
    // The checks above look straight into the simulator's memory. This one fetches the first price
    // field through the device's own read path, so reading and writing have to agree on the
    // address.
    ASSERT_TRUE(rig.dev.ReadBlock(0xF3D9, 9, back));
    EXPECT_EQ(Bytes(back, back + 9), kPrice1);
    // The register printed it and recorded two purchases.
    ASSERT_EQ(m.receipts().size(), 1u);
    const sim::PrintedReceipt& r = m.receipts()[0];
    ASSERT_EQ(r.purchases.size(), 2u);
    EXPECT_EQ(r.purchases[0].name, "ХЛЕБ БЕЛЫЙ");
    EXPECT_EQ(r.purchases[0].price, 1234u);
    EXPECT_EQ(r.purchases[0].quantityThousandths, 1500u);
    EXPECT_EQ(r.purchases[0].department, 2);
    EXPECT_EQ(r.purchases[1].name, "MILK");
    EXPECT_EQ(r.purchases[1].department, 8);
    // 12.34 times 1.5 is 18.51, and 45.00 times 1 is 45.00, which gives 63.51 in all.
    EXPECT_EQ(r.totalHundredths, 1851 + 4500);
    EXPECT_TRUE(r.cashGiven);
    EXPECT_EQ(r.cash, 100050u);
    ASSERT_EQ(r.header.size(), 2u);
    EXPECT_EQ(r.header[0].text, "ПРИВЕТ");
    EXPECT_TRUE(r.header[0].wide);
    ASSERT_EQ(r.footer.size(), 1u);
    EXPECT_EQ(r.footer[0].text, "ПОКА");
    // The register keeps one payment record per purchase, not one per receipt. The completion
    // check relies on this count.
    EXPECT_EQ(m.paymentRecordCount(), 2);
    // Cleared after success: purchases, cash, discount; the rest stays.
    EXPECT_EQ(c.PurchaseCount(), 0);
    EXPECT_EQ(c.Total(), 0);
    EXPECT_EQ(c.Cash(), 0);
    EXPECT_EQ(c.HeaderCount(), 2);
    EXPECT_EQ(c.FooterCount(), 1);
    EXPECT_EQ(c.NameLines(), 1);
}

// Sends the same sample as the previous test, but this firmware has another layout. The clock goes
// out in one two-byte write, the footer and the flags have other addresses, some bytes go to
// internal memory, and no ".,00" key sequence comes between the image and the flags.
TEST(ReceiptTransfer, FullReceiptOnFirmware22) {
    Rig rig(firmware(0x22));
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    fillSample(c);
    ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    // After "СБ" (4 writes): the clock, the image, the internal bytes, the flags.
    expectWrites(writesFrom(rig, 4),
                 {
                     {kW, 0xF795, {0x30, 0x10}},                                                        // 10:30
                     {kW, 0xF3B1, {0x99}}, {kW, 0xF3D9, kPrice1}, {kW, 0xF106, kBread},
                     {kW, 0xF3B2, {0x87}}, {kW, 0xF3E2, kPrice2}, {kW, 0xF118, kMilk},
                     {kW, 0xF086, kHello}, {kW, 0xF098, kTill}, {kW, 0xF0AA, {0}},
                     {kW, 0xF03C, kBye}, {kW, 0xF04E, {0}},
                     {kW, 0xF105, {3}},
                     {kI, 0x49, {1}},
                     {kW, 0xF393, kCash}, {kW, 0xF304, {0}},
                     {kW, 0xF303, {1}},
                     {kW, 0xF710, {0}},
                     {kW, 0xF670, {0}},
                     {kW, 0xF302, {1}},
                     {kW, 0xF66B, {1}},
                     {kI, 0x58, {2}},
                     {kW, 0xF372, {2}},
                     {kW, 0xF677, {1}},
                     {kI, 0x56, {1}}, {kI, 0x46, {0}}, {kI, 0x47, {0}}, {kI, 0x50, {5}},
                     {kW, 0xF392, {0}},
                     {kW, 0xF30B, {0x13}},
                     {kW, 0xF71C, {0}}, {kW, 0xF71B, {1}}, {kW, 0xF67A, {0x1F}}, {kW, 0xF718, {0x02}},
                 });
    const sim::Zelvar12Model& m = rig.model;
    EXPECT_EQ(m.memory(0xF3B1, 2), (Bytes{0x99, 0x87}));
    EXPECT_EQ(m.memory(0xF3D9, 18), concat({kPrice1, kPrice2}));
    EXPECT_EQ(m.memory(0xF106, 36), concat({kBread, kMilk}));
    EXPECT_EQ(m.memory(0xF086, 37), concat({kHello, kTill, Bytes{0}}));
    EXPECT_EQ(m.memory(0xF03C, 19), concat({kBye, Bytes{0}}));
    EXPECT_EQ(m.memory(0xF393, 6), kCash);
    EXPECT_EQ(m.memory(0xF372), 2);
    EXPECT_EQ(m.internal(0x58), 2);
    EXPECT_EQ(m.internal(0x49), 1);
    ASSERT_EQ(m.receipts().size(), 1u);
    EXPECT_EQ(m.receipts()[0].purchases.size(), 2u);
    EXPECT_EQ(m.receipts()[0].totalHundredths, 6351);
    // The register is back in its initial state: a second receipt goes through.
    fillSample(c);
    // The successful transfer cleared the purchases and the cash, so the sample has to be filled
    // in again before this call. The record count then goes from 2 to 4, because the register's
    // records add up across receipts.
    ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    EXPECT_EQ(m.receipts().size(), 2u);
    EXPECT_EQ(m.paymentRecordCount(), 4);
}

// Fills the image with seven purchases of three name lines each and seven header lines, to show
// that neighbouring areas do not overwrite each other. Each name block takes 3 * 18 = 54 bytes.
TEST(ReceiptTransfer, SevenHeaderLinesOn22AndThreeNameLines) {
    Rig rig(firmware(0x22));
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.SetNameLines(3));
    // Three lines hold 3 * 17 = 51 characters, so this name is three too long on purpose. The last
    // one kept is the "o".
    const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqr";  // 54 characters
    // Price and department both run from 1 to 7, which lets the check on the last purchase tell it
    // apart from the others.
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(c.AddPurchase(slot(longName, 1 + i, 1, 1 + i)));
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(c.AddHeaderLine({"LINE " + std::to_string(i + 1), i % 2 == 0}));
    ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    EXPECT_EQ(rig.dev.Stats().failedAttempts, 0u);  // the 54-byte writes fit the 50 ms echo limit
    const sim::Zelvar12Model& m = rig.model;
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows.
    // Unsplit, the letters A to F would become part of the escape.
    EXPECT_EQ(m.memory(0xF106, 18), bytesOf("\x01" "ABCDEFGHIJKLMNOPQ"));
    EXPECT_EQ(m.memory(0xF106 + 18, 18), bytesOf("\x01" "RSTUVWXYZ01234567"));
    EXPECT_EQ(m.memory(0xF106 + 36, 18), bytesOf("\x01" "89ABCDEFGHIJKLMNO"));  // characters 52..54 are cut
    // The seventh name block starts at 0xF106 + 324. Its leading byte shows that the step between
    // purchases is 54 bytes, not 18, when three name lines are set.
    EXPECT_EQ(m.memory(0xF106 + 54 * 6, 1), Bytes{0x01});
    EXPECT_EQ(m.memory(0xF086 + 18 * 7), 0);  // end of the 7 header lines, just below HeaderEndMark
    EXPECT_EQ(m.memory(0xF105), 3);
    EXPECT_EQ(m.memory(0xF304), 1);  // no cash amount
    ASSERT_EQ(m.receipts().size(), 1u);
    EXPECT_EQ(m.receipts()[0].header.size(), 7u);
    EXPECT_EQ(m.receipts()[0].purchases.size(), 7u);
    // The three lines are joined again without their leading bytes. The lower-case letters come
    // back as capitals, and the text stops after 51 characters.
    EXPECT_EQ(m.receipts()[0].purchases[6].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNO");
    EXPECT_EQ(m.receipts()[0].purchases[6].department, 7);
}

TEST(ReceiptTransfer, DiscountAndNonCash) {
    sim::Zelvar12Options o;
    o.discountMode = true;
    Rig rig(o);
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 10.00, 1)));
    ASSERT_TRUE(c.AddPurchase(slot("B", 5.55, 1)));
    // The sign selects the kind and the magnitude is stored apart from it. -10 gives kind 2 and
    // the value 10, while the +15 further down gives kind 1 and the value 15.
    ASSERT_TRUE(c.SetDiscount(-10));
    c.NonCash = true;
    ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    EXPECT_EQ(rig.model.memory(0xF384), 2);   // discount
    // In packed decimal, as used for prices and cash, ten would be stored as 0x10, which is 16.
    EXPECT_EQ(rig.model.memory(0xF37E), 10);  // plain number, not BCD
    EXPECT_EQ(rig.model.memory(0xF390), 1);   // non-cash
    EXPECT_EQ(rig.model.memory(0xF37B), 1);   // no cash amount
    // This names the first receipt only. The surcharge part calls back() again after its own
    // transfer to reach the new one.
    const sim::PrintedReceipt& r = rig.model.receipts().back();
    // 10.00 + 5.55 is 15.55, and 10 percent less is 13.995. The expected total is 13.99, not
    // 14.00.
    EXPECT_EQ(r.totalHundredths, 1399);
    EXPECT_TRUE(r.nonCash);
    EXPECT_EQ(c.Discount(), 0);  // cleared after success
    EXPECT_TRUE(c.NonCash);      // stays
    // A surcharge.
    ASSERT_TRUE(c.AddPurchase(slot("A", 10.00, 1)));
    ASSERT_TRUE(c.SetDiscount(15));
    ASSERT_TRUE(rig.dev.Transfer().TransferAndPrint());
    EXPECT_EQ(rig.model.memory(0xF384), 1);
    EXPECT_EQ(rig.model.memory(0xF37E), 15);
    // 10.00 plus 15 percent is 11.50. The sum also shows that the two purchases of the first
    // receipt are gone, since they would have raised it.
    EXPECT_EQ(rig.model.receipts().back().totalHundredths, 1150);
}

// Sets a discount, a cash amount and the non-cash mark along with the return, so that the zero
// discount kind, the zero payment byte and the absent cash amount come from the return itself and
// not from unset fields.
TEST(ReceiptTransfer, ReturnReceipt) {
    sim::Zelvar12Options o;
    o.discountMode = true;
    o.drawerCashHundredths = 5000;
    Rig rig(o);
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 10.00, 1)));
    ASSERT_TRUE(c.SetDiscount(-10));
    ASSERT_TRUE(c.SetCash(100));
    c.NonCash = true;
    c.SetReturn(true);
    // The image total still takes the discount into account and turns negative for a return: 10.00
    // less 10 percent is 9.00, hence -9.00. The 50.00 in the drawer covers it.
    EXPECT_DOUBLE_EQ(c.Total(), -9.0);
    ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    EXPECT_EQ(rig.model.memory(0xF381), 1);  // return
    EXPECT_EQ(rig.model.memory(0xF37B), 1);  // no cash amount on a return
    EXPECT_EQ(rig.model.memory(0xF384), 0);  // no discount kind on a return
    EXPECT_EQ(rig.model.memory(0xF390), 0);  // never non-cash on a return
    // Searches the whole write log, because reading memory alone could not tell an amount that was
    // never sent from one that was sent as zero.
    bool wroteCash = false;
    for (const auto& w : rig.model.writes()) wroteCash = wroteCash || w.address == 0xF391;
    EXPECT_FALSE(wroteCash);
    EXPECT_TRUE(rig.model.receipts().back().returnReceipt);
    EXPECT_TRUE(c.IsReturn());  // the return mark stays
}

TEST(ReceiptTransfer, AnImageWithNoPurchases) {
    Rig rig(firmware(0x23));
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddHeaderLine({cp("Привет"), true}));
    // A wide line starts with 0x02, so kBye, which starts with 0x01, does not fit here and the
    // table below spells the line out.
    ASSERT_TRUE(c.AddFooterLine({cp("Пока"), true}));
    ASSERT_TRUE(c.SetCash(50));
    ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    // No purchase, cash, discount or control-byte writes: header, footer,
    // the end mark, the command byte and the keys.
    expectWrites(writesFrom(rig, 7),
                 {
                     {kW, 0xF086, kHello}, {kW, 0xF098, {0}},
                     {kW, 0xF0CC, concat({Bytes{0x02, 0x70, 0x6F, 0x6B, 0x61}, Bytes(13, ' ')})}, {kW, 0xF0DE, {0}},
                     {kW, 0xF105, {3}},
                     {kW, 0xF389, {0x13}},
                     {kW, 0xF379, {0}}, {kW, 0xF597, {1}}, {kW, 0xF39F, {0x1F}}, {kW, 0xF37A, {0x16}},
                 });
    ASSERT_EQ(rig.model.receipts().size(), 1u);
    EXPECT_TRUE(rig.model.receipts()[0].purchases.empty());
    EXPECT_EQ(rig.model.receipts()[0].header.size(), 1u);
    // With no purchases there is no record to wait for, so the completion check passes with the
    // count still at zero.
    EXPECT_EQ(rig.model.paymentRecordCount(), 0);
}

TEST(ReceiptTransfer, NoHeaderAndNoFooterWriteNothingForThem) {
    Rig rig(firmware(0x22));
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
    ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    for (const auto& w : rig.model.writes()) {
        // The header area is 7 * 18 + 1 = 127 bytes, from 0xF086 up to 0xF104. The upper bound
        // leaves out 0xF105, since the end mark is not part of the header.
        EXPECT_FALSE(w.space == kW && w.address >= 0xF086 && w.address < 0xF105) << std::hex << w.address;
        // The footer area on this firmware is 3 * 18 + 1 = 55 bytes, from 0xF03C up to 0xF072.
        EXPECT_FALSE(w.space == kW && w.address >= 0xF03C && w.address < 0xF073) << std::hex << w.address;
    }
}

TEST(ReceiptTransfer, AfterSuccessTheImageStartsAgainWithHeaderAndFooterKept) {
    Rig rig;
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    fillSample(c);
    ASSERT_TRUE(rig.dev.Transfer().TransferAndPrint());
    ASSERT_TRUE(c.AddPurchase(slot("NEXT", 2, 1)));
    EXPECT_EQ(c.PurchaseCount(), 1);
    EXPECT_DOUBLE_EQ(c.Total(), 2);
    ASSERT_TRUE(rig.dev.Transfer().TransferAndPrint());
    const sim::PrintedReceipt& r = rig.model.receipts().back();
    EXPECT_EQ(r.header.size(), 2u);
    EXPECT_EQ(r.footer.size(), 1u);
    ASSERT_EQ(r.purchases.size(), 1u);
    EXPECT_EQ(r.purchases[0].name, "NEXT");
}

// ---- CheckRegisterReady ----

TEST(ReceiptCheck, ClocksThatDifferInTheHourGive27) {
    Rig rig;
    rig.open();
    // The register's time comes first and the PC's second. Both minutes are 30, well away from a
    // full hour, so the hours are really compared.
    rig.setTimes({2024, 5, 14, 10, 30, 0}, {2024, 5, 14, 11, 30, 0});
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
    EXPECT_EQ(rig.dev.Transfer().CheckRegisterReady(), kErrClock);
    // TransferAndPrint runs the same readiness check itself and passes its code on, so a caller
    // need not call CheckRegisterReady first.
    EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrClock);
    EXPECT_EQ(c.PurchaseCount(), 1);  // a failed transfer leaves the image
    // The clocks are compared before "СБ" is sent. A clock error therefore leaves the register
    // without a single write.
    EXPECT_TRUE(rig.model.writes().empty());
}

TEST(ReceiptCheck, ClocksThatDifferInTheDateGive27) {
    // The three PC times differ from the register's in the day, the month and the year in turn,
    // with the same hour and minute, so each part of the date is tested alone.
    for (sim::CivilTime pc : {sim::CivilTime{2024, 5, 15, 10, 30, 0}, sim::CivilTime{2024, 6, 14, 10, 30, 0},
                              sim::CivilTime{2025, 5, 14, 10, 30, 0}}) {
        Rig rig;
        rig.open();
        rig.setTimes({2024, 5, 14, 10, 30, 0}, pc);
        EXPECT_EQ(rig.dev.Transfer().CheckRegisterReady(), kErrClock);
    }
    Rig rig;  // the years compare by their last two digits
    rig.open();
    rig.setTimes({2024, 5, 14, 10, 30, 0}, {2124, 5, 14, 10, 31, 0});
    EXPECT_TRUE(rig.dev.Transfer().CheckRegisterReady());
}

TEST(ReceiptCheck, NearAFullHourNoComparisonIsMade) {
    // Minute 0 or 59 on either clock is enough to skip the comparison. In the second case only the
    // register is near the hour, in the third only the PC, and there even the date differs by six
    // days. Naming std::pair in the first element fixes the type for the others.
    for (auto [reg, pc] : {std::pair{sim::CivilTime{2024, 5, 14, 10, 0, 0}, sim::CivilTime{2024, 5, 14, 11, 0, 0}},
                           {sim::CivilTime{2024, 5, 14, 10, 59, 0}, sim::CivilTime{2024, 5, 20, 7, 20, 0}},
                           {sim::CivilTime{2024, 5, 14, 10, 20, 0}, sim::CivilTime{2024, 5, 20, 7, 59, 0}}}) {
        Rig rig(firmware(0x23));
        rig.open();
        rig.setTimes(reg, pc);
        ReceiptImage& c = rig.dev.Receipt();
        ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
        ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
        EXPECT_FALSE(rig.dev.Transfer().ClockSync());
        // 0xF595 is written only when the clock is set on this firmware. 0xF39F would not do for
        // this check, because the key sequences write to it as well.
        for (const auto& w : rig.model.writes()) EXPECT_NE(w.address, 0xF595);  // the clock is not touched
    }
}

TEST(ReceiptCheck, TheSimulatorsClockSkewGives27) {
    Rig rig;
    rig.open();
    rig.model.setClockSkewMinutes(-75);  // the register runs 75 minutes behind the PC: 09:15
    ASSERT_TRUE(rig.dev.Receipt().AddPurchase(slot("A", 1, 1)));
    EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrClock);
    // The refused transfer does not correct the register's clock, so the hour is still 9.
    EXPECT_EQ(rig.model.registerTime().hour, 9);
    // The register now shows 10:40 against 10:30 on the PC. After the transfer its minute must be
    // 30, which shows that the PC's time wins even when the register is ahead.
    rig.model.setClockSkewMinutes(10);  // same hour, other minutes: accepted and set
    EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    EXPECT_EQ(rig.model.registerTime().minute, 30);
}

TEST(ReceiptCheck, TheSameHourIsAcceptedAndThePcMinutesAreWritten) {
    for (std::uint8_t versionByte : {0x23, 0x22}) {
        Rig rig(firmware(versionByte));
        rig.open();
        rig.setTimes({2024, 5, 14, 10, 30, 0}, {2024, 5, 14, 10, 45, 0});
        ReceiptImage& c = rig.dev.Receipt();
        ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
        ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
        EXPECT_TRUE(rig.dev.Transfer().ClockSync());
        // The cast makes the version print as a number; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(rig.model.registerTime().minute, 45) << std::hex << int(versionByte);
        EXPECT_EQ(rig.model.registerTime().hour, 10) << std::hex << int(versionByte);
    }
}

TEST(ReceiptCheck, MoreThan1180PaymentRecordsGive8) {
    for (auto [records, ok] : {std::pair{1179, true}, {1180, false}}) {
        sim::Zelvar12Options o;
        o.paymentRecords = records;
        Rig rig(o);
        rig.open();
        EXPECT_EQ(rig.dev.Transfer().CheckRegisterReady(), ok ? kErrOk : kErrTape) << records;
        // The device reports one more than the number of records set up, so 1179 gives 1180 and
        // passes, and 1180 gives 1181 and is refused. The limit of 1180 applies to the reported
        // count.
        EXPECT_EQ(rig.dev.SavedPaymentCount(), records + 1);
    }
}

TEST(ReceiptCheck, TapeState3Gives8) {
    Rig rig;
    rig.open();
    rig.model.setTapeFull(true);
    EXPECT_EQ(rig.dev.Transfer().CheckRegisterReady(), kErrTape);
    // The tape state is judged only after this key sequence, so a tape error, unlike a clock
    // error, comes after the register has already been operated.
    EXPECT_EQ(rig.model.keySequences().size(), 1u);  // "СБ" came first
}

TEST(ReceiptCheck, NotIdleGives6) {
    Rig rig;
    rig.open();
    rig.model.setIdle(false);
    EXPECT_EQ(rig.dev.Transfer().CheckRegisterReady(), kErrNotIdle);
    // The idle check comes before "СБ", so no keys are sent to a register that is busy.
    EXPECT_TRUE(rig.model.keySequences().empty());
}

TEST(ReceiptCheck, NoPaperGives5) {
    Rig rig;
    rig.open();
    rig.model.setPaper(false);
    EXPECT_EQ(rig.dev.Transfer().CheckRegisterReady(), kErrNoPaper);
}

TEST(ReceiptCheck, AReturnLargerThanTheDrawerGives20) {
    sim::Zelvar12Options o;
    // 9.99 in the drawer is one hundredth less than the return of 10.00, the smallest shortfall
    // there can be.
    o.drawerCashHundredths = 999;
    Rig rig(o);
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 10, 1)));
    c.SetReturn(true);
    EXPECT_EQ(rig.dev.Transfer().CheckRegisterReady(), kErrDrawerCash);
    rig.model.setMemory(0xF641, Bytes{0, 0, 0, 0, 0x10, 0x00});  // exactly 10.00
    EXPECT_TRUE(rig.dev.Transfer().CheckRegisterReady());
}

TEST(ReceiptCheck, ATotalAboveTheCashGives21) {
    Rig rig;
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    // The total exceeds the cash set next by one hundredth, so the comparison has to be exact to
    // that digit.
    ASSERT_TRUE(c.AddPurchase(slot("A", 10.01, 1)));
    ASSERT_TRUE(c.SetCash(10));
    EXPECT_EQ(rig.dev.Transfer().CheckRegisterReady(), kErrCashTooLow);
    ASSERT_TRUE(c.SetCash(10.01));
    EXPECT_TRUE(rig.dev.Transfer().CheckRegisterReady());
    ASSERT_TRUE(c.SetCash(0));  // no cash given: no comparison
    EXPECT_TRUE(rig.dev.Transfer().CheckRegisterReady());
}

TEST(ReceiptCheck, ASilentRegisterGives2) {
    Rig rig;
    rig.open();
    // The fault is set after open(), so the connection itself succeeds and the error comes from
    // the check.
    rig.model.setFault(Fault::Silent);
    EXPECT_EQ(rig.dev.Transfer().CheckRegisterReady(), kErrInterface);
}

// ---- the completion check ----

TEST(ReceiptCompletion, FewerRecordsThanPurchasesGive31) {
    Rig rig;
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    fillSample(c);
    // The sample has two purchases, so losing one record leaves a count of 1. The keys and the
    // printing run normally here; only the missing record reveals the problem.
    rig.model.setLostRecords(1);
    EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOutcomeUnknown);
    EXPECT_EQ(ErrorText(kErrOutcomeUnknown), cp("Возможно, чек был выведен не полностью."));
    EXPECT_EQ(c.PurchaseCount(), 2);  // nothing cleared
    EXPECT_DOUBLE_EQ(c.Cash(), 1000.50);
    EXPECT_EQ(rig.model.paymentRecordCount(), 1);
}

TEST(ReceiptCompletion, NoPaperWhenPrintingGives5) {
    Rig rig(firmware(0x22));
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    fillSample(c);
    // Paper is still present during the readiness check and runs out only at printing. The setting
    // is not taken back before the second transfer, which has to succeed, so it affects one print
    // only.
    rig.model.setPaperOutAtPrint(true);
    EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrNoPaper);
    EXPECT_EQ(rig.model.memory(0xF305), 2);  // PrintStatus on 2.2
    EXPECT_EQ(c.PurchaseCount(), 2);
    // The next transfer writes everything again and succeeds.
    rig.model.clearLogs();
    ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    EXPECT_EQ(rig.model.receipts().size(), 1u);
}

TEST(ReceiptCompletion, KeysThatNeverFinishAreJudgedByTheCompletionCheck) {
    Rig rig;
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("A", 1, 1)));
    rig.model.setKeysStuck(true);  // RunByte never clears, nothing is printed
    const std::uint64_t t0 = rig.sys.clock().now();
    EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOutcomeUnknown);
    // The clock counts milliseconds, so this is at least 720 seconds of simulated time. Reaching
    // it shows that a key timeout does not end the transfer: each sequence waits its full time,
    // and the missing record then decides the result.
    EXPECT_GE(rig.sys.clock().now() - t0, 3u * 240000u);  // "СБ", ".,00", "ВВ": 240 s each
}

TEST(ReceiptCompletion, AFailingWriteEndsTheTransferWith2) {
    Rig rig;
    rig.open();
    ReceiptImage& c = rig.dev.Receipt();
    fillSample(c);
    // The twelve writes let through are four for "СБ", three for the clock, three for purchase 1
    // and the first two of purchase 2.
    rig.model.setFault(Fault::Silent, 25, 0x01, 12);  // the 13th write: the second purchase's name
    EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrInterface);
    // The command byte and the final keys come after the whole image, so a write that fails midway
    // leaves nothing printed, and the purchases stay in place for another attempt.
    EXPECT_TRUE(rig.model.receipts().empty());
    EXPECT_EQ(c.PurchaseCount(), 2);
}
