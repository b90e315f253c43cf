// Programming the goods table: GetRecord and SetRecord, the barcode and
// price records, the extension memory, the unchanged-record rule and the
// checks that come before any write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "KassinTestSupport.h"
#include "kassin/commands/PluRecords.h"

using namespace kassin;
using namespace ktest;
using sim::Zelvar15Fault;
using sim::Zelvar15Space;

namespace {

// SetRecord looks for an open shift twice: two settings bytes, then the tape's shift byte. The
// first look comes before the check of the number, the second before the module and the record are
// read.
const Strings kNoShiftTwice{"R1 0015 x2", "R5 0000 x1", "R1 0015 x2", "R5 0000 x1"};

struct Plu : RegisterFixture {
    // Start values that the reads in these tests do not give, so an output left alone can be
    // recognised.
    struct Record {
        std::string name = "?", barcode = "?";
        double price = -1;
        int department = -1, sign = -1;
    };
    int get(int n, Record& r) { return GetRecord(link, n, r.name, r.barcode, r.price, r.department, r.sign); }
    int set(int n, const std::string& name, const std::string& barcode, double price, int department = 1, int sign = 0) {
        return SetRecord(link, n, name, barcode, price, department, sign);
    }
    // Name records are 16 bytes from address 0: PLU 10 lies at 0090. This holds up to PLU 4096,
    // where the 16-bit address range is used up; higher numbers are in the extension memory.
    std::string nameRecord(int n) {
        return hexText(mem().read(Zelvar15Space::PluNames, static_cast<std::uint16_t>(16 * (n - 1)), 16));
    }
    // Price records are 4 bytes from 7900: PLU 10 lies at 7924.
    std::string priceRecord(int n) {
        return hexText(mem().read(Zelvar15Space::Tape, static_cast<std::uint16_t>(0x7900 + 4 * (n - 1)), 4));
    }
};

TEST_F(Plu, GetRecordDecodesNameBarcodePriceDepartmentAndSign) {
    tape.setPlu(10, u8("Молоко 3,2%"), "460123456789", 54.9, 3, 1);
    Record r;
    EXPECT_EQ(get(10, r), 0);
    EXPECT_EQ(r.name, u8("Молоко 3,2%"));
    // Twelve digits are stored and the thirteenth is computed on reading. With weights 1 and 3 in
    // turn the digits give 24 + 3 x 31 = 117, so the check digit is 3.
    EXPECT_EQ(r.barcode, "4601234567893");
    EXPECT_DOUBLE_EQ(r.price, 54.9);
    EXPECT_EQ(r.department, 3);
    EXPECT_EQ(r.sign, 1);
    EXPECT_EQ(wire(), (Strings{"R7 0090 x16", "R5 7924 x4"}));
}

TEST_F(Plu, GetRecordOfAnEmptyPlu) {
    Record r;
    EXPECT_EQ(get(1, r), 0);
    EXPECT_EQ(r.name, std::string(11, ' ')) << "0xFF bytes read as spaces, not trimmed";
    EXPECT_EQ(r.barcode, "");
    EXPECT_EQ(r.price, 0);
    // Taken field by field, a price word of FF bytes would mean department 8. An empty record is
    // recognised as such and gives price 0, department 1 and sign 1 instead.
    EXPECT_EQ(r.department, 1);
    EXPECT_EQ(r.sign, 1);
}

TEST_F(Plu, GetRecordOfAShortNameAndAShortBarcode) {
    tape.setPlu(2, "Tea", "000000004607", 1);
    Record r;
    EXPECT_EQ(get(2, r), 0);
    EXPECT_EQ(r.name, "Tea        ");
    // The digits 4, 6, 0, 7 in places 9 to 12 weigh 4 + 18 + 0 + 21 = 43, hence the 7.
    EXPECT_EQ(r.barcode, "46077") << "000000004607 + check digit 7, leading zeros removed";
}

TEST_F(Plu, GetRecordReadsABarcodeNumberOfMoreThanTwelveDigitsAsNone) {
    // Corrupt or unprogrammed memory: a 40-bit number of 10^12 or more would
    // give 13 digits and a check digit, which SetRecord refuses (36).
    const struct {
        const char* stored;   // bytes 11-15 of the name record
        const char* barcode;
    } cases[] = {
        {"E8 D4 A5 0F FF", "9999999999994"},   // 999999999999, the largest
        {"80 00 00 00 00", "5497558138883"},
        {"00 00 00 00 01", "17"},
        {"E8 D4 A5 10 00", ""},                // 10^12
        {"FF FF FF FF FE", ""},
        {"FF FF FF FF FF", ""},                // no barcode
    };
    for (const auto& c : cases) {
        tape.setPlu(3, "Soap", "", 12.5, 2, 0);
        // PLU 3 begins at 2 x 16, and its barcode number fills the last five of the 16 bytes, high
        // byte first.
        mem().write(Zelvar15Space::PluNames, 2 * 16 + 11, hexBytes(c.stored));
        Record r;
        ASSERT_EQ(get(3, r), 0) << c.stored;
        EXPECT_EQ(r.barcode, c.barcode) << c.stored;
        // What was read out goes back in.
        EXPECT_EQ(set(3, r.name, r.barcode, r.price, r.department, r.sign), 0) << c.stored;
        // Reading again shows that the round trip is stable: a number too large to be a barcode
        // stays an empty one after the record has been written back.
        Record again;
        ASSERT_EQ(get(3, again), 0);
        EXPECT_EQ(again.barcode, c.barcode) << c.stored;
        EXPECT_EQ(again.name, r.name);
        EXPECT_DOUBLE_EQ(again.price, 12.5);
    }
}

TEST_F(Plu, GetRecordAbove4096ReadsTheExtensionMemory) {
    tape.setPlu(4097, "Ext", "590123412345", 7.5, 8, 0);
    Record r;
    EXPECT_EQ(get(4097, r), 0);
    // Above 4096 the module byte at 07FB is read before the records. Names start at 1BC0 and
    // prices at 02B0, both counted from PLU 4097.
    EXPECT_EQ(wire(), (Strings{"R1 07FB x1", "R3 1BC0 x16", "R3 02B0 x4"}));
    EXPECT_EQ(r.barcode, "5901234123457");
    EXPECT_DOUBLE_EQ(r.price, 7.5);
    EXPECT_EQ(r.department, 8);
    forget();
    EXPECT_EQ(get(5700, r), 0);
    // PLU 5700 is 1603 records further on: 1BC0 + 16 x 1603 = 7FF0, and 02B0 + 4 x 1603 = 1BBC.
    // The last price record thus ends right before the first name record.
    EXPECT_EQ(wire(), (Strings{"R1 07FB x1", "R3 7FF0 x16", "R3 1BBC x4"}));
}

TEST_F(Plu, GetRecordChecksTheNumberAndTheModule) {
    Record r;
    // A number outside 1 to 5700 is refused without a request. The module can only be judged by
    // asking the register, so that refusal costs one read, and the record's outputs stay as they
    // were.
    for (int n : {0, -1, 5701}) EXPECT_EQ(get(n, r), kWrongPluNumber) << n;
    EXPECT_TRUE(wire().empty());
    mem().set(Zelvar15Space::Settings, 0x07FB, 0xF0);
    EXPECT_EQ(get(4097, r), 35);
    EXPECT_EQ(wire(), Strings{"R1 07FB x1"});
    EXPECT_EQ(r.name, "?");
}

TEST_F(Plu, SetRecordWritesTheNameBlockAndThePriceBlock) {
    EXPECT_EQ(set(10, u8("Хлеб"), "4601234567893", 12.34, 3, 1), 0);
    // Eleven characters filled up with spaces, then the barcode number without its check digit in
    // five bytes.
    const std::string name = "95 AB A5 A1 20 20 20 20 20 20 20 6B 21 7E C5 15";   // 460123456789 = 0x6B21D1D615
    // The price word holds the department less one from bit 28, the sign in bit 27 and the price
    // in hundredths below: department 3, sign 1 and 12.34 give 28 00 04 D2.
    const std::uint32_t w = (2u << 28) | (1u << 27) | 1234;
    char price[16];
    std::snprintf(price, sizeof price, "%02X %02X %02X %02X", w >> 24, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
    // Each record is read first and then written as one block closed by its inverted sum. The name
    // record is finished before the price record is looked at.
    EXPECT_EQ(wire(), seq({kNoShiftTwice, {"R7 0090 x16", "W8 0090 x16",
                                           "B " + name + " " + hexText(Bytes{static_cast<std::uint8_t>(~sum8(hexBytes(name), 16))}),
                                           "R5 7924 x4", "W6 7924 x4",
                                           "B " + std::string(price) + " " +
                                               hexText(Bytes{static_cast<std::uint8_t>(~sum8(hexBytes(price), 4))})}}));
    EXPECT_EQ(nameRecord(10), name);
    EXPECT_EQ(priceRecord(10), price);
    Record r;
    get(10, r);
    EXPECT_EQ(r.barcode, "4601234567893");
    EXPECT_EQ(r.name, u8("Хлеб       "));
}

TEST_F(Plu, SetRecordOfAnUnchangedRecordWritesNothing) {
    ASSERT_EQ(set(3, "Salt", "", 9.99, 2), 0);
    forget();
    EXPECT_EQ(set(3, "Salt", "", 9.99, 2), 0);
    // The reads still happen, as they are what the new record is compared with. Name and price are
    // compared separately, so a new price alone rewrites four bytes.
    EXPECT_EQ(wire(), seq({kNoShiftTwice, {"R7 0020 x16", "R5 7908 x4"}}));
    forget();
    EXPECT_EQ(set(3, "Salt", "", 10.5, 2), 0) << "only the price changed";
    // 10.5 in department 2: (1 << 28) + 1050 = 10 00 04 1A.
    EXPECT_EQ(wire(), seq({kNoShiftTwice, {"R7 0020 x16", "R5 7908 x4", "W6 7908 x4", "B 10 00 04 1A D1"}}));
}

TEST_F(Plu, SetRecordBarcodes) {
    const struct {
        const char* barcode;
        int code;
        const char* bytes;   // bytes 11 ... 15 of the name record
    } cases[] = {
        {"4601234567893", 0, "6B 21 7E C5 15"},
        {"4601234567890", 36, "FF FF FF FF FF"},
        {"ABC", 0, "FF FF FF FF FF"},
        {"", 0, "FF FF FF FF FF"},
        {"4607x", 36, "FF FF FF FF FF"},         // 0000000004607: 7 is not the check digit of 000000000460
        {"46077x", 0, "00 00 00 11 FF"},         // 000000004607 with its check digit 7
        {"0000000000000", 0, "FF FF FF FF FF"},  // the number 0 stores as "no barcode"
        {"46012345678931234", 0, "6B 21 7E C5 15"},  // cut to 16, then to 13
        {"4601234567893 ", 0, "6B 21 7E C5 15"},
    };
    for (const auto& c : cases) {
        // Starts from an empty table, so a refused barcode leaves FF bytes and an earlier case
        // cannot lend its result.
        mem().reset();
        forget();
        EXPECT_EQ(set(1, "x", c.barcode, 1), c.code) << c.barcode;
        // Eleven bytes at three characters each put the barcode at position 33 of the hex text.
        EXPECT_EQ(nameRecord(1).substr(33), c.bytes) << c.barcode;
    }
}

TEST_F(Plu, SetRecordNames) {
    const struct {
        const char* utf8;
        const char* bytes;   // bytes 0 ... 10
    } cases[] = {
        {"", "FF FF FF FF FF FF FF FF FF FF FF"},
        {"     ", "FF FF FF FF FF FF FF FF FF FF FF"},
        {"Сыр", "91 EB E0 20 20 20 20 20 20 20 20"},
        {"Сыр российский", "91 EB E0 20 E0 AE E1 E1 A8 A9 E1"},
        {"Ёж", "85 A6 20 20 20 20 20 20 20 20 20"},   // no Ё: Е
        {"            abcd", "20 20 20 20 20 20 20 20 20 20 20"},   // not all spaces within 16: kept as spaces
    };
    for (const auto& c : cases) {
        mem().reset();
        EXPECT_EQ(set(1, u8(c.utf8), "", 1), 0) << c.utf8;
        // Eleven bytes make 32 characters: 22 digits and 10 spaces between them.
        EXPECT_EQ(nameRecord(1).substr(0, 32), c.bytes) << c.utf8;
    }
}

TEST_F(Plu, SetRecordPriceRecords) {
    const struct {
        double price;
        int department, sign;
        // The price field reaches 1FFFFFF, which is 33554431 hundredths. A price such as 12.34 has
        // no exact binary form and must still come out as 1234.
        std::uint32_t word;   // 0: FF FF FF FF
    } cases[] = {
        {0, 1, 0, 0},
        {12.34, 1, 0, 1234},
        {12.34, 8, 1, (7u << 28) | (1u << 27) | 1234},
        {335544.31, 4, 0, (3u << 28) | 0x1FFFFFF},
        {335544.32, 4, 0, 0},   // above the field's limit: empty
        {0.005 * 2, 1, 0, 1},
    };
    for (const auto& c : cases) {
        mem().reset();
        EXPECT_EQ(set(7, "x", "", c.price, c.department, c.sign), 0) << c.price;
        char expected[16];
        const std::uint32_t w = c.word ? c.word : 0xFFFFFFFFu;
        std::snprintf(expected, sizeof expected, "%02X %02X %02X %02X", w >> 24, (w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
        EXPECT_EQ(priceRecord(7), expected) << c.price;
    }
    // An empty price record reads back as price 0, department 1, sign 1.
    mem().reset();
    // With a price of 0 the department and the sign are lost as well: 5 and 0 go in, 1 and 1 come
    // back.
    ASSERT_EQ(set(7, "x", "", 0, 5, 0), 0);
    Record r;
    get(7, r);
    EXPECT_EQ(r.price, 0);
    EXPECT_EQ(r.department, 1);
    EXPECT_EQ(r.sign, 1);
}

// Prices that are no numbers are refused (23) before anything is written;
// finite ones too large for the field store an empty price record, as any
// price above 335544.31 does.
TEST_F(Plu, SetRecordPricesThatAreNotNumbersOrTooLarge) {
    tape.setPlu(6, "Old", "", 3.0, 2);
    const std::string oldName = nameRecord(6), oldPrice = priceRecord(6);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double price;
        int code;
        // Null marks the refused prices, where the old record must survive. The last case is
        // department 2 with the price field full: 1 in bit 28 and 1FFFFFF give 11 FF FF FF.
        const char* record;   // the price record afterwards
    } cases[] = {
        {inf, kWrongPrice, nullptr},   // once stored as an empty price with code 0
        {-inf, kWrongPrice, nullptr},
        {std::numeric_limits<double>::quiet_NaN(), kWrongPrice, nullptr},
        {-0.01, kWrongPrice, nullptr},
        {1e20, 0, "FF FF FF FF"},
        {std::strtod("99999999999999999999", nullptr), 0, "FF FF FF FF"},
        {1e300, 0, "FF FF FF FF"},
        {335544.32, 0, "FF FF FF FF"},
        {335544.31, 0, "11 FF FF FF"},
    };
    for (const auto& c : cases) {
        // Puts the old record back, since the accepted cases overwrite it. The name written
        // differs from it, so a write ahead of the price check would be seen.
        tape.setPlu(6, "Old", "", 3.0, 2);
        forget();
        EXPECT_EQ(set(6, "New", "", c.price, 2), c.code) << c.price;
        if (c.record) {
            EXPECT_EQ(priceRecord(6), c.record) << c.price;
        } else {
            EXPECT_EQ(nameRecord(6), oldName) << c.price << ": nothing written";
            EXPECT_EQ(priceRecord(6), oldPrice) << c.price;
            // The name record has been read but not written: the price is checked before the first
            // write, so a refusal cannot leave a new name beside an old price.
            EXPECT_EQ(wire(), seq({kNoShiftTwice, {"R7 0050 x16"}})) << c.price;
        }
    }
}

TEST_F(Plu, SetRecordAbove4096WritesTheExtensionMemoryByteByByte) {
    EXPECT_EQ(set(4098, "Ext", "", 2.5, 1), 0);
    const Strings w = wire();
    const Strings head = seq({kNoShiftTwice, {"R1 07FB x1", "R3 1BD0 x16"}});
    // 16 single-byte writes for the name record, one read of the price record and 4 writes for the
    // price. No blocks are sent here, unlike in the lower range.
    ASSERT_EQ(w.size(), head.size() + 16 + 1 + 4);
    EXPECT_EQ(Strings(w.begin(), w.begin() + static_cast<long>(head.size())), head);
    EXPECT_EQ(w[head.size()], "W4 1BD0 =45");
    EXPECT_EQ(w[head.size() + 15], "W4 1BDF =FF");
    EXPECT_EQ(w[head.size() + 16], "R3 02B4 x4");
    // 2.50 is 250 hundredths, FA in the last byte; department 1 and sign 0 add no bits.
    EXPECT_EQ(w.back(), "W4 02B7 =FA");
    EXPECT_EQ(hexText(mem().read(Zelvar15Space::Extension, 0x02B4, 4)), "00 00 00 FA");
}

TEST_F(Plu, SetRecordChecksBeforeWritingAnything) {
    tape.setPlu(5, "Old", "", 3.0, 2);
    const std::string oldName = nameRecord(5), oldPrice = priceRecord(5);
    // The wire of each case shows how far the call got. The order is shift, number, shift again,
    // module, reading the name record, barcode, price, department, and the first failure decides
    // the code.
    const struct {
        const char* what;
        std::function<void(Plu&)> setup;
        int plu;
        const char* barcode;
        double price;
        int department;
        int code;
        Strings wire;
    } cases[] = {
        {"shift open, before the number", [](Plu& p) { p.tape.openShift(sim::ShortDateTime{1, 1, 24, 8, 0, 0}); }, 0,
         "", 1, 1, 37, {"R1 0015 x2", "R5 0000 x1"}},
        {"number", nullptr, 5701, "", 1, 1, 34, {"R1 0015 x2", "R5 0000 x1"}},
        {"module", [](Plu& p) { p.mem().set(Zelvar15Space::Settings, 0x07FB, 0x80); }, 4097, "", 1, 1, 35,
         seq({kNoShiftTwice, {"R1 07FB x1"}})},
        {"barcode", nullptr, 5, "4601234567890", 1, 1, 36, seq({kNoShiftTwice, {"R7 0040 x16"}})},
        {"barcode before price", nullptr, 5, "4601234567890", 1.234, 9, 36, seq({kNoShiftTwice, {"R7 0040 x16"}})},
        {"price decimals", nullptr, 5, "", 1.234, 1, 23, seq({kNoShiftTwice, {"R7 0040 x16"}})},
        {"negative price", nullptr, 5, "", -2, 1, 23, seq({kNoShiftTwice, {"R7 0040 x16"}})},
        {"department 0", nullptr, 5, "", 1, 0, 32, seq({kNoShiftTwice, {"R7 0040 x16"}})},
        {"department 9", nullptr, 5, "", 1, 9, 32, seq({kNoShiftTwice, {"R7 0040 x16"}})},
    };
    for (const auto& c : cases) {
        // Undoes what a setup did, as an open shift or an absent module would hide the checks of
        // later cases.
        tape.closeShift();
        mem().set(Zelvar15Space::Settings, 0x07FB, 0x00);
        if (c.setup) c.setup(*this);
        forget();
        EXPECT_EQ(set(c.plu, "New name", c.barcode, c.price, c.department), c.code) << c.what;
        EXPECT_EQ(wire(), c.wire) << c.what;
        EXPECT_EQ(nameRecord(5), oldName) << c.what << ": the refused record is left as it was";
        EXPECT_EQ(priceRecord(5), oldPrice) << c.what;
    }
}

TEST_F(Plu, SetRecordReportsAFailedWrite) {
    model.faults().inject(Zelvar15Fault::NoWriteAck);
    // The write of the name record comes first and already fails, so one box is shown and the
    // price is not tried.
    EXPECT_EQ(set(1, "x", "", 1), -1);
    EXPECT_EQ(alerts.shown, std::vector<LinkAlert>{LinkAlert::WriteError});
}

}  // namespace
