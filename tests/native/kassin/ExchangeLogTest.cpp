// The link's exchange log: each header with what it asks for and its
// attempt, the echoes, the execute blocks by name with their decoded data,
// the result bytes with their meaning, the decoded replies, what a
// verification found and concluded, the unsolicited messages; no password
// in it; and a log that is off, on or failing changes nothing on the wire.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "KassinTestSupport.h"
#include "sim/core/LineFaults.h"
#include "tests/native/support/ExchangeLogLines.h"

using namespace kassin;
using namespace ktest;
using namespace logtest;
using sim::Zelvar15Fault;
using sim::Zelvar15Space;

namespace {

// The register link with the log switched on before the port opens.
struct Logged : RegisterFixture {
    // The port has to open after this member is initialised: the first test finds the open line
    // already in the log.
    sim::MemoryLog& log = sys.exchangeLog("kassin");
    SalesCommands& sales = reg.sales;

    Strings lines() const { return logLines(log.current); }
    void clear() { log.current.clear(); }
    // The "what" of every line, without the bytes.
    Strings whats() const {
        // Keeps the mark and the text after the first " | ", so "> 06 | sum of the text" becomes
        // "> sum of the text". A "!" line has no bytes and no bar and is taken whole. The order
        // and number of lines stay as in the log, so tests can index the result.
        Strings out;
        for (const std::string& l : lines()) {
            const std::size_t bar = l.find(" | ");
            out.push_back(bar == std::string::npos ? l : l.substr(0, 1) + " " + l.substr(bar + 3));
        }
        return out;
    }
    bool has(const std::string& line) const { return hasLine(lines(), line); }
    bool saysWhat(const std::string& what) const { return hasLine(whats(), what); }
};

TEST_F(Logged, TheLogStartsWhenThePortOpens) {
    EXPECT_EQ(lines(), (Strings{"! COM1 opened at 57600 baud"}));
    // The byte order mark is looked for in the raw text, because the parsed lines above come
    // without it.
    EXPECT_EQ(log.current.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_EQ(link.OpenLink(1, 5), 0);
    EXPECT_EQ(lines().back(), "! COM1 opened at 9600 baud");
    EXPECT_EQ(link.CloseLink(), 0);
    EXPECT_EQ(lines().back(), "! COM1 closed");
    // An open that fails returns -1 and still leaves its line, so the log shows the attempt.
    line.setAvailable(false);
    EXPECT_EQ(link.OpenLink(1, 0), -1);
    EXPECT_EQ(lines().back(), "! COM1 cannot be opened");
}

// Every close of the port has its line, also the one before a reopen and a
// speed switch; each open writes a header with the settings it opened with.
TEST_F(Logged, EveryPortCloseHasItsLineAndEachOpenItsHeader) {
    // The fixture has already opened the port with address 0, so the first header keeps device
    // 000000 and only the two later opens show 000012.
    ASSERT_EQ(link.SetDeviceAddress(12), 0);
    EXPECT_EQ(link.OpenLink(1, 5), 0);
    EXPECT_EQ(link.SwitchBaudRate(1, 0), 0);
    EXPECT_EQ(link.CloseLink(), 0);
    // " opened " needs the space after it, which also leaves out "cannot be opened"; " closed" has
    // none because it ends its line.
    const Strings opens = [&] {
        Strings out;
        for (const std::string& l : lines())
            if (l.find(" opened ") != std::string::npos || l.find(" closed") != std::string::npos) out.push_back(l);
        return out;
    }();
    // The reopen and the speed switch each add a close and an open, between the fixture's open and
    // the final close: six lines, and one header for each of the three opens.
    EXPECT_EQ(opens, (Strings{"! COM1 opened at 57600 baud", "! COM1 closed", "! COM1 opened at 9600 baud",
                              "! COM1 closed", "! COM1 opened at 57600 baud", "! COM1 closed"}));
    const LogText read = readLog(log.current);
    ASSERT_EQ(read.headers.size(), 3u) << log.current;
    EXPECT_EQ(read.headers[0].settings, "COM1, 57600 baud, device 000000");
    EXPECT_EQ(read.headers[1].settings, "COM1, 9600 baud, device 000012");
    EXPECT_EQ(read.headers[2].settings, "COM1, 57600 baud, device 000012");
    EXPECT_EQ(read.headers[0].driver, "kassin, file version unknown");
    // h.before is the index of the line that follows the header; at() throws if a header has no
    // line after it.
    for (const Header& h : read.headers) EXPECT_EQ(read.lines.at(h.before).find("! COM1 "), 0u) << "the header heads the open";
}

TEST_F(Logged, ARequestItsEchoAndTheDecodedReply) {
    // The stored byte counts modes from 0, so 01 is logged as mode 2. Check bytes here are FF
    // minus the sum of the bytes before them: the header 00 00 00 01 00 13 01 sums to 15, giving
    // EA, which is also the echo expected, and the data byte 01 gives FE.
    mem().set(Zelvar15Space::Settings, 0x0013, 1);
    clear();
    int mode = 0;
    ASSERT_EQ(sales.ReadMode(mode), kOk);
    EXPECT_EQ(lines(), (Strings{
                           "> 00 00 00 01 00 13 01 EA | read settings 0x0013 mode, 1 byte, attempt 1/10",
                           "< EA | echo right",
                           "< 01 FE | mode 2",
                       }));
}

TEST_F(Logged, WrongEchoesAndTimeOutsCarryTheAttemptAndThePumpedWaits) {
    // Two wrong echoes cost two attempts, and the third succeeds: three headers, three echoes and
    // one decoded reply make the seven lines.
    model.faults().inject(Zelvar15Fault::WrongEcho, 2);
    clear();
    int mode = 0;
    ASSERT_EQ(sales.ReadMode(mode), kOk);
    const Strings w = whats();
    ASSERT_EQ(w.size(), 7u) << log.current;
    EXPECT_EQ(w[0], "> read settings 0x0013 mode, 1 byte, attempt 1/10");
    EXPECT_EQ(w[1], "< echo wrong, expected EA");
    EXPECT_EQ(w[2], "> read settings 0x0013 mode, 1 byte, attempt 2/10");
    EXPECT_EQ(w[3], "< echo wrong, expected EA");
    EXPECT_EQ(w[4], "> read settings 0x0013 mode, 1 byte, attempt 3/10");
    EXPECT_EQ(w[5], "< echo right");

    // Without a count the fault stays on, so all ten attempts go unanswered and the read ends in
    // kNoLink.
    model.faults().inject(Zelvar15Fault::Silent);
    clear();
    EXPECT_EQ(sales.ReadMode(mode), kNoLink);
    Strings expected;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        std::string header = "> read settings 0x0013 mode, 1 byte, attempt " + std::to_string(attempt) + "/10";
        // Only the last three attempts come after a pumped wait, which grows with the attempt
        // number: 400 ms before the 8th, 450 before the 9th, 500 before the 10th.
        if (attempt >= 8) header += ", after a pumped wait of " + std::to_string(attempt * 50) + " ms";
        expected.push_back(header);
        expected.push_back("! no echo in 103 ms");
    }
    expected.push_back("! read settings 0x0013 mode, 1 byte: given up after 10 attempts");
    EXPECT_EQ(whats(), expected);
}

TEST_F(Logged, ABadDataBlockIsReadAgainInTheNextCycle) {
    // The header's echo was right and only the data block is bad, so the repeat is counted as a
    // new cycle and its attempts start again at 1. Each cycle logs a header, an echo and a data
    // line, six in all.
    model.faults().inject(Zelvar15Fault::BadBlockCheck, 1);
    clear();
    int mode = 0;
    ASSERT_EQ(sales.ReadMode(mode), kOk);
    const Strings w = whats();
    ASSERT_EQ(w.size(), 6u) << log.current;
    // The data byte is 00, so its check byte should be FF. Only the start of the line is compared.
    EXPECT_EQ(w[2].rfind("< wrong check byte, expected FF", 0), 0u) << w[2];
    EXPECT_EQ(w[3], "> read settings 0x0013 mode, 1 byte, cycle 2, attempt 1/10");
}

TEST_F(Logged, ExecuteBlocksAreNamedWithTheirDecodedData) {
    mem().set(Zelvar15Space::Settings, 0x0011, 0x00);
    mem().set(Zelvar15Space::Settings, 0x0012, 0x02);   // tax 2 set
    // The rows share one register and run in this order; clear() empties the log, not the receipt.
    // The department row thus registers the price and quantity sent by the row before it, and the
    // close rows act on what earlier rows left. Moving a row can change what the register is asked
    // to do.
    const struct {
        const char* name;
        std::function<int(Logged&)> run;
        const char* what;
    } cases[] = {
        {"price", [](Logged& t) { return t.sales.SetPrice(12.34, u8("Хлеб")); }, "sale price 12.34"},
        {"quantity", [](Logged& t) { t.sales.SetPrice(1, "x"); return t.sales.SetQuantity(1.5); }, "quantity 1.5"},
        {"department", [](Logged& t) { return t.sales.SetDepartment(3); }, "department 3"},
        {"sale tax", [](Logged& t) { return t.sales.SetTaxSale(2); }, "sale tax 2"},
        {"subtotal", [](Logged& t) { return t.sales.SubResult(); }, "subtotal"},
        {"close with cash", [](Logged& t) { return t.sales.CloseCheckDelivery(30); }, "close with cash 30"},
        {"close", [](Logged& t) { return t.sales.CloseCheck(); }, "close"},
        {"cash in, truncated", [](Logged& t) { return t.sales.AddCash(12.3456); }, "cash in 12.345"},
        {"cash out", [](Logged& t) { return t.sales.RemoveCash(5.5); }, "cash out 5.5"},
        {"return on credit", [](Logged& t) { return t.sales.SetSignCheck(1, 1); }, "return receipt on credit"},
        {"credit", [](Logged& t) { return t.sales.SetSignCheck(0, 1); }, "credit receipt"},
        {"annul", [](Logged& t) { return t.sales.SaleAnnulate(5); }, "annul sale 5"},
        {"receipt tax", [](Logged& t) { return t.sales.SetTaxCheck(2); }, "receipt tax 2"},
        {"reset mode", [](Logged& t) { return t.sales.ResetMode(); }, "reset mode"},
        {"date", [](Logged& t) { return SetDate(t.link, 2, 7, 24); }, "set date 02.07.24"},
        {"time", [](Logged& t) { return SetTime(t.link, 10, 9, 0); }, "set time 10:09"},
    };
    for (const auto& c : cases) {
        clear();
        // The return code is dropped on purpose: a row is about the name and data logged for the
        // block sent, whatever the register answers. The cash row shows that digits past the third
        // decimal are cut, not rounded: 12.3456 is logged as 12.345, where rounding would give
        // 12.346.
        c.run(*this);
        EXPECT_TRUE(saysWhat(std::string("> ") + c.what)) << c.name << "\n" << log.current;
    }

    // The price travels in thousandths as two digits a byte: 12.34 is 12340, so 01 23 40, and the
    // plain sum 02 + 01 + 23 + 40 gives the last byte 66, which the register echoes. The name goes
    // as 16 bytes in code page 866, filled up with spaces (20). Its bytes sum to 406 hex, of which
    // the low byte 06 follows as a block of its own. The log shows the name without the filling.
    clear();
    ASSERT_EQ(sales.SetPrice(12.34, u8("Хлеб")), kOk);
    EXPECT_TRUE(has("> 02 00 00 00 01 23 40 66 | sale price 12.34")) << log.current;
    EXPECT_TRUE(has("> 95 AB A5 A1 20 20 20 20 20 20 20 20 20 20 20 20 | text \"Хлеб\"")) << log.current;
    EXPECT_TRUE(has("> 06 | sum of the text")) << log.current;
    EXPECT_TRUE(has("< 66 | echo right"));
}

TEST_F(Logged, TheResultByteWithItsMeaningAndTheOutcomeItLeaves) {
    // The forced result 3 lasts for five answers, as many as the price is sent times, so the call
    // ends by returning that 3 to its caller.
    model.faults().forceResult(3, 5);
    clear();
    EXPECT_EQ(sales.SetPrice(2, "x"), 3);
    EXPECT_TRUE(has("< 03 | result 3: Наименование принято с ошибкой")) << log.current;
    EXPECT_EQ(linesEndingWith(whats(), "> sale price 2").size(), 5u) << "the price went five times";
    model.faults().clear();

    clear();
    ASSERT_EQ(sales.SetPrice(2, "x"), kOk);
    EXPECT_TRUE(has("< 00 | result 0: Нет ошибок"));

    // A reset of the mode leaves no change in the receipt records to compare, so when its answer
    // is missing or spoilt the outcome has to stay unknown. The close further down differs: its
    // record count tells.
    model.faults().inject(Zelvar15Fault::NoResult, 1);
    clear();
    EXPECT_EQ(sales.ResetMode(), kOutcomeUnknown);
    EXPECT_TRUE(has("! no result byte in 103 ms: the answer is missing")) << log.current;
    EXPECT_TRUE(has("! check reset mode: no answer: outcome unknown")) << log.current;

    model.faults().flipResult(0x40);   // the reset's 00 arrives as 40: no code the register sends
    clear();
    EXPECT_EQ(sales.ResetMode(), kOutcomeUnknown);
    EXPECT_TRUE(has("< 40 | result 64: no code the register sends, the answer is spoilt")) << log.current;
    EXPECT_TRUE(has("! check reset mode: its answer spoilt (64): outcome unknown")) << log.current;

    // The price accepted above becomes a sale here, so the close has a record to clear. The count
    // going from 1 to 0 proves that it ran, and the call returns kOk although the answer was
    // spoilt.
    ASSERT_EQ(sales.SetDepartment(1), kOk);
    model.faults().flipResult(0x40);   // the close's 00 arrives as 40; the close ran
    clear();
    EXPECT_EQ(sales.CloseCheck(), kOk);
    EXPECT_TRUE(has("< 40 | result 64: no code the register sends, the answer is spoilt")) << log.current;
    EXPECT_TRUE(has("! check close: its answer spoilt (64); receipt records 1 -> 0: it ran")) << log.current;
    EXPECT_FALSE(has("outcome unknown")) << "the memory told: " << log.current;
}

TEST_F(Logged, TheVerificationSaysWhatItFoundAndWhatItConcluded) {
    ASSERT_EQ(sales.SetPrice(4, "x"), kOk);
    // The block is carried out and only its echo is lost. The component then reads the receipt
    // records: one more than before means it ran, and the added record must also match the sale
    // sent before kOk is returned.
    model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    clear();
    ASSERT_EQ(sales.SetDepartment(1), kOk);
    EXPECT_TRUE(has("! no echo in 103 ms: the block may have run")) << log.current;
    EXPECT_TRUE(has("! check department: no right echo; receipt records 0 -> 1: it ran")) << log.current;
    EXPECT_TRUE(has("! check department: the record added is the sale sent"));
    EXPECT_TRUE(saysWhat("< records: 1, then the end"));

    model.faults().inject(Zelvar15Fault::WrongExecuteAck, 1);   // refused on the way, not carried out
    clear();
    // Here the count stays at 1 for the whole wait of 1090 ms, so the close did not run and may go
    // again as cycle 2. Sending it again before that is known could repeat a close that had run.
    ASSERT_EQ(sales.CloseCheck(), kOk);
    const Strings w = whats();
    EXPECT_TRUE(hasLine(w, "! check close: no right echo and no answer; receipt records 1 -> 1 in 1090 ms: it did not "
                           "run, sending it again"))
        << log.current;
    EXPECT_TRUE(hasLine(w, "> close, cycle 2"));
    EXPECT_TRUE(hasLine(w, "! check close: answered 0; receipt records 1 -> 0: it ran"));
}

TEST_F(Logged, AShiftedSaleIsCancelledAndTheLogSaysWhy) {
    ASSERT_EQ(sales.SetPrice(9.89, "Baton"), kOk);
    // The department block "07 00 00 00 00 00 07 0E" with its first 00 twice:
    // the register takes department 1 instead of 8.
    sim::LineFault f;
    f.kind = sim::FaultKind::Duplicate;
    f.direction = sim::FaultDirection::ToDevice;
    // Counted from 0 and from setFault on, which is why the price goes first. Two read headers and
    // the prefix, 8 bytes each, put the block's 07 at byte 24 and its first 00 at byte 25.
    f.atByte = 25;   // after the reads of the open departments and the records, and the prefix
    line.setFault(f);
    clear();
    EXPECT_EQ(sales.SetDepartment(8), kSaleCancelled);
    const Strings w = whats();
    // Keeps only the conclusions, in their order: the shift is noticed, the added record proves
    // that the block ran, its department differs from the one sent, and the cancellation is itself
    // checked by the record count.
    const Strings checks = [&w] {
        Strings out;
        for (const std::string& l : w)
            if (l.rfind("! check ", 0) == 0) out.push_back(l);
        return out;
    }();
    EXPECT_EQ(checks, (Strings{
                          "! check department: the register answered a block shifted on the line",
                          "! check department: no right echo; receipt records 0 -> 1: it ran",
                          "! check department: the record added is not the sale sent (free sale 9.89, department 1, "
                          "receipt at 12:00): cancelling it",
                          "! check annul sale: answered 0; receipt records 1 -> 0, the last sale (sale 1) went: it ran",
                          "! check department: the wrong sale was cancelled",
                      }))
        << log.current;
    EXPECT_TRUE(hasLine(w, "> annul sale 1")) << "by its own number, not 0";
}

TEST_F(Logged, MemoryReadsSayWhatTheyRead) {
    // The serial number is logged as its four bytes in hex, and the version byte 23 as its two
    // digits, 2.3.
    mem().write(Zelvar15Space::Tape, 0xBF80, Bytes{0x00, 0x12, 0xAB, 0x0F});
    mem().set(Zelvar15Space::Settings, 0x07FF, 0x23);
    tape.openShift(sim::ShortDateTime{1, 7, 24, 10, 9, 0});
    clear();
    std::string version, fm, serial;
    int fiscal = 0, base = 0, digits = 0, session = 0;
    ASSERT_EQ(GetStatus(link, version, fm, serial, fiscal, base, digits, session), kOk);
    for (const char* what : {"> read tape 0xBF80 serial number, 4 bytes, attempt 1/10", "< serial 0012AB0F",
                             "> read settings 0x07FF program version, 1 byte, attempt 1/10", "< version 2.3",
                             "> read fiscal-memory version, attempt 1/10", "< not fiscalised",
                             "< extension module present", "< a shift is open"})
        EXPECT_TRUE(saysWhat(what)) << what << "\n" << log.current;

    clear();
    sales.SetPrice(1, "x");   // reads the whole shift record to see whether 24 hours have passed
    EXPECT_TRUE(saysWhat("< shift opened 01.07.24 10:09")) << log.current;

    clear();
    int h = 0, m = 0, s = 0;
    ASSERT_EQ(GetTime(link, h, m, s), kOk);
    EXPECT_TRUE(saysWhat("> read time, attempt 1/10")) << log.current;
    // The time depends on the simulated clock, so only the start of the line is compared.
    EXPECT_EQ(whats().back().rfind("< time ", 0), 0u) << log.current;

    clear();
    double cash = 0;
    ASSERT_EQ(GetSumm(link, cash), kOk);
    EXPECT_TRUE(saysWhat("> read settings 0x0134 money counter 1, 5 bytes, attempt 1/10")) << log.current;
    // One read takes 42 records of 6 bytes, which makes the 252 bytes; with no sale made the log
    // says "none".
    EXPECT_TRUE(saysWhat("> read tape 0x0080 tape A records 0-41, 252 bytes, attempt 1/10")) << log.current;
    EXPECT_TRUE(saysWhat("< records: none")) << log.current;
}

TEST_F(Logged, WritesShowTheValueAndTheAcknowledgement) {
    // A caption is written byte by byte, the sign first and the characters from the next address
    // on. The register acknowledges a byte by sending it back, so "A" is answered with 41.
    clear();
    ASSERT_EQ(SetCaption(link, 1, "AB", 0), kOk);
    EXPECT_TRUE(saysWhat("> write settings 0x0054 caption 1 sign = 00, attempt 1/10")) << log.current;
    EXPECT_TRUE(saysWhat("> write settings 0x0055 caption 1 character 1 = 41, attempt 1/10"));
    EXPECT_TRUE(has("< 41 | acknowledged"));

    // The sign byte 00 comes first and is not acknowledged in any of its ten attempts. The call
    // then gives up with kNoLink and shows the message box, which the log quotes.
    model.faults().inject(Zelvar15Fault::NoWriteAck);
    clear();
    EXPECT_EQ(SetCaption(link, 1, "AB", 0), kNoLink);
    EXPECT_TRUE(saysWhat("< wrong acknowledgement, expected 00")) << log.current;
    EXPECT_TRUE(saysWhat("! 10 writes not acknowledged: message box \"Ошибка записи!\"")) << log.current;
    model.faults().clear();

    clear();
    // PLUs are numbered from 1, so PLU 10 has nine entries before it: 9 x 16 bytes give 0x0090 for
    // the name, and 9 x 4 bytes after 0x7900 give 0x7924 for the price.
    ASSERT_EQ(SetRecord(link, 10, u8("Молоко"), "4601234567893", 54.9, 3, 0), kOk);
    EXPECT_TRUE(saysWhat("> write PLU names 0x0090 PLU 10 name, 16 bytes, attempt 1/10")) << log.current;
    EXPECT_TRUE(saysWhat("> name \"Молоко\", barcode 4601234567893 and check byte")) << log.current;
    EXPECT_TRUE(saysWhat("> write tape 0x7924 PLU 10 price, 4 bytes, attempt 1/10"));
    EXPECT_TRUE(saysWhat("> price 54.90, department 3, sign 0 and check byte"));
    EXPECT_TRUE(saysWhat("< acknowledged"));
}

TEST_F(Logged, UnsolicitedMessagesAndStrayBytes) {
    clear();
    EXPECT_EQ(link.PollUnsolicited(), "") << "an empty poll";
    EXPECT_EQ(log.current, "") << "logs nothing: it runs every 200 ms";

    // The register sends twelve digits and the thirteenth is the EAN-13 check digit: 24 + 3 x 31 =
    // 117, and 3 more reach 120. The clock must move on before the poll so that the bytes have
    // arrived.
    model.sendBarcode("460123456789");
    sys.clock().advanceBy(50);
    EXPECT_EQ(link.PollUnsolicited(), "4601234567893");
    // Sent for device 12 while the link is set to 7, so the poll returns nothing, but the log
    // still records what was ignored.
    model.sendBarcode("460123456789", 12);
    sys.clock().advanceBy(50);
    link.SetDeviceAddress(7);
    EXPECT_EQ(link.PollUnsolicited(), "");
    model.sendPrintRequest();
    sys.clock().advanceBy(50);
    EXPECT_EQ(link.PollUnsolicited(), "FF");
    EXPECT_EQ(whats(), (Strings{
                           "< barcode 4601234567893 scanned at the register",
                           "< barcode message for device 000012: not this one, ignored",
                           "< print request",
                       }));
    // Three address bytes, the twelve digits in six bytes, and the check byte: the digits sum to
    // 19F, whose low byte 9F leaves 60 from FF.
    EXPECT_TRUE(has("< 00 00 00 46 01 23 45 67 89 60 | barcode 4601234567893 scanned at the register"));

    // Bytes that came late are purged before the next header, and counted.
    link.SetDeviceAddress(0);
    // A print request is a single byte and neither of these is polled, so two bytes wait on the
    // line. Left there, the first could be read as the echo of the next header.
    model.sendPrintRequest();
    model.sendPrintRequest();
    sys.clock().advanceBy(50);
    clear();
    EXPECT_EQ(link.CheckLink(), 0);
    EXPECT_EQ(whats(), (Strings{"! purged 2 stray bytes", "> link check, attempt 1/3", "< echo right"}));
}

// ---- passwords ----

TEST_F(Logged, NoPasswordReachesTheLog) {
    // The mode password 918273 travels as 00 00 00 91 82 73; a stored password
    // 5A C3 96 (5948310) is read back from 0x0128.
    mem().write(Zelvar15Space::Settings, 0x0128, Bytes{0x5A, 0xC3, 0x96});
    clear();
    sales.SendModePassword(918273);
    int stored = 0;
    ASSERT_EQ(GetPassword(link, 0, stored), kOk);
    // The three bytes form one number, high byte first: 5A C3 96 hex is 5948310.
    ASSERT_EQ(stored, 5948310);
    model.faults().inject(Zelvar15Fault::WrongExecuteAck, 2);
    sales.SendModePassword(918273);   // echoes wrong: sent again
    model.faults().clear();
    // The call before the fault gives one block. In the second call cycles 1 and 2 are refused and
    // cycle 3 gets through, which gives the other.
    ASSERT_EQ(model.executes().size(), 2u) << "two blocks reached the register";

    // Both passwords are searched for as decimal numbers, as the bytes on the line and as pairs of
    // those bytes, so a part of one in the log fails too.
    for (const char* secret : {"918273", "91 82 73", "91 82", "82 73", "5948310", "5A C3 96", "5A C3", "C3 96"})
        EXPECT_EQ(log.current.find(secret), std::string::npos) << secret << "\n" << log.current;
    const Strings l = lines();
    // Only the command byte 00 is shown. The sum at the end is masked with the digits, and its
    // echo is left out as well, because the sum says something about the password.
    EXPECT_TRUE(hasLine(l, "> 00 ** ** ** ** ** ** ** | mode password")) << log.current;
    EXPECT_TRUE(hasLine(l, "> 00 ** ** ** ** ** ** ** | mode password, cycle 3")) << log.current;
    EXPECT_TRUE(hasLine(l, "< | echo right (not shown)"));
    EXPECT_TRUE(hasLine(l, "< | echo wrong (not shown): the block may have run"));
    EXPECT_TRUE(hasLine(l, "> 00 00 00 01 01 28 03 D2 | read settings 0x0128 stored password 0, 3 bytes, attempt 1/10"));
    // The four bytes are the three of the password and their check byte, which is derived from
    // them and so hidden too.
    EXPECT_TRUE(hasLine(l, "< | 4 bytes not shown (secret), check byte right")) << log.current;
}

TEST(RegisterNames, AnyBytesAtAnyAddressAreDescribedSafelyAndPasswordsNever) {
    const LinkDescriber& names = RegisterNames();
    std::vector<std::uint8_t> bytes(256);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated. The unsigned
    // product wraps by definition.
    unsigned seed = 12345;
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    const std::uint8_t commands[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0B, 0x0C};
    // No length may exceed the 256 bytes of the buffer above, since Data is given a pointer and
    // this count.
    const std::size_t lengths[] = {1, 2, 3, 4, 5, 6, 8, 16, 17, 19, 24, 252, 256};
    std::size_t described = 0;
    for (std::uint8_t command : commands) {
        // Commands 01 and 02 reach the passwords, so they are tried at every address; for the
        // others every seventh address keeps the run short.
        for (std::uint32_t address = 0; address < 0x10000; address += (command <= 0x02 ? 1 : 7)) {
            for (std::size_t n : lengths) {
                const auto a = static_cast<std::uint16_t>(address);
                const std::string what = names.Data(command, a, bytes.data(), n);
                described += what.empty() ? 0 : 1;
                // True when the bytes a to a + n - 1 touch 0x011F to 0x0133. One byte at 0x011E
                // gives a + n = 0x011F and is not secret; two bytes from there are. The sum is
                // computed wider than 16 bits, so a range at the top of memory does not wrap round
                // to a low address.
                const bool secret = (command == 0x01 || command == 0x02) && a < 0x0134 && a + n > 0x011F;
                EXPECT_EQ(names.SecretMemory(command, a, static_cast<int>(n)), secret) << command << " " << a;
                if (secret) {
                    EXPECT_EQ(what, "") << a << " " << n;
                }
            }
        }
    }
    // Guards the loop itself: if Data returned nothing for every input, the checks for secrets
    // would pass without proving anything.
    EXPECT_GT(described, 1000u);
    EXPECT_EQ(names.Header(0x02, 0x0128, 0x5A), "write settings 0x0128 stored password 0 = **");
    EXPECT_EQ(names.Header(0x0A, 0, 0xFD), "speed switch to 19200 baud");
}

// ---- the log changes nothing ----

enum class LogMode { Off, On, FailOpen, FailWrite };

// One complete register setup for a run. The order of the members matters: reg uses sys and
// alerts, so it is declared after them and destroyed before them. It is created in the
// constructor's body, once the log and its failures are set up. In Off mode the log is not even
// asked for, and the pointer stays null.
struct World {
    explicit World(LogMode mode) {
        if (mode != LogMode::Off) {
            sim::MemoryLog& l = sys.exchangeLog("kassin");
            l.failOpen = mode == LogMode::FailOpen;
            l.failWrite = mode == LogMode::FailWrite;
            log = &l;
        }
        reg = std::make_unique<Zelvar15Register>(sys, alerts);
    }
    sim::VirtualSystem sys{1000};
    sim::Zelvar15Model model;
    sim::SimulatedLine& line = sys.ports().attach(kPort, model);
    RecordingLinkAlerts alerts;
    std::unique_ptr<Zelvar15Register> reg;
    sim::MemoryLog* log = nullptr;
};

// Holds copies, since the World they come from ends with RunSale. All but logText must be equal in
// every log mode.
struct Outcome {
    std::vector<Bytes> frames;
    std::vector<std::string> answers;
    std::vector<std::string> executes;
    std::size_t alerts = 0;
    std::string logText;
};

// A sale with a lost acknowledgement and wrong echoes, the cash total, a
// barcode and a print request, the stored password, a silent register.
Outcome RunSale(LogMode mode) {
    World w(mode);
    Outcome out;
    RegisterLink& link = w.reg->link;
    SalesCommands& sales = w.reg->sales;
    // Records each call's name with its code, so a difference between two runs shows which call it
    // belongs to.
    const auto answer = [&out](const std::string& what, int code) { out.answers.push_back(what + " " + std::to_string(code)); };
    answer("open", link.OpenLink(kPort, 0));
    answer("mode", sales.SendModePassword(1));
    answer("price", sales.SetPrice(12.34, u8("Хлеб")));
    answer("quantity", sales.SetQuantity(2));
    w.model.faults().inject(Zelvar15Fault::LostExecuteAck, 1);
    answer("department", sales.SetDepartment(1));
    w.model.faults().inject(Zelvar15Fault::WrongEcho, 2);
    answer("close", sales.CloseCheckDelivery(30));
    double cash = 0;
    answer("summ", GetSumm(link, cash));
    out.answers.push_back(std::to_string(cash));
    w.model.sendBarcode("460123456789");
    w.sys.clock().advanceBy(50);
    out.answers.push_back(link.PollUnsolicited());
    w.model.sendPrintRequest();
    w.sys.clock().advanceBy(50);
    out.answers.push_back(link.PollUnsolicited());
    int password = 0;
    answer("password", GetPassword(link, 3, password));
    out.answers.push_back(std::to_string(password));
    // Given without a count, this fault would last, so it is cleared below before the register is
    // made silent; each of the two calls then meets one kind of failure.
    w.model.faults().inject(Zelvar15Fault::BadBlockCheck);
    int registerMode = 0;
    answer("bad blocks", sales.ReadMode(registerMode));
    w.model.faults().clear();
    w.model.faults().inject(Zelvar15Fault::Silent);
    answer("silent", sales.CloseCheck());
    out.frames = w.line.framesToDevice();
    for (const sim::Zelvar15Execute& e : w.model.executes())
        out.executes.push_back(hexText(Bytes{e.code}) + " " + hexText(e.data.data(), e.data.size()) + " -> " +
                               hexText(e.reply));
    out.alerts = w.alerts.shown.size();
    // Stays empty in Off mode, where there is no log to read.
    if (w.log) out.logText = w.log->current;
    return out;
}

TEST(ExchangeLogChangesNothing, TheSameBytesAndAnswersWithTheLogOffOnOrFailing) {
    const Outcome off = RunSale(LogMode::Off);
    // These checks make sure that the baseline did real work: the mode password (entry 1) and the
    // cash total (entry 6) were answered with 0. Otherwise four runs that failed alike would count
    // as equal.
    ASSERT_GT(off.frames.size(), 50u);
    ASSERT_EQ(off.answers[1], "mode 0");
    ASSERT_EQ(off.answers[6], "summ 0");
    for (LogMode mode : {LogMode::On, LogMode::FailOpen, LogMode::FailWrite}) {
        const Outcome run = RunSale(mode);
        const int m = static_cast<int>(mode);
        EXPECT_EQ(run.frames, off.frames) << "log mode " << m;
        EXPECT_EQ(run.answers, off.answers) << "log mode " << m;
        EXPECT_EQ(run.executes, off.executes) << "log mode " << m;
        EXPECT_EQ(run.alerts, off.alerts) << "log mode " << m;
        // A log that fails to open or to write must leave no text, while the working one must hold
        // a full record, which shows that the equal runs above were really logged.
        if (mode == LogMode::On)
            EXPECT_GT(run.logText.size(), 10000u);
        else
            EXPECT_EQ(run.logText, "") << "log mode " << m;
    }
}

}  // namespace
