// The simulated register itself: what it understands on the wire, its
// speed, its faults, its booking of a receipt, the tape script, and the
// pty program's options and stdin commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "KassinTestSupport.h"
#include "kassin/commands/TapeRecords.h"
#include "sim/zelvar15/Zelvar15SimConsole.h"

using namespace kassin;
using namespace ktest;
using sim::Zelvar15Fault;
using sim::Zelvar15Space;

namespace {

using Simulator = RegisterFixture;

// Builds eight bytes: three of device address, the command, the memory address with its high byte
// first, a count, and the ones' complement of the sum of those seven. For command 01, address
// 0014, count 1 and device 0 the sum is 16 hex, so the check byte is E9. The tests keep picking
// out byte 7 because the register echoes it as its acknowledgement.
Bytes header(std::uint8_t command, std::uint16_t address, std::uint8_t count, int device = 0) {
    const auto a = sim::Zelvar15Model::addressOf(device);
    Bytes h{a[0], a[1], a[2], command, static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), count};
    h.push_back(static_cast<std::uint8_t>(~sum8(h, 7)));
    return h;
}

// The register's answer to raw bytes written by the computer.
struct RawWire : ::testing::Test {
    // The order of these members matters: the line refers to the model, so the model is declared
    // first, and the port comes last so that it is destroyed before the system it was created
    // from.
    sim::VirtualSystem sys;
    sim::Zelvar15Model model;
    sim::SimulatedLine& line = sys.ports().attach(1, model);
    std::unique_ptr<platform::SerialPort> port = sys.createSerialPort();

    void SetUp() override { open(57600); }
    // Also called on a port that is already open, to change its speed. The short time-outs let a
    // read from a silent register end soon and empty. ASSERT_TRUE returns only from this helper,
    // so a failed open in mid-test is recorded but the test body runs on.
    void open(std::uint32_t baud) {
        platform::LineSettings s;
        s.baud = baud;
        s.timeouts.readInterval = 30;
        s.timeouts.readTotalConstant = 100;
        ASSERT_TRUE(port->open(1, s));
    }
    // Purging first keeps bytes of an earlier step from passing for this answer. The default of 64
    // is more than any answer here, so the time-out ends the read and a surplus byte would show in
    // the comparison.
    Bytes exchange(const Bytes& out, std::size_t expect = 64) {
        port->purge(true, true);
        port->writeBytes(out);
        return port->readBytes(expect);
    }
};

TEST_F(RawWire, AnswersItsOwnHeadersOnly) {
    model.memory().write(Zelvar15Space::Settings, 0x0014, {0x70});
    // E9 is the header's check byte echoed, 70 the stored value, and 8F the ones' complement of
    // the data, which closes the answer.
    EXPECT_EQ(hexText(exchange(header(0x01, 0x0014, 1))), "E9 70 8F");
    model.setDeviceNumber(42);
    EXPECT_TRUE(exchange(header(0x01, 0x0014, 1)).empty()) << "another device's header";
    EXPECT_EQ(hexText(exchange(header(0x00, 0, 0, 42))), hexText(Bytes{header(0x00, 0, 0, 42)[7]}));
}

TEST_F(RawWire, FindsAHeaderBehindGarbageAndDropsStalePartialFrames) {
    // The last garbage byte equals the first byte of the header, which is seven zeros and FF. The
    // register thus sees eight zeros before the FF and must settle on the last seven of them.
    Bytes noisy{0x13, 0x37, 0x00};
    const Bytes h = header(0x00, 0, 0);
    noisy.insert(noisy.end(), h.begin(), h.end());
    EXPECT_EQ(exchange(noisy), Bytes{h[7]});
    port->writeBytes(Bytes{h.begin(), h.begin() + 5});   // a header cut short ...
    sys.clock().advanceBy(200);
    EXPECT_EQ(exchange(h), Bytes{h[7]}) << "... is forgotten after a pause";
    // An execute prefix whose block never comes.
    EXPECT_EQ(exchange(header(0xFF, 0, 0)), Bytes{header(0xFF, 0, 0)[7]});
    // The acknowledged FF prefix leaves the register waiting for an eight-byte block. Simulated
    // time has to pass here, or the next header would be taken for that block.
    sys.clock().advanceBy(200);
    EXPECT_EQ(exchange(h), Bytes{h[7]}) << "a header again, not the missing execute block";
}

TEST_F(RawWire, UnderstandsOnlyItsOwnSpeedAndTakes38400ForACustomOne) {
    const Bytes h = header(0x00, 0, 0);
    // The register's speed is 57600 divided by the index plus one: 0 is 57600, 1 is 28800, 2 is
    // 19200, 3 is 14400, 4 is 11520 and 5 is 9600. Indexes 1, 3 and 4 also answer at 38400, while
    // 0 and 2 must not.
    const struct {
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
    // Command 02 writes a single byte, and the value travels in the header's count field. The
    // answer is the echoed check byte followed by the value written.
    EXPECT_EQ(hexText(exchange(header(0x02, 0x0100, 0xAB))), hexText(Bytes{header(0x02, 0x0100, 0xAB)[7], 0xAB}));
    EXPECT_EQ(model.memory().get(Zelvar15Space::Settings, 0x0100), 0xAB);
    // A block write takes two exchanges: the header, answered by its check byte, and then the data
    // with its own check byte. The data 1, 2, 3 add up to 6, so the complement of 6 closes the
    // block.
    Bytes block = header(0x06, 0x0010, 3);
    EXPECT_EQ(exchange(block), Bytes{block[7]});
    EXPECT_EQ(exchange(Bytes{1, 2, 3, static_cast<std::uint8_t>(~6)}), Bytes{3});
    EXPECT_EQ(model.memory().read(Zelvar15Space::Tape, 0x0010, 3), (Bytes{1, 2, 3}));
    model.setNow(sim::ShortDateTime{7, 11, 24, 9, 41, 5});
    const Bytes time = exchange(header(0x0B, 0, 3));
    // Clock values travel as BCD, so minute 41 is the byte 41 hex. The check byte complements the
    // sum of the BCD bytes: 09 + 41 + 05 is 4F, which gives B0.
    EXPECT_EQ(hexText(time), hexText(Bytes{header(0x0B, 0, 3)[7], 0x09, 0x41, 0x05, static_cast<std::uint8_t>(~(0x09 + 0x41 + 0x05))}));
    const Bytes date = exchange(header(0x0C, 0, 3));
    // Skips the echo in byte 0 and compares just the three date bytes; the closing check byte is
    // not compared here.
    EXPECT_EQ(hexText(Bytes(date.begin() + 1, date.begin() + 4)), "07 11 24");
}

TEST_F(RawWire, PriceTextWithABadSumIsRefusedWithCode3) {
    const Bytes prefix = header(0xFF, 0, 0);
    EXPECT_EQ(exchange(prefix), Bytes{prefix[7]});
    // Unlike a header, an execute block ends in the plain sum of its first seven bytes, here 02 +
    // 01 = 03. The register acknowledges the block by sending that sum back.
    const Bytes block{0x02, 0, 0, 0, 0x01, 0x00, 0x00, 0x03};
    EXPECT_EQ(exchange(block), Bytes{0x03});
    Bytes text(16, ' ');
    text.push_back(0x01);   // the plain sum of 16 spaces is 0x00
    // This 03 is the result code, not the block's sum that came back one step earlier with the
    // same value. Sixteen spaces of 20 hex add up to 200 hex, whose low byte is 00, so the closing
    // 01 is wrong.
    EXPECT_EQ(exchange(text), Bytes{0x03});
}

TEST_F(RawWire, LineFaultsAroundAnExecuteThatRan) {
    // Cash in of 1.00 on a closed receipt: acknowledged with the block's sum, result 00.
    const Bytes prefix = header(0xFF, 0, 0);
    // The amount is BCD in thousandths: 00 10 00 stands for 1.000. The last byte is the plain sum,
    // 09 + 10 = 19, which the answers below start with.
    const Bytes block{0x09, 0, 0, 0, 0, 0x10, 0x00, 0x19};
    // The answer is what reaches the computer, not what the register decided. A spoilt
    // acknowledgement is the complement of the sum, 19 turned into E6, and a flipped result is 00
    // with the bits of 08 inverted.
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
    // The counter is kept in hundredths, so each cash-in of 1.00 adds 100 and the four rows end at
    // 400. It must grow in every row, because the faults touch the line after the operation has
    // been booked.
    std::uint32_t counted = 0;
    for (const auto& c : cases) {
        if (c.fault) c.fault(model.faults());
        ASSERT_EQ(exchange(prefix), Bytes{prefix[7]}) << c.name;
        EXPECT_EQ(hexText(exchange(block)), c.answer) << c.name;
        counted += 100;
        EXPECT_EQ(model.memory().number(Zelvar15Space::Settings, 0x0143, 4), counted) << c.name << ": it ran";
        // The model records its reply before the line damages it, so this stays 00 even in the row
        // where the computer reads 08.
        EXPECT_EQ(model.executes().back().reply, Bytes{0x00}) << c.name << ": the register's own answer";
    }
}

TEST_F(RawWire, APriceWhoseTextLostAByteIsDroppedAfterTheFrameTimeOut) {
    const Bytes prefix = header(0xFF, 0, 0);
    const Bytes block{0x02, 0, 0, 0, 0x01, 0x00, 0x00, 0x03};
    // The text itself is valid, since its sum is 00. With one byte lost the register holds 16 of
    // the 17 it needs and can neither accept nor refuse it.
    Bytes text(16, ' ');
    text.push_back(0x00);
    model.faults().inject(Zelvar15Fault::LostTextByte, 1);
    ASSERT_EQ(exchange(prefix), Bytes{prefix[7]});
    ASSERT_EQ(exchange(block), Bytes{0x03});
    EXPECT_TRUE(exchange(text).empty()) << "the register waits for the lost byte";
    // Without this wait the first byte of the next prefix could be taken as the end of the price
    // text.
    sys.clock().advanceBy(sim::Zelvar15Model::kFrameTimeoutMs);
    EXPECT_EQ(exchange(prefix), Bytes{prefix[7]}) << "then takes a header again";
    EXPECT_TRUE(model.executes().empty());
}

TEST_F(Simulator, FaultsCountDownAndClear) {
    // CheckLink makes up to three attempts. Two silent ones use up the count, so the third gets
    // through and three exchanges are on the wire.
    model.faults().inject(Zelvar15Fault::Silent, 2);
    EXPECT_EQ(link.CheckLink(), 0) << "the third attempt is answered";
    EXPECT_EQ(wire().size(), 3u);
    // Injected without a count, the fault does not run out by itself; it lasts through the whole
    // call until clear() removes it.
    model.faults().inject(Zelvar15Fault::WrongEcho);
    EXPECT_EQ(link.CheckLink(), -1);
    model.faults().clear();
    EXPECT_EQ(link.CheckLink(), 0);
    sim::Zelvar15Fault f;
    EXPECT_TRUE(sim::parseFault("wrong-exec-ack", f));
    EXPECT_EQ(f, Zelvar15Fault::WrongExecuteAck);
    // Each name must lead back to the fault it came from, so that faultName and parseFault stay in
    // step when a kind is added.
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
    ASSERT_EQ(s.SetPrice(12.34, u8("Хлеб")), 0);
    ASSERT_EQ(s.SetQuantity(2), 0);
    // SetDepartment is the call that registers the sale; price and quantity only prepare it. That
    // is why two departments give two receipt records, the second one for the PLU price.
    ASSERT_EQ(s.SetDepartment(2), 0);
    ASSERT_EQ(s.SetPricePLU(10), 0);
    ASSERT_EQ(s.SetDepartment(1), 0);
    EXPECT_EQ(model.executor().receiptRecords(), 2);
    EXPECT_TRUE(mem().shiftOpen()) << "the first registration opened the shift";
    ASSERT_EQ(s.SubResult(), 0);
    ASSERT_EQ(s.CloseCheckDelivery(100), 0);
    // Closing moves two records of six bytes each to the tape's record area at 0080, so the write
    // position becomes 008C.
    EXPECT_EQ(mem().tapeWritePosition(), 0x0080 + 12);
    EXPECT_EQ(settings(0x0200, 6), std::vector<std::uint8_t>(6, 0)) << "the receipt area is empty again";

    TapeSale sale;
    // Each ReadSale goes on to the next record, so the sales come back in the order they were
    // registered: first 2 x 12.34 = 24.68, then the PLU at 54.90.
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    EXPECT_EQ(sale.DateTimeString, "01.07.24 10:09");
    EXPECT_DOUBLE_EQ(sale.Sum, 24.68);
    EXPECT_EQ(sale.Department, 2);
    EXPECT_EQ(sale.RecordClass, 2) << "booked in mode 2";
    ASSERT_EQ(reg.tape.ReadSale(sale), 0);
    EXPECT_EQ(sale.PLUNumber, 10);
    EXPECT_DOUBLE_EQ(sale.Sum, 54.9);
    double cash = 0;
    ASSERT_EQ(GetSumm(link, cash), 0);
    // The receipt comes to 79.58, and only that is counted, not the 100 handed over at closing.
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
    ASSERT_EQ(s.SetQuantity(2), 0);
    EXPECT_EQ(s.SetQuantity(3), 6) << "quantity twice";
    // No SetDepartment has succeeded in this test, so a price and quantity still waiting for their
    // department are enough to count as an open receipt.
    EXPECT_EQ(s.AddCash(5), 19) << "receipt open";
    EXPECT_EQ(SetDate(link, 31, 4, 24), 16);
    EXPECT_EQ(SetTime(link, 12, 60, 0), 15);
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
    // The receipt statement moves the first two sales to the tape. The credit sale and the raw
    // record after it stay in the open receipt, which gives two in each place.
    EXPECT_EQ(tape.tapeRecords(), 2);
    EXPECT_EQ(tape.receiptRecords(), 2);
    // The shift header holds the date in BCD and then the opening time as binary minutes: 23:50 is
    // 1430, or 0596 hex. The following day's date, 01 01 24, comes after it.
    EXPECT_EQ(hexText(memory.read(Zelvar15Space::Tape, 0x0000, 8)), "31 12 23 05 96 01 01 24");
    TapeRecord first;
    const auto b = memory.read(Zelvar15Space::Tape, 0x0080, 6);
    std::copy(b.begin(), b.end(), first.r.begin());
    EXPECT_DOUBLE_EQ(first.amount(), 12.34);
    EXPECT_EQ(first.receiptMinutes(), 23 * 60 + 55);
    // The raw record is the second in the open receipt, so it lies six bytes after the area's
    // start at 0200.
    EXPECT_EQ(hexText(memory.read(Zelvar15Space::Settings, 0x0206, 6)), "00 00 04 00 00 7B");
    // The counter statement sets 20.00 in hundredths, and the sales that follow in the script do
    // not add to it.
    EXPECT_EQ(memory.number(Zelvar15Space::Settings, 0x0143, 4), 2000u);
    EXPECT_FALSE(tape.loadScript("shift 1.1.24 8:00\nsale twelve\n", error));
    EXPECT_EQ(error, "line 2: usage: sale AMOUNT [options]");
    EXPECT_FALSE(tape.loadScript("dance\n", error));
    EXPECT_EQ(error, "line 1: unknown statement 'dance'");
}

TEST(SimulatorOptions, ParsesTheCommandLine) {
    // A number after a colon limits how often a fault or result applies; silent has none and so
    // lasts. The serial number and the version are read as hex, and --barcode-every takes two
    // values, the interval and the digits.
    const char* argv[] = {"zv-zelvar15-sim", "--device", "123", "--speed", "4", "--fault", "bad-check:2",
                          "--fault", "silent", "--result", "3:1", "--clock", "31.12.23 23:50", "--serial", "0012AB0F",
                          "--fm-version", "1A", "--fiscal", "--no-extension", "--quiet", "--pty-link", "/tmp/x",
                          "--barcode-every", "500", "4601234567893"};
    const sim::Zelvar15SimOptions o = sim::parseZelvar15SimOptions(static_cast<int>(std::size(argv)), const_cast<char**>(argv));
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.device, 123);
    EXPECT_EQ(o.speedIndex, 4);
    ASSERT_EQ(o.faults.size(), 2u);
    EXPECT_EQ(o.faults[0], std::make_pair(Zelvar15Fault::BadBlockCheck, 2));
    EXPECT_EQ(o.faults[1], std::make_pair(Zelvar15Fault::Silent, sim::kFaultAlways));
    EXPECT_EQ(o.result, 3);
    EXPECT_EQ(o.resultTimes, 1);
    EXPECT_EQ(o.clock.hour, 23);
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

    // The value 9 after each option serves as a speed index, of which the speed test uses only 0
    // to 5, and as a fault name. Any non-empty error will do.
    for (const char* bad : {"--speed=9", "--speed", "--fault"}) {
        const char* args[] = {"sim", bad, "9"};
        EXPECT_NE(sim::parseZelvar15SimOptions(3, const_cast<char**>(args)).error, "") << bad;
    }
    const char* missing[] = {"sim", "--tape", "/nonexistent/tape.txt"};
    sim::Zelvar15Model other;
    EXPECT_FALSE(sim::applyZelvar15SimOptions(sim::parseZelvar15SimOptions(3, const_cast<char**>(missing)), other, error));
}

TEST_F(Simulator, ConsoleCommands) {
    sim::Zelvar15Console console(model);
    // Time moves on 20 ms after each command so that whatever it makes the register send has
    // reached the port before the next check.
    const auto run = [&](const std::string& line) {
        const auto out = console.run(line);
        sys.clock().advanceBy(20);
        return out.lines;
    };
    // Twelve digits go in and thirteen come out, the last being the EAN-13 check digit: 24 + 3 x
    // 31 = 117, and 3 more make 120.
    run("barcode 460123456789");
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
    run("print-request");
    EXPECT_EQ(link.PollUnsolicited(), "FF");
    EXPECT_EQ(run("fault silent 1"), Strings{"fault silent x1"});
    EXPECT_EQ(link.CheckLink(), 0);
    EXPECT_EQ(wire().size(), 2u);
    run("result 9");
    EXPECT_EQ(reg.sales.CloseCheck(), 9);
    EXPECT_EQ(run("device 12"), Strings{"device 12"});
    EXPECT_EQ(link.CheckLink(), -1);
    run("device 0");
    EXPECT_EQ(run("speed 2"), Strings{"speed 19200 baud"});
    EXPECT_EQ(link.CheckLink(), -1);
    run("speed 0");
    run("clock 02.03.24 04:05:06");
    EXPECT_EQ(model.now().month, 3);
    EXPECT_EQ(run("receipt"), Strings{"ok"});
    run("sale 2.50");
    // The receipt statement before it emptied the area, so the sale takes the first six-byte
    // record at 0200. Its amount ends the record in hundredths: 250 is FA hex.
    EXPECT_EQ(run("dump settings 200 6"), Strings{"settings 0200: 00 00 00 00 00 FA"});
    // The 52 characters end right after the word shift; what follows depends on the shift's state
    // and is left out.
    EXPECT_EQ(run("state").at(0).substr(0, 52), "device 0, 57600 baud, clock 02.03.24 04:05:06, shift");
    EXPECT_EQ(run("fly away"), Strings{"unknown statement 'fly' (help lists the commands)"});
    EXPECT_FALSE(run("help").empty());
    EXPECT_TRUE(console.run("quit").quit);
}

TEST_F(Simulator, SendsBarcodesAndPrintRequestsPeriodically) {
    model.sendBarcodeEvery(300, "460123456789");
    // Ten milliseconds past the period is enough for exactly one message; the next step ends at
    // 610, just past the second at 600.
    sys.clock().advanceBy(310);
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
    sys.clock().advanceBy(300);
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
    model.sendBarcodeEvery(0, "");
    model.sendPrintRequestEvery(100);
    sys.clock().advanceBy(105);
    EXPECT_EQ(link.PollUnsolicited(), "FF");
    model.sendPrintRequestEvery(0);
    sys.clock().advanceBy(1000);
    EXPECT_EQ(link.BytesWaiting(), 0) << "both stopped";
}

}  // namespace
