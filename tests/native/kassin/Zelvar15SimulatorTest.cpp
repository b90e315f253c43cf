// The simulated register itself: what it understands on the wire, its
// speed, its faults, its booking of a receipt, the tape script, and the
// pty program's options and stdin commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "KassinTestSupport.h"
#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/TapeRecords.h"
#include "sim/core/LineFaults.h"
#include "sim/zelvar15/Zelvar15SimConsole.h"

using namespace kassin;
using namespace ktest;
using sim::Zelvar15Fault;
using sim::Zelvar15Space;

namespace {

using Simulator = RegisterFixture;

// Builds the eight-byte header: three address bytes, command, memory address high byte first,
// count, and the inverted low byte of the sum of those seven. header(0x01, 0x0014, 1) for device 0
// sums to 0x16, so its check byte is 0xE9. The register acknowledges a header by sending that byte
// back, which is why the tests compare answers with h[7].
Bytes header(std::uint8_t command, std::uint16_t address, std::uint8_t count, int device = 0) {
    const auto a = sim::Zelvar15Model::addressOf(device);
    Bytes h{a[0], a[1], a[2], command, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), count};
    h.push_back(static_cast<std::uint8_t>(~sum8(h, 7)));
    return h;
}

// The register's answer to raw bytes written by the computer.
struct RawWire : ::testing::Test {
    // Declaration order matters here: line is attached through sys and refers to model, and port
    // is created by sys, so both must come after what they use. Destruction runs the other way
    // round, with the port going first.
    sim::VirtualSystem sys;
    sim::Zelvar15Model model;
    sim::SimulatedLine& line = sys.ports().attach(1, model);
    std::unique_ptr<platform::SerialPort> port = sys.createSerialPort();

    void SetUp() override { open(57600); }
    // A failed ASSERT_TRUE only leaves this helper. Called from SetUp it keeps the test body from
    // running, but a test that calls open itself goes on with its next line.
    void open(std::uint32_t baud) {
        platform::LineSettings s;
        s.baud = baud;
        s.timeouts.readInterval = 30;
        s.timeouts.readTotalConstant = 100;
        ASSERT_TRUE(port->open(1, s));
    }
    // Purges first, so that late bytes of an earlier exchange cannot be taken for this answer.
    // With the default of 64 the read asks for more than these answers hold and ends on its
    // time-out; an empty result therefore means that the register stayed silent.
    Bytes exchange(const Bytes& out, std::size_t expect = 64) {
        port->purge(true, true);
        port->writeBytes(out);
        return port->readBytes(expect);
    }
};

TEST_F(RawWire, AnswersItsOwnHeadersOnly) {
    model.memory().write(Zelvar15Space::Settings, 0x0014, {0x70});
    // E9 is the header's echo, 70 the byte stored above, and 8F the inverted sum of the data,
    // ~0x70.
    EXPECT_EQ(hexText(exchange(header(0x01, 0x0014, 1))), "E9 70 8F");
    model.setDeviceNumber(42);
    EXPECT_TRUE(exchange(header(0x01, 0x0014, 1)).empty()) << "another device's header";
    // Command 0x00 carries no data, so the whole answer is the echoed check byte. The same header
    // serves as a plain sign of life in the tests below.
    EXPECT_EQ(hexText(exchange(header(0x00, 0, 0, 42))), hexText(Bytes{header(0x00, 0, 0, 42)[7]}));
}

TEST_F(RawWire, FindsAHeaderBehindGarbageAndDropsStalePartialFrames) {
    // The last stray byte equals the header's first one. The header for device 0 is seven zeros
    // and FF, so the eight bytes from the stray 00 on are all zeros and fail the check; the match
    // comes one byte later.
    Bytes noisy{0x13, 0x37, 0x00};
    const Bytes h = header(0x00, 0, 0);
    noisy.insert(noisy.end(), h.begin(), h.end());
    EXPECT_EQ(exchange(noisy), Bytes{h[7]});
    port->writeBytes(Bytes{h.begin(), h.begin() + 5});   // a header cut short ...
    sys.clock().advanceBy(200);
    EXPECT_EQ(exchange(h), Bytes{h[7]}) << "... is forgotten after a pause";
    // An execute prefix whose block never comes.
    EXPECT_EQ(exchange(header(0xFF, 0, 0)), Bytes{header(0xFF, 0, 0)[7]});
    // After an acknowledged 0xFF prefix the register expects an execute block, not a header. The
    // pause has to outlast that wait before h can be understood as a header again.
    sys.clock().advanceBy(200);
    EXPECT_EQ(exchange(h), Bytes{h[7]}) << "a header again, not the missing execute block";
}

TEST_F(RawWire, UnderstandsOnlyItsOwnSpeedAndTakes38400ForACustomOne) {
    const Bytes h = header(0x00, 0, 0);
    const struct {
        // The speed for an index is 57600 divided by the index plus one: 0 is 57600, 1 is 28800, 2
        // is 19200, 3 is 14400, 4 is 11520 and 5 is 9600. For the three that termios lacks, 38400
        // is accepted as well; for 57600 and 19200 it is refused.
        int registerIndex;
        std::uint32_t computerBaud;
        bool answers;
    } cases[] = {
        {0, 57600, true}, {0, 19200, false}, {2, 19200, true}, {5, 9600, true},
        {4, 11520, true}, {4, 38400, true},   // what a pty shows for 11520
        {1, 38400, true}, {3, 38400, true},   // 28800 and 14400 are no termios speeds either
        {0, 38400, false}, {2, 38400, false},
    };
    for (const auto& c : cases) {
        model.setSpeedIndex(c.registerIndex);
        open(c.computerBaud);
        EXPECT_EQ(!exchange(h).empty(), c.answers) << c.registerIndex << " at " << c.computerBaud;
    }
}

TEST_F(RawWire, ReadsWritesAndClockHeaders) {
    // A single-byte write needs no data block: the value travels in the header's count field, here
    // 0xAB, and comes back after the echo.
    EXPECT_EQ(hexText(exchange(header(0x02, 0x0100, 0xAB))), hexText(Bytes{header(0x02, 0x0100, 0xAB)[7], 0xAB}));
    EXPECT_EQ(model.memory().get(Zelvar15Space::Settings, 0x0100), 0xAB);
    // A block write takes two exchanges. The header announces three bytes and is acknowledged;
    // only then do the data follow, closed by their own inverted sum, ~(1 + 2 + 3) = 0xF9.
    Bytes block = header(0x06, 0x0010, 3);
    EXPECT_EQ(exchange(block), Bytes{block[7]});
    EXPECT_EQ(exchange(Bytes{1, 2, 3, static_cast<std::uint8_t>(~6)}), Bytes{3});
    EXPECT_EQ(model.memory().read(Zelvar15Space::Tape, 0x0010, 3), (Bytes{1, 2, 3}));
    // The clock goes over the wire in BCD, so 41 minutes arrive as 0x41 and not 0x29. The time
    // bytes sum to 0x4F, which makes the check byte 0xB0.
    model.setNow(sim::ShortDateTime{7, 11, 24, 9, 41, 5});
    const Bytes time = exchange(header(0x0B, 0, 3));
    EXPECT_EQ(hexText(time), hexText(Bytes{header(0x0B, 0, 3)[7], 0x09, 0x41, 0x05, static_cast<std::uint8_t>(~(0x09 + 0x41 + 0x05))}));
    const Bytes date = exchange(header(0x0C, 0, 3));
    // Skips the echo at index 0 and stops before the check byte at index 4, leaving day, month and
    // year.
    EXPECT_EQ(hexText(Bytes(date.begin() + 1, date.begin() + 4)), "07 11 24");
}

// Reads of 1 ... 256 bytes (count 0) from each memory space: the bytes at
// the address, the check byte, the time of the bytes on the wire plus the
// reply delay, and the traffic counted.
TEST_F(RawWire, BlockReadsOfAnyLengthFromEverySpaceTakeTheirWireTime) {
    const struct {
        std::uint8_t command;
        Zelvar15Space space;
    } spaces[] = {{0x01, Zelvar15Space::Settings}, {0x03, Zelvar15Space::Extension},
                  {0x05, Zelvar15Space::Tape}, {0x07, Zelvar15Space::PluNames}};
    const unsigned counts[] = {1, 6, 42, 252, 255, 256};
    // The test's own tallies, compared with the model's counters after the loops. Two speeds, two
    // delays, four spaces and six lengths make 96 reads: 768 bytes in, 12992 data bytes, and 13184
    // bytes out with an echo and a check byte for each read.
    std::size_t reads = 0, dataBytes = 0, bytesIn = 0, bytesOut = 0;
    for (const std::uint32_t baud : {57600u, 9600u}) {
        for (const std::uint32_t delayMs : {0u, 3u}) {
            SCOPED_TRACE(std::to_string(baud) + " baud, reply delay " + std::to_string(delayMs) + " ms");
            model.setSpeedIndex(baud == 57600 ? 0 : 5);
            model.setReplyDelayMs(delayMs);
            port->close();
            // RawWire::open sets no time per byte, and its constant 100 ms would cut off a long
            // answer at 9600 baud, where a byte takes about 1 ms. With the multiplier a read of
            // 258 bytes may last 258 * 3 + 100 = 874 ms.
            platform::LineSettings line;
            line.baud = baud;
            line.timeouts.readInterval = 30;
            line.timeouts.readTotalMultiplier = 3;   // the link's: time enough for 257 bytes at 9600
            line.timeouts.readTotalConstant = 100;
            ASSERT_TRUE(port->open(1, line));
            const double byteUs = port->lineSettings().byteTimeUs();
            for (const auto& s : spaces) {
                for (const unsigned count : counts) {
                    SCOPED_TRACE("space " + std::to_string(s.command) + ", " + std::to_string(count) + " bytes");
                    const auto address = static_cast<std::uint16_t>(0xFFF0 - 7 * count);   // wraps past 0xFFFF for 256
                    Bytes data(count);
                    // Steps of 7 give up to 256 bytes that all differ, so a shifted or repeated
                    // byte shows. The command in the start value separates the spaces: for six
                    // bytes they begin with 7, 9, 11 and 13, and a read from the wrong space would
                    // not match.
                    for (unsigned i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + s.command + count);
                    model.memory().write(s.space, address, data);
                    const Bytes h = header(s.command, address, static_cast<std::uint8_t>(count & 0xFF));
                    port->purge(true, true);
                    // The clock is read after the purge and just before the write, so the measured
                    // time holds only the header, the reply delay and the answer.
                    const std::uint64_t start = sys.clock().nowUs();
                    port->writeBytes(h);
                    // Asks for exactly the bytes that are due. The read then returns with the last
                    // of them; a larger number would add a time-out and break the upper limit
                    // below.
                    const Bytes answer = port->readBytes(count + 2);
                    const double elapsed = static_cast<double>(sys.clock().nowUs() - start);
                    ASSERT_EQ(answer.size(), count + 2u);
                    EXPECT_EQ(answer[0], h[7]) << "the header's echo";
                    EXPECT_EQ(Bytes(answer.begin() + 1, answer.end() - 1), data);
                    EXPECT_EQ(answer.back(), static_cast<std::uint8_t>(~sum8(data, count)));
                    // Eight header bytes, the echo, the data and the check byte follow one another
                    // without overlap, and the reply delay counts once. Six data bytes make 16
                    // byte times.
                    const double wire = (8 + 1 + count + 1) * byteUs + delayMs * 1000.0;
                    // The 1 us of slack covers a clock that counts whole microseconds set against
                    // a fractional byte time.
                    EXPECT_GE(elapsed, wire - 1.0);
                    EXPECT_LE(elapsed, wire + byteUs) << "no time beyond the wire and the reply delay";
                    ++reads;
                    dataBytes += count;
                    bytesIn += 8;
                    bytesOut += count + 2;
                }
            }
        }
    }
    const sim::Zelvar15Traffic& t = model.traffic();
    EXPECT_EQ(t.memoryReads, reads);
    EXPECT_EQ(t.exchanges, reads);
    EXPECT_EQ(t.readDataBytes, dataBytes);
    EXPECT_EQ(t.bytesIn, bytesIn);
    EXPECT_EQ(t.bytesOut, bytesOut);
    // The counters must be compared before this call, since clearing the log sets the traffic back
    // to zero too.
    model.clearLog();
    EXPECT_EQ(model.traffic().bytesOut, 0u);
}

TEST_F(RawWire, PriceTextWithABadSumIsRefusedWithCode3) {
    const Bytes prefix = header(0xFF, 0, 0);
    EXPECT_EQ(exchange(prefix), Bytes{prefix[7]});
    // An execute block ends with the plain sum of its seven bytes, not the inverted one used by
    // headers: 0x02 + 0x01 = 0x03. The register acknowledges by returning that sum, so this 03
    // means the block was accepted.
    const Bytes block{0x02, 0, 0, 0, 0x01, 0x00, 0x00, 0x03};
    EXPECT_EQ(exchange(block), Bytes{0x03});
    Bytes text(16, ' ');
    text.push_back(0x01);   // the plain sum of 16 spaces is 0x00
    // The same byte value as above with another meaning: after the text the register sends its
    // result code, and 03 here is the refusal of the wrong sum.
    EXPECT_EQ(exchange(text), Bytes{0x03});
}

TEST_F(RawWire, LineFaultsAroundAnExecuteThatRan) {
    // Cash in of 1.00 on a closed receipt: acknowledged with the block's sum, result 00.
    const Bytes prefix = header(0xFF, 0, 0);
    const Bytes block{0x09, 0, 0, 0, 0, 0x10, 0x00, 0x19};
    // Each answer is the acknowledgement followed by the result. A spoilt acknowledgement is the
    // inverted one, ~0x19 = 0xE6; the flipped result is 00 with bit 0x08 changed; a lost
    // acknowledgement leaves nothing to read, not even the result.
    const struct {
        const char* name;
        std::function<void(sim::Zelvar15Faults&)> fault;
        const char* answer;
    } cases[] = {
        {"clean", nullptr, "19 00"},
        {"lost acknowledgement", [](sim::Zelvar15Faults& f) { f.inject(Zelvar15Fault::LostExecuteAck, 1); }, ""},
        {"spoilt acknowledgement", [](sim::Zelvar15Faults& f) { f.inject(Zelvar15Fault::SpoiltExecuteAck, 1); },
         "E6 00"},
        {"flipped result", [](sim::Zelvar15Faults& f) { f.flipResult(0x08); }, "19 08"},
    };
    std::uint32_t counted = 0;
    for (const auto& c : cases) {
        // The clean case holds an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (c.fault) c.fault(model.faults());
        ASSERT_EQ(exchange(prefix), Bytes{prefix[7]}) << c.name;
        EXPECT_EQ(hexText(exchange(block)), c.answer) << c.name;
        // Memory is not reset between the cases, so the expected counter climbs by 100 with each:
        // 100, 200, 300, 400. A case whose command had not run, or had run twice, would miss its
        // number.
        counted += 100;
        EXPECT_EQ(model.memory().number(Zelvar15Space::Settings, 0x0143, 4), counted) << c.name << ": it ran";
        // The model records the reply it formed before the fault altered the line, so the entry
        // stays 00 even where the computer read 08 or nothing.
        EXPECT_EQ(model.executes().back().reply, Bytes{0x00}) << c.name << ": the register's own answer";
    }
}

TEST_F(RawWire, APriceWhoseTextLostAByteIsDroppedAfterTheFrameTimeOut) {
    const Bytes prefix = header(0xFF, 0, 0);
    const Bytes block{0x02, 0, 0, 0, 0x01, 0x00, 0x00, 0x03};
    // The register waits for 17 bytes, 16 of text and their plain sum. With one lost it has only
    // 16, and the price command, although its block was acknowledged, does not run until the text
    // is complete.
    Bytes text(16, ' ');
    text.push_back(0x00);
    model.faults().inject(Zelvar15Fault::LostTextByte, 1);
    ASSERT_EQ(exchange(prefix), Bytes{prefix[7]});
    ASSERT_EQ(exchange(block), Bytes{0x03});
    EXPECT_TRUE(exchange(text).empty()) << "the register waits for the lost byte";
    sys.clock().advanceBy(sim::Zelvar15Model::kFrameTimeoutMs);
    EXPECT_EQ(exchange(prefix), Bytes{prefix[7]}) << "then takes a header again";
    // The dropped command leaves no entry at all, unlike a refused one, which is listed with its
    // result code.
    EXPECT_TRUE(model.executes().empty());
}

TEST_F(Simulator, FaultsCountDownAndClear) {
    // Two attempts of CheckLink meet silence and use up the fault, so the third gets through and
    // three headers stand in the wire log.
    model.faults().inject(Zelvar15Fault::Silent, 2);
    EXPECT_EQ(link.CheckLink(), 0) << "the third attempt is answered";
    EXPECT_EQ(wire().size(), 3u);
    // Without a count the fault outlasts the attempts CheckLink makes, and the call fails until
    // clear() removes it.
    model.faults().inject(Zelvar15Fault::WrongEcho);
    EXPECT_EQ(link.CheckLink(), -1);
    model.faults().clear();
    EXPECT_EQ(link.CheckLink(), 0);
    sim::Zelvar15Fault f;
    EXPECT_TRUE(sim::parseFault("wrong-exec-ack", f));
    EXPECT_EQ(f, Zelvar15Fault::WrongExecuteAck);
    // Names and kinds must convert both ways, because the command line and the console know a
    // fault only by its name.
    for (Zelvar15Fault kind : {Zelvar15Fault::LostExecuteAck, Zelvar15Fault::SpoiltExecuteAck, Zelvar15Fault::LostTextByte}) {
        EXPECT_TRUE(sim::parseFault(sim::faultName(kind), f)) << sim::faultName(kind);
        EXPECT_EQ(f, kind);
    }
    EXPECT_FALSE(sim::parseFault("noisy", f));
}

TEST_F(Simulator, BooksAReceiptAndMovesItOntoTheTapeWhenClosed) {
    tape.setPlu(10, u8("Молоко"), "", 54.9, 3);
    clockAt(1, 7, 24, 10, 9);
    SalesCommands& s = reg.sales;
    ASSERT_EQ(s.SendModePassword(1), 0);
    // Price and quantity only prepare a sale; SetDepartment books it. This one becomes 12.34 * 2 =
    // 24.68 in department 2, and the item from SetPricePLU follows as a second record.
    ASSERT_EQ(s.SetPrice(12.34, u8("Хлеб")), 0);
    ASSERT_EQ(s.SetQuantity(2), 0);
    ASSERT_EQ(s.SetDepartment(2), 0);
    ASSERT_EQ(s.SetPricePLU(10), 0);
    ASSERT_EQ(s.SetDepartment(1), 0);
    EXPECT_EQ(model.executor().receiptRecords(), 2);
    EXPECT_TRUE(mem().shiftOpen()) << "the first registration opened the shift";
    ASSERT_EQ(s.SubResult(), 0);
    ASSERT_EQ(s.CloseCheckDelivery(100), 0);
    // Two records of six bytes each have moved to the tape area, which starts at 0x0080.
    EXPECT_EQ(mem().tapeWritePosition(), 0x0080 + 12);
    EXPECT_EQ(settings(0x0200, 6), std::vector<std::uint8_t>(6, 0)) << "the receipt area is empty again";

    TapeSale sale;
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    EXPECT_EQ(sale.DateTimeString, "01.07.24 10:09");
    EXPECT_DOUBLE_EQ(sale.Sum, 24.68);
    EXPECT_EQ(sale.Department, 2);
    EXPECT_EQ(sale.RecordClass, 2) << "booked in mode 2";
    // Each ReadSale goes on to the record after the last one read, so the order of these calls is
    // the order of booking.
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    EXPECT_EQ(sale.PLUNumber, 10);
    EXPECT_DOUBLE_EQ(sale.Sum, 54.9);
    double cash = 0;
    ASSERT_EQ(GetSumm(link, cash), 0);
    // The cash grows by the receipt's total of 79.58 and not by the 100 handed over. Sums of
    // doubles are compared with a tolerance.
    EXPECT_NEAR(cash, 24.68 + 54.9, 1e-9);
    ASSERT_EQ(s.AddCash(10), 0);
    ASSERT_EQ(s.RemoveCash(3), 0);
    ASSERT_EQ(GetSumm(link, cash), 0);
    EXPECT_NEAR(cash, 24.68 + 54.9 + 10 - 3, 1e-9) << "cash in and out land in the counters";
}

TEST_F(Simulator, RefusesWhatItCannotDo) {
    SalesCommands& s = reg.sales;
    EXPECT_EQ(s.SetDepartment(1), 7) << "no price";
    EXPECT_EQ(s.SendModePassword(77), 12);
    ASSERT_EQ(s.SetPrice(1, "x"), 0);
    s.SetRunningAmount(1);
    // Order matters in these calls: a quantity is taken once a price stands, and a second one
    // before the sale is booked is refused with 6.
    ASSERT_EQ(s.SetQuantity(2), 0);
    EXPECT_EQ(s.SetQuantity(3), 6) << "quantity twice";
    EXPECT_EQ(s.AddCash(5), 19) << "receipt open";
    // April has 30 days and minutes end at 59. Date and time are refused with codes of their own,
    // 16 and 15.
    EXPECT_EQ(SetDate(link, 31, 4, 24), 16);
    EXPECT_EQ(SetTime(link, 12, 60, 0), 15);
}

// ---- the readings of what the documents leave open ----

struct Readings : RegisterFixture {
    SalesCommands& s = reg.sales;
    void use(const sim::Zelvar15Readings& r) { model.setReadings(r); }
    // Books one record of quantity one; a price alone would leave the receipt without it.
    void sale(double price) {
        ASSERT_EQ(s.SetPrice(price, "x"), 0);
        ASSERT_EQ(s.SetDepartment(1), 0);
    }
    // Counters 1 to 3 take five bytes each from 0x0134 on, and the first byte is skipped: counter
    // 1 is read at 0x0135, counter 3 at 0x013F. Counter 4 follows directly at 0x0143 and is read
    // from its first byte.
    std::uint32_t counter(int k) {   // its hundredths (the 4 bytes below a 5-byte counter's first)
        const std::uint16_t at = k == 4 ? 0x0143 : static_cast<std::uint16_t>(0x0134 + 5 * (k - 1) + 1);
        return mem().number(Zelvar15Space::Settings, at, 4);
    }
};

TEST_F(Readings, CashMovesTheCountersTheReadingNames) {
    using C = sim::Zelvar15Readings::CashCounters;
    const struct {
        C counters;
        bool atClose;
        int in, out;   // counter 1 ... 4, 0: none
    } cases[] = {
        {C::InFourthOutThird, false, 4, 3},
        {C::InFirstOutSecond, false, 1, 2},
        {C::None, false, 0, 0},
        {C::InFourthOutThird, true, 4, 3},
    };
    for (const auto& c : cases) {
        // Counters add up over time and a half-finished receipt would refuse the cash commands, so
        // each case starts with fresh memory and an empty receipt.
        mem().reset();
        model.executor().clearReceipt();
        sim::Zelvar15Readings r;
        r.cashCounters = c.counters;
        r.cashCountedAtClose = c.atClose;
        use(r);
        ASSERT_EQ(s.AddCash(10), 0);
        ASSERT_EQ(s.RemoveCash(3), 0);
        for (int k = 1; k <= 4; ++k) {
            // Both directions add to their counter: 10.00 in shows as 1000 and 3.00 out as 300,
            // never as a negative amount. When cash is counted at the close, all four must still
            // be zero here.
            const std::uint32_t now = c.atClose ? 0u : k == c.in ? 1000u : k == c.out ? 300u : 0u;
            EXPECT_EQ(counter(k), now) << "counter " << k;
        }
        if (!c.atClose) continue;
        // Closing needs a sale. Its 1.00 lands in neither of the two counters checked below, so
        // they show the cash movements alone.
        sale(1);
        ASSERT_EQ(s.CloseCheck(), 0);
        EXPECT_EQ(counter(4), 1000u) << "counted at the close";
        EXPECT_EQ(counter(3), 300u);
    }
}

TEST_F(Readings, CancellingSaleZeroAndNumbersFollowTheReading) {
    using Z = sim::Zelvar15Readings::AnnulZero;
    using N = sim::Zelvar15Readings::SaleNumbers;
    // Sales of 1, 2 and 3 are booked, so a price tells which one went. Number 1 counted from the
    // first cancels price 1 and leaves {2, 3}; counted from the last it cancels price 3 and leaves
    // {1, 2}. Only number 0 depends on the zero reading.
    const struct {
        Z zero;
        N numbers;
        int number;
        std::vector<int> left;   // the prices left, in whole units
    } cases[] = {
        {Z::LastSale, N::FromFirst, 0, {1, 2}},      {Z::WholeReceipt, N::FromFirst, 0, {}},
        {Z::LastSale, N::FromFirst, 1, {2, 3}},      {Z::LastSale, N::FromLast, 1, {1, 2}},
        {Z::LastSale, N::FromLast, 3, {2, 3}},       {Z::WholeReceipt, N::FromLast, 2, {1, 3}},
    };
    for (const auto& c : cases) {
        mem().reset();
        model.executor().clearReceipt();
        sim::Zelvar15Readings r;
        r.annulZero = c.zero;
        r.saleNumbers = c.numbers;
        use(r);
        for (int p = 1; p <= 3; ++p) sale(p);
        EXPECT_EQ(s.SaleAnnulate(c.number), 0) << c.number;
        std::vector<int> left;
        for (int k = 0; k < 3; ++k) {
            TapeRecord t;
            // The three slots lie at 0x0200, 0x0206 and 0x020C. Empty ones are skipped, so the
            // list holds the surviving prices in their order wherever the cancelled record stood.
            const auto b = settings(static_cast<std::uint16_t>(0x0200 + 6 * k), 6);
            std::copy(b.begin(), b.end(), t.r.begin());
            if (!t.empty()) left.push_back(static_cast<int>(t.amount()));
        }
        EXPECT_EQ(left, c.left) << sim::describeReadings(r) << ", sale " << c.number;
        // A number beyond the three sales cancels nothing, whichever end the count starts from.
        EXPECT_EQ(sim::annulledRecord(r, 4, 3), sim::kAnnulsNone);
    }
}

TEST_F(Readings, ANameBlockWithAWrongSumByTheReading) {
    using S = sim::Zelvar15Readings::NameSum;
    const struct {
        S reading;
        std::uint8_t reply;
        const char* said;
    } cases[] = {{S::Refused, 3, "name block spoilt"},
                 {S::TakenWithError, 3, "name block spoilt, taken as it came"},
                 {S::Unchecked, 0, "its sum not checked"}};
    for (const auto& c : cases) {
        model.executor().clearReceipt();
        sim::Zelvar15Readings r;
        r.nameSum = c.reading;
        use(r);
        forget();
        // The name block's sum (after the checks' reads, the prefix, the price block and 16 bytes) flipped.
        sim::LineFault f;
        f.kind = sim::FaultKind::Flip;
        f.direction = sim::FaultDirection::ToDevice;
        // 72 bytes go to the register before the target, so offset 72 is the 17th byte of the text
        // block, its sum. If SetPrice sent more or fewer bytes beforehand, the flip would hit
        // another byte and this figure would have to follow.
        f.atByte = 48 + 8 + 16;
        f.flipMask = 0x01;
        line.setFault(f);
        EXPECT_EQ(s.SetPrice(1, "x"), 0);
        line.clearFault();
        ASSERT_FALSE(model.executes().empty());
        EXPECT_EQ(model.executes()[0].reply, Bytes{c.reply});
        // The flip hits one byte only, so the repeated price arrives whole and SetPrice still
        // returns 0. The first two readings give the same reply and differ here only in what the
        // log says.
        EXPECT_EQ(model.executes().size(), c.reply == 0 ? 1u : 2u) << "a 3 sends the price again";
        EXPECT_TRUE(std::any_of(model.log().begin(), model.log().end(),
                                [&](const std::string& l) { return l.find(c.said) != std::string::npos; }))
            << c.said;
    }
}

TEST_F(Readings, AnEffectDelayHoldsTheMemoryBackUntilItIsDue) {
    sim::Zelvar15Readings r;
    r.effectDelayMs = 400;
    use(r);
    ASSERT_EQ(s.SetPrice(2, "x"), 0);
    forget();
    // Execute and ReadResult return with the register's answer and wait for nothing in memory,
    // which leaves the gap between result and effect visible.
    ASSERT_TRUE(link.Execute(0x07, ExecuteData{}));
    // Starts with a value other than 0, so the 0 expected below must come from the register.
    std::uint8_t result = 0xEE;
    ASSERT_TRUE(link.ReadResult(result));
    EXPECT_EQ(result, 0);
    // The executor counts the record at once, while the six bytes at 0x0200 and the shift's
    // opening follow together 400 ms later.
    EXPECT_EQ(model.executor().receiptRecords(), 1) << "registered";
    EXPECT_TRUE(model.effectPending());
    EXPECT_EQ(settings(0x0200, 6), Bytes(6, 0)) << "not in memory yet";
    sys.clock().advanceBy(400);
    EXPECT_FALSE(model.effectPending());
    EXPECT_NE(settings(0x0200, 6), Bytes(6, 0));
    EXPECT_TRUE(model.memory().shiftOpen()) << "the shift opened with it";
}

TEST(SimulatorReadings, EveryVariantHasItsNameAndTheFirstIsTheReference) {
    const auto& variants = sim::zelvar15Variants();
    ASSERT_FALSE(variants.empty());
    EXPECT_EQ(variants.front().name, "reference");
    EXPECT_EQ(sim::describeReadings(variants.front().readings), sim::describeReadings(sim::Zelvar15Readings{}));
    for (const auto& v : variants) {
        // Must be an ASSERT, since the next line dereferences the pointer.
        ASSERT_NE(sim::findZelvar15Variant(v.name), nullptr) << v.name;
        EXPECT_EQ(sim::findZelvar15Variant(v.name)->name, v.name);
        EXPECT_FALSE(v.what.empty()) << v.name;
    }
    for (std::size_t i = 1; i < variants.size(); ++i)
        EXPECT_NE(sim::describeReadings(variants[i].readings), sim::describeReadings(variants[0].readings))
            << variants[i].name << " reads like the reference";
    EXPECT_EQ(sim::findZelvar15Variant("nonsense"), nullptr);
}

TEST(SimulatorReadings, TheCommandLineSetsThem) {
    const char* argv[] = {"sim", "--readings", "effect-late", "--cash-counters", "none", "--cash-counted", "at-close",
                          "--annul-zero", "whole-receipt", "--sale-numbers", "from-last", "--name-sum", "unchecked"};
    const sim::Zelvar15SimOptions o = sim::parseZelvar15SimOptions(static_cast<int>(std::size(argv)), const_cast<char**>(argv));
    ASSERT_EQ(o.error, "");
    using R = sim::Zelvar15Readings;
    // The named variant supplies the delay and the single options supply the rest: they adjust the
    // variant's readings and do not discard them.
    EXPECT_EQ(o.readings.effectDelayMs, sim::findZelvar15Variant("effect-late")->readings.effectDelayMs);
    EXPECT_EQ(o.readings.cashCounters, R::CashCounters::None);
    EXPECT_TRUE(o.readings.cashCountedAtClose);
    EXPECT_EQ(o.readings.annulZero, R::AnnulZero::WholeReceipt);
    EXPECT_EQ(o.readings.saleNumbers, R::SaleNumbers::FromLast);
    EXPECT_EQ(o.readings.nameSum, R::NameSum::Unchecked);
    sim::Zelvar15Model model;
    std::string error;
    ASSERT_TRUE(sim::applyZelvar15SimOptions(o, model, error)) << error;
    EXPECT_EQ(sim::describeReadings(model.readings()), sim::describeReadings(o.readings));
    const char* delay[] = {"sim", "--effect-delay", "3000"};
    EXPECT_EQ(sim::parseZelvar15SimOptions(3, const_cast<char**>(delay)).readings.effectDelayMs, 3000u);
    sim::Zelvar15Console console(model);
    // The console changes the same model, so the readings applied from the command line are
    // replaced as a whole by the reference ones.
    const auto said = console.run("readings reference").lines;
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "readings: " + sim::describeReadings(sim::Zelvar15Readings{}));
    EXPECT_EQ(console.run("readings nonsense").lines, std::vector<std::string>{"unknown variant nonsense"});
    for (const char* bad : {"--readings", "--cash-counters", "--cash-counted", "--annul-zero", "--sale-numbers",
                            "--name-sum", "--effect-delay"}) {
        const char* args[] = {"sim", bad, "x"};
        EXPECT_NE(sim::parseZelvar15SimOptions(3, const_cast<char**>(args)).error, "") << bad;
    }
}

TEST(TapeScript, LoadsStatementsAndNamesTheBadLine) {
    sim::Zelvar15Memory memory;
    sim::Zelvar15Tape tape(memory);
    const std::string script =
        "# a shift with two receipts\n"
        "tape-number 5 A\n"
        "shift 31.12.23 23:50\n"
        "plu 10 54.90 dept 3 name \"Молоко\" barcode 460123456789\n"
        "tax 2 10 kind 1\n"
        "counter 4 20\n"
        "sale 12.34 dept 2 at 23:55\n"
        "plu-sale 10 1.5 tax 2\n"
        "receipt\n"
        "sale 1 credit at 10:09\n"
        "record 00 00 04 00 00 7B\n";
    std::string error;
    ASSERT_TRUE(tape.loadScript(script, error)) << error;
    // The receipt statement divides the script: the two sales before it go onto the tape, while
    // the sale and the raw record after it stay in the open receipt.
    EXPECT_EQ(tape.tapeRecords(), 2);
    EXPECT_EQ(tape.receiptRecords(), 2);
    // The shift's date in BCD, then its opening time as binary minutes, high byte first: 23 * 60 +
    // 50 = 1430 = 0x0596. The date of the following day comes after it.
    EXPECT_EQ(hexText(memory.read(Zelvar15Space::Tape, 0x0000, 8)), "31 12 23 05 96 01 01 24");
    TapeRecord first;
    const auto b = memory.read(Zelvar15Space::Tape, 0x0080, 6);
    std::copy(b.begin(), b.end(), first.r.begin());
    EXPECT_DOUBLE_EQ(first.amount(), 12.34);
    EXPECT_EQ(first.receiptMinutes(), 23 * 60 + 55);
    // The raw record takes the second six-byte slot of the receipt area, behind the sale at
    // 0x0200, and its bytes are stored as written.
    EXPECT_EQ(hexText(memory.read(Zelvar15Space::Settings, 0x0206, 6)), "00 00 04 00 00 7B");
    EXPECT_EQ(memory.number(Zelvar15Space::Settings, 0x0143, 4), 2000u);
    EXPECT_FALSE(tape.loadScript("shift 1.1.24 8:00\nsale twelve\n", error));
    EXPECT_EQ(error, "line 2: usage: sale AMOUNT [options]");
    EXPECT_FALSE(tape.loadScript("dance\n", error));
    EXPECT_EQ(error, "line 1: unknown statement 'dance'");
}

TEST(SimulatorOptions, ParsesTheCommandLine) {
    const char* argv[] = {"zv-zelvar15-sim", "--device", "123", "--speed", "4", "--fault", "bad-check:2",
                          "--fault", "silent", "--result", "3:1", "--clock", "31.12.23 23:50", "--serial", "0012AB0F",
                          "--fm-version", "1A", "--fiscal", "--no-extension", "--quiet", "--pty-link", "/tmp/x",
                          "--barcode-every", "500", "4601234567893"};
    const sim::Zelvar15SimOptions o = sim::parseZelvar15SimOptions(static_cast<int>(std::size(argv)), const_cast<char**>(argv));
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.device, 123);
    EXPECT_EQ(o.speedIndex, 4);
    ASSERT_EQ(o.faults.size(), 2u);
    // A fault's count follows a colon; without one the fault stays on. The result option uses the
    // same form, 3:1 meaning result 3 for one command.
    EXPECT_EQ(o.faults[0], std::make_pair(Zelvar15Fault::BadBlockCheck, 2));
    EXPECT_EQ(o.faults[1], std::make_pair(Zelvar15Fault::Silent, sim::kFaultAlways));
    EXPECT_EQ(o.result, 3);
    EXPECT_EQ(o.resultTimes, 1);
    EXPECT_EQ(o.clock.hour, 23);
    // Serial number and version are read as hexadecimal, unlike the device number and the speed
    // index, which are decimal.
    EXPECT_EQ(o.serial, 0x0012AB0Fu);
    EXPECT_EQ(o.fmVersion, 0x1A);
    EXPECT_TRUE(o.fiscal && o.noExtension && o.quiet);
    EXPECT_EQ(o.barcodeEveryMs, 500u);
    EXPECT_EQ(o.barcodeDigits, "4601234567893");

    sim::Zelvar15Model model;
    std::string error;
    ASSERT_TRUE(sim::applyZelvar15SimOptions(o, model, error)) << error;
    EXPECT_EQ(model.deviceNumber(), 123);
    EXPECT_EQ(model.memory().get(Zelvar15Space::Tape, 0xBF90), 0x01);
    EXPECT_EQ(model.memory().get(Zelvar15Space::Settings, 0x07FB), 0xF0);

    for (const char* bad : {"--speed=9", "--speed", "--fault"}) {
        const char* args[] = {"sim", bad, "9"};
        EXPECT_NE(sim::parseZelvar15SimOptions(3, const_cast<char**>(args)).error, "") << bad;
    }
    // The tape file does not exist, and applying the options must report that by returning false.
    const char* missing[] = {"sim", "--tape", "/nonexistent/tape.txt"};
    sim::Zelvar15Model other;
    EXPECT_FALSE(sim::applyZelvar15SimOptions(sim::parseZelvar15SimOptions(3, const_cast<char**>(missing)), other, error));
}

TEST_F(Simulator, ConsoleCommands) {
    sim::Zelvar15Console console(model);
    // Lets 20 ms pass after each command, so that bytes the register sends because of it have
    // arrived when the link is polled.
    const auto run = [&](const std::string& line) {
        const auto out = console.run(line);
        sys.clock().advanceBy(20);
        return out.lines;
    };
    run("barcode 460123456789");
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
    run("print-request");
    EXPECT_EQ(link.PollUnsolicited(), "FF");
    EXPECT_EQ(run("fault silent 1"), Strings{"fault silent x1"});
    EXPECT_EQ(link.CheckLink(), 0);
    // One silent attempt and one answered one make two headers.
    EXPECT_EQ(wire().size(), 2u);
    // Given without a count, the fault would silence every later exchange, so it has to be cleared
    // before the next CheckLink.
    run("fault silent");
    EXPECT_EQ(run("fault none"), Strings{"faults cleared"}) << "the word the ZELVAR-12 simulator uses";
    EXPECT_EQ(link.CheckLink(), 0);
    run("result 9");
    EXPECT_EQ(reg.sales.CloseCheck(), 9);
    EXPECT_EQ(run("device 12"), Strings{"device 12"});
    // The link still addresses device 0 and runs at 57600 baud, so changing the register's number,
    // and below its speed, cuts the two apart. Each is set back before the next step.
    EXPECT_EQ(link.CheckLink(), -1);
    run("device 0");
    EXPECT_EQ(run("speed 2"), Strings{"speed 19200 baud"});
    EXPECT_EQ(link.CheckLink(), -1);
    run("speed 0");
    run("clock 02.03.24 04:05:06");
    EXPECT_EQ(model.now().month, 3);
    EXPECT_EQ(run("receipt"), Strings{"ok"});
    run("sale 2.50");
    // 2.50 is stored as 250 hundredths, 0xFA in the record's last byte.
    EXPECT_EQ(run("dump settings 200 6"), Strings{"settings 0200: 00 00 00 00 00 FA"});
    EXPECT_EQ(run("state").at(0).substr(0, 52), "device 0, 57600 baud, clock 02.03.24 04:05:06, shift");
    model.resetTraffic();
    std::uint8_t byte = 0;
    ASSERT_TRUE(ReadByte(link, 0x05, 0x0080, byte));
    ASSERT_EQ(link.CheckLink(), 0);
    // The byte read costs 8 bytes in and 3 out (echo, data, check), and CheckLink 8 in and 1 out,
    // which gives 16 and 4. The figures are reported before they are reset, as the next command
    // shows.
    EXPECT_EQ(run("traffic reset"),
              Strings{"traffic: 2 exchange(s), 1 memory read(s) of 1 data byte(s), 16 byte(s) in, 4 byte(s) out"});
    EXPECT_EQ(run("traffic"),
              Strings{"traffic: 0 exchange(s), 0 memory read(s) of 0 data byte(s), 0 byte(s) in, 0 byte(s) out"});
    EXPECT_EQ(run("fly away"), Strings{"unknown statement 'fly' (help lists the commands)"});
    EXPECT_FALSE(run("help").empty());
    EXPECT_TRUE(console.run("quit").quit);
}

TEST_F(Simulator, SendsBarcodesAndPrintRequestsPeriodically) {
    model.sendBarcodeEvery(300, "460123456789");
    // The extra 10 ms give the message time to cross the line after the period of 300 ms has
    // ended.
    sys.clock().advanceBy(310);
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
    sys.clock().advanceBy(300);
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
    // A period of 0 stops the sending. The barcodes must end here, or they would mix with the
    // print requests that follow.
    model.sendBarcodeEvery(0, "");
    model.sendPrintRequestEvery(100);
    sys.clock().advanceBy(105);
    EXPECT_EQ(link.PollUnsolicited(), "FF");
    model.sendPrintRequestEvery(0);
    sys.clock().advanceBy(1000);
    EXPECT_EQ(link.BytesWaiting(), 0) << "both stopped";
}

}  // namespace
