// The exchange log of the device side: the exact lines of a request, its
// acknowledgement and reply, the attempt numbers of retries and how each
// attempt failed, the names and decoded values of a receipt's blocks, the
// read-back and print outcomes; and a receipt that goes over the wire the
// same whether the log is off, on or failing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "tests/native/support/ExchangeLogLines.h"

using namespace rvtest;
using namespace rivona;

namespace {

using logtest::logLines;

// A bytes line as logLines gives it: the mark, the bytes, the text.
std::string line(char mark, const std::string& hex, const std::string& what) {
    return std::string(1, mark) + " " + hex + " | " + what;
}

bool has(const std::vector<std::string>& lines, const std::string& expected) {
    return std::find(lines.begin(), lines.end(), expected) != lines.end();
}

// Lines that contain `part`, in order.
std::vector<std::string> containing(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

std::string dump(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Switches the log on in memory and opens the link (Open rereads the switch).
sim::MemoryLog& openWithLog(Rig& rig) {
    sim::MemoryLog& log = rig.sys.exchangeLog("rivona");
    rig.open();
    return log;
}

}  // namespace

// Open: the identification request, its acknowledgement and the decoded
// version, and the two settings reads with their meaning, per firmware and mode.
TEST(Zelvar12ExchangeLog, OpenLogsTheRequestsTheirAcknowledgementsAndTheDecodedReplies) {
    struct Case {
        std::uint8_t version;
        bool integerMode;
        bool discountMode;
        const char* identityReply;
        const char* firmware;
        const char* commaReply;
        const char* discountReply;
        const char* summary;
    };
    const Case cases[] = {
        {0x23, false, false, "23 01 24", "check right: firmware 2.3", "01 01", "01 01",
         "! COM1: firmware 2.3, sums with kopecks, discounts off"},
        {0x22, false, true, "22 01 23", "check right: firmware 2.2", "01 01", "11 11",
         "! COM1: firmware 2.2, sums with kopecks, discounts on"},
        {0x22, true, false, "22 01 23", "check right: firmware 2.2", "00 00", "01 01",
         "! COM1: firmware 2.2, sums in whole units, discounts off"},
    };
    for (const Case& k : cases) {
        sim::Zelvar12Options o = firmware(k.version);
        o.integerMode = k.integerMode;
        o.discountMode = k.discountMode;
        Rig rig(o);
        sim::MemoryLog& log = rig.sys.exchangeLog("rivona");
        ASSERT_TRUE(rig.dev.Open());
        const std::vector<std::string> l = logLines(log.current);
        const std::string comma = std::string("check right: mode \"С запятой\" ") +
                                  (k.integerMode ? "off: whole units" : "on");
        const std::string discount = std::string("check right: parameter \"Разрешение скидки\" ") +
                                     (k.discountMode ? "on" : "off");
        const std::vector<std::string> expected = {
            "! COM1 opened at 10416 baud, 8N1",
            line('>', "F0 F0 F0 F0 F0 F0 00 FD FF 02 0F 0F E3", "read identity 0xFFFD version, 2 bytes, attempt 1"),
            line('<', "E3", "acknowledgement right"),
            line('<', k.identityReply, k.firmware),
            line('>', "F0 F0 F0 F0 F0 F0 04 FA F2 01 0F 0F F0", "read block 0xF2FA CommaModeByte, 1 byte, attempt 1"),
            line('<', "F0", "acknowledgement right"),
            line('<', k.commaReply, comma),
            line('>', "F0 F0 F0 F0 F0 F0 04 12 F0 01 0F 0F DA", "read block 0xF012 DiscountModeByte, 1 byte, attempt 1"),
            line('<', "DA", "acknowledgement right"),
            line('<', k.discountReply, discount),
            k.summary,
        };
        EXPECT_EQ(l, expected) << dump(l);
    }
}

// Each way an attempt can fail shows on its own line, and the retry carries
// the next attempt number after the line has been waited quiet.
TEST(Zelvar12ExchangeLog, AFailedAttemptSaysHowAndTheRetryCountsOn) {
    struct Case {
        Fault fault;
        bool write;          // a one-byte write instead of the register-number read
        const char* failure; // the line that ends attempt 1
    };
    // The register-number read: F0 x 6, 04 82 F0 04 0F 0F 67, bytes 12 34 56 78 (sum 0x114); the
    // write: RunByte, data 0B.
    const Case cases[] = {
        {Fault::Silent, false, "! no acknowledgement in 50 ms"},
        {Fault::BadAck, false, "acknowledgement wrong, expected 67"},
        {Fault::BadCheck, false, "check wrong, expected 14"},
        {Fault::BadEcho, true, "echo wrong, expected 0B"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.failure);
        Rig rig;
        sim::MemoryLog& log = openWithLog(rig);
        const std::size_t from = logLines(log.current).size();
        rig.model.setFault(k.fault, 1);
        if (k.write) {
            ASSERT_TRUE(rig.dev.LockKeyboard());
        } else {
            int number = 0;
            ASSERT_TRUE(rig.dev.ReadRegisterNumber(number));
            EXPECT_EQ(number, 12345678);
        }
        std::vector<std::string> l = logLines(log.current);
        l.erase(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(from));
        const std::string request = k.write ? "write block 0xF37A RunByte, 1 byte, attempt "
                                            : "read block 0xF082 RegisterNumber, 4 bytes, attempt ";
        const std::vector<std::string> requests = containing(l, request);
        ASSERT_EQ(requests.size(), 2u) << dump(l);
        EXPECT_NE(requests[0].find(request + "1"), std::string::npos);
        EXPECT_NE(requests[1].find(request + "2"), std::string::npos);
        ASSERT_EQ(containing(l, k.failure).size(), 1u) << dump(l);
        // Between the failure and the retry the line was waited quiet.
        const auto failed = std::find_if(l.begin(), l.end(), [&](const std::string& s) {
            return s.find(k.failure) != std::string::npos;
        });
        ASSERT_NE(failed + 1, l.end());
        EXPECT_EQ((failed + 1)->rfind("! line quiet after ", 0), 0u) << dump(l);
        if (k.write) {
            EXPECT_EQ(l.back(), line('<', "0B", "echo right"));
            EXPECT_TRUE(has(l, line('>', "0B", "lock the keyboard"))) << dump(l);
        } else {
            EXPECT_EQ(l.back(), line('<', "12 34 56 78 14", "check right: register number 12345678"));
        }
    }
}

// A register that never answers: 25 attempts, then one line that gives up.
TEST(Zelvar12ExchangeLog, TwentyFiveSilentAttemptsEndInAGiveUpLine) {
    Rig rig;
    rig.model.setFault(Fault::Silent);
    sim::MemoryLog& log = rig.sys.exchangeLog("rivona");
    EXPECT_EQ(rig.dev.Open(), kErrInterface);
    const std::vector<std::string> l = logLines(log.current);
    EXPECT_EQ(containing(l, "read identity 0xFFFD version, 2 bytes, attempt ").size(), 25u);
    EXPECT_EQ(containing(l, "! no acknowledgement in 50 ms").size(), 25u);
    EXPECT_TRUE(has(l, line('>', "F0 F0 F0 F0 F0 F0 00 FD FF 02 0F 0F E3",
                            "read identity 0xFFFD version, 2 bytes, attempt 25")));
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "! read identity 0xFFFD version, 2 bytes: given up after 25 attempts, error 2");
    EXPECT_EQ(l.back(), "! COM1 closed");
}

TEST(Zelvar12ExchangeLog, AnUnsupportedVersionIsNamed) {
    Rig rig(firmware(0x21));
    sim::MemoryLog& log = rig.sys.exchangeLog("rivona");
    EXPECT_FALSE(rig.dev.Open());
    const std::vector<std::string> l = logLines(log.current);
    EXPECT_TRUE(has(l, line('<', "21 01 22", "check right: version byte 0x21: not supported"))) << dump(l);
    EXPECT_TRUE(has(l, "! version byte 21 is not firmware 2.2 or 2.3: error 3")) << dump(l);
}

// A whole receipt: every block by what it holds with its decoded value, the
// payment records before and after, the read-back and the print outcome.
TEST(Zelvar12ExchangeLog, ATransferNamesEachBlockAndDecodesIt) {
    struct Case {
        std::uint8_t version;
        std::vector<std::string> firmwareLines;  // lines only this firmware has
    };
    const Case cases[] = {
        {0x23,
         {line('>', "F0 F0 F0 F0 F0 F0 01 91 F3 06 0F 0F 56", "write block 0xF391 CashTendered, 6 bytes, attempt 1"),
          line('>', "F0 F0 F0 F0 F0 F0 01 CC F0 12 0F 0F 12", "write block 0xF0CC FooterArea, 18 bytes, attempt 1"),
          line('>', "0B", "key 1 ."), line('>', "0A", "key 2 00"),
          line('>', "30", "clock minutes")}},
        {0x22,
         {line('>', "F0 F0 F0 F0 F0 F0 01 93 F3 06 0F 0F 54", "write block 0xF393 CashTendered, 6 bytes, attempt 1"),
          line('>', "F0 F0 F0 F0 F0 F0 03 58 01 01 0F 0F 84", "internal write 0x58 purchase count, 1 byte, attempt 1"),
          line('>', "02", "purchase count 2"), line('>', "05", "state 5"),
          line('>', "30 10", "clock minutes 30, hours 10")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        Rig rig(firmware(k.version));
        rig.model.fillPaymentRecords(4);
        sim::MemoryLog& log = openWithLog(rig);
        fillSample(rig.dev.Receipt());
        ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
        const std::vector<std::string> l = logLines(log.current);
        const std::vector<std::string> common = {
            "! sale receipt: 2 purchase(s), total 63.51, cash 1000.50, 2 header and 1 footer line(s)",
            "! payment records before the print: 5",
            line('>', "99", "purchase 1 kind 0x99: department 2"),
            line('>', "00 00 01 23 40 00 00 15 00", "purchase 1 price 12.34, quantity 1.500"),
            line('>', "01 68 6C 65 62 20 62 65 6C 79 6A 20 20 20 20 20 20 20", "purchase 1 name \"ХЛЕБ БЕЛЫЙ\""),
            line('>', "87", "purchase 2 kind 0x87: department 8, quantity 1"),
            line('>', "F0 F0 F0 F0 F0 F0 01 E2 F3 09 0F 0F 02", "write block 0xF3E2 PriceArea+9, 9 bytes, attempt 1"),
            line('>', "00 00 04 50 00 00 00 10 00", "purchase 2 price 45.00, quantity 1.000"),
            line('>', "01 4D 49 4C 4B 20 20 20 20 20 20 20 20 20 20 20 20 20", "purchase 2 name \"MILK\""),
            line('>', "02 70 72 69 77 65 74 20 20 20 20 20 20 20 20 20 20 20", "header line 1 wide \"ПРИВЕТ\""),
            line('>', "01 6B 61 73 73 61 20 31 20 20 20 20 20 20 20 20 20 20", "header line 2 \"КАССА 1\""),
            line('>', "00", "end of header"),
            line('>', "01 70 6F 6B 61 20 20 20 20 20 20 20 20 20 20 20 20 20", "footer line 1 \"ПОКА\""),
            line('>', "00", "end of footer"),
            line('>', "00 00 00 10 00 50", "cash 1000.50"),
            line('>', "13", "print command"),
            line('>', "1F", "key 1 ВВ"),
            "! \"ВВ\" sent: the register prints",
            "! payment records after the print: 7 (2 new for 2 purchase(s)): print confirmed",
        };
        for (const std::string& expected : common) EXPECT_TRUE(has(l, expected)) << expected << "\n" << dump(l);
        for (const std::string& expected : k.firmwareLines) EXPECT_TRUE(has(l, expected)) << expected << "\n" << dump(l);
        EXPECT_EQ(containing(l, "! read-back matches: ").size(), k.version == 0x22 ? 2u : 1u) << dump(l);
        EXPECT_EQ(containing(l, "check right: read-back").size() > 0, true);
        EXPECT_EQ(containing(l, "! keys \"ВВ\" done after ").size(), 1u) << dump(l);
    }
}

// Whole units: prices and cash without kopecks.
TEST(Zelvar12ExchangeLog, IntegerModeShowsWholeUnits) {
    sim::Zelvar12Options o = firmware(0x23);
    o.integerMode = true;
    Rig rig(o);
    sim::MemoryLog& log = openWithLog(rig);
    ReceiptImage& c = rig.dev.Receipt();
    ASSERT_TRUE(c.AddPurchase(slot("tea", 250, 2, 3)));
    ASSERT_TRUE(c.SetCash(1000));
    ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
    const std::vector<std::string> l = logLines(log.current);
    EXPECT_TRUE(has(l, line('>', "00 00 00 25 00 00 00 20 00", "purchase 1 price 250, quantity 2.000"))) << dump(l);
    EXPECT_TRUE(has(l, line('>', "00 00 00 00 10 00", "cash 1000"))) << dump(l);
    EXPECT_TRUE(has(l, line('>', "9A", "purchase 1 kind 0x9A: department 3"))) << dump(l);
}

// What ends a print that cannot be confirmed, and a read-back that differs.
TEST(Zelvar12ExchangeLog, TheOutcomeOfTheVerifyAndThePrintIsNamed) {
    struct Case {
        const char* what;
        void (*rig)(sim::Zelvar12Model&);
        ErrorCode code;
        const char* outcome;
    };
    const Case cases[] = {
        {"a lost price write", [](sim::Zelvar12Model& m) { m.loseNextWriteAt(0xF3E4); }, kErrImageMismatch,
         "! read-back mismatch at 0xF3E4 (purchase 2 price): written 04, read 00, error 56"},
        {"a record lost", [](sim::Zelvar12Model& m) { m.setLostRecords(1); }, kErrOutcomeUnknown,
         "! payment records after the print: 2 (1 new for 2 purchase(s)): possibly printed, error 31"},
        {"paper out at the print", [](sim::Zelvar12Model& m) { m.setPaperOutAtPrint(true); }, kErrNoPaper,
         "! not printed: no paper, error 5"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Rig rig;
        sim::MemoryLog& log = openWithLog(rig);
        fillSample(rig.dev.Receipt());
        k.rig(rig.model);
        EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), k.code);
        const std::vector<std::string> l = logLines(log.current);
        EXPECT_TRUE(has(l, k.outcome)) << dump(l);
        EXPECT_EQ(containing(l, "print confirmed").size(), 0u) << dump(l);
    }
}

// The register's clock against the PC's, and a refusal before anything is written.
TEST(Zelvar12ExchangeLog, TheClockCheckShowsBothClocks) {
    Rig rig;
    sim::MemoryLog& log = openWithLog(rig);
    rig.setTimes({2024, 5, 14, 10, 30, 0}, {2024, 5, 14, 11, 30, 0});
    fillSample(rig.dev.Receipt());
    EXPECT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrClock);
    const std::vector<std::string> l = logLines(log.current);
    EXPECT_TRUE(has(l, "! register clock 14.05.24 10:30, PC 14.05.24 11:30: the date or hour differs, error 27"))
        << dump(l);
}

// The poll: the status reply with its state and digits, then the request.
TEST(Zelvar12ExchangeLog, ThePollShowsTheStateAndTheDigits) {
    Rig rig;
    sim::MemoryLog& log = openWithLog(rig);
    rig.model.setDisplayDigits("000000001500");
    ASSERT_TRUE(rig.dev.LockKeyboard());  // keeps the transfer's unlock out of the way
    rig.dev.StartWaiting();
    rig.sys.pump().post([&] { rig.model.pressCashierRequest(); }, 1000);
    rig.pumpWhileWaiting();
    EXPECT_EQ(rig.dev.TransferOutcome(), kErrOk);
    const std::vector<std::string> l = logLines(log.current);
    EXPECT_TRUE(has(l, "! waiting for the cashier's request, a poll every 400 ms")) << dump(l);
    EXPECT_TRUE(has(l, line('>', "F0 F0 F0 F0 F0 F0 02 05 01 00 0F 0F D9", "service 0x0105 status poll, attempt 1")));
    EXPECT_TRUE(has(l, line('<', "01 00 00 00 00 15 00 00 00 00 00 16", "state 1, digits 000000001500, check right")))
        << dump(l);
    EXPECT_TRUE(has(l, line('<', "02 00 00 00 00 00 00 00 00 00 00 02", "state 2 (request), digits 000000000000, check right")))
        << dump(l);
    EXPECT_TRUE(has(l, line('<', "00 00", "check right: return flag 0")));
    EXPECT_TRUE(has(l, "! the cashier's request seen"));
    EXPECT_TRUE(has(l, line('>', "00 00 00 00 00 00", "key buffer cleared")));
    EXPECT_TRUE(has(l, line('>', "02", "request seen")));
}

// An acknowledgement held back on the way lets the reply's first byte pass
// for it; the settling before the retry drops the rest and the late byte,
// and says how many.
TEST(Zelvar12ExchangeLog, SettlingTheLineCountsTheBytesItDiscards) {
    Rig rig;
    sim::MemoryLog& log = openWithLog(rig);
    rig.model.setLateReply(55);
    rig.model.setFault(Fault::LateAck, 1);
    int number = 0;
    ASSERT_TRUE(rig.dev.ReadRegisterNumber(number));
    const std::vector<std::string> l = logLines(log.current);
    const std::vector<std::string> expectedTail = {
        line('>', "F0 F0 F0 F0 F0 F0 04 82 F0 04 0F 0F 67", "read block 0xF082 RegisterNumber, 4 bytes, attempt 1"),
        line('<', "12", "acknowledgement wrong, expected 67"),
        "(settling)",
        line('>', "F0 F0 F0 F0 F0 F0 04 82 F0 04 0F 0F 67", "read block 0xF082 RegisterNumber, 4 bytes, attempt 2"),
        line('<', "67", "acknowledgement right"),
        line('<', "12 34 56 78 14", "check right: register number 12345678"),
    };
    ASSERT_GE(l.size(), expectedTail.size()) << dump(l);
    std::vector<std::string> tail(l.end() - static_cast<std::ptrdiff_t>(expectedTail.size()), l.end());
    const std::string settled = tail[2];
    tail[2] = "(settling)";
    EXPECT_EQ(tail, expectedTail) << dump(l);
    // 4 data bytes and the check byte after the false acknowledgement, and the late one.
    EXPECT_EQ(settled.rfind("! line quiet after ", 0), 0u) << settled;
    const std::string dropped = ", 5 stray bytes discarded";
    EXPECT_EQ(settled.substr(settled.size() - std::min(settled.size(), dropped.size())), dropped) << settled;
}

// The log follows its switch at each Open: on since the last one, it starts;
// switched off (its folder gone), it stops.
TEST(Zelvar12ExchangeLog, EachOpenReadsTheSwitchAgain) {
    Rig rig;
    ASSERT_TRUE(rig.dev.Open());
    EXPECT_FALSE(rig.dev.Log().on());
    sim::MemoryLog& log = rig.sys.exchangeLog("rivona");
    int number = 0;
    ASSERT_TRUE(rig.dev.ReadRegisterNumber(number));
    EXPECT_TRUE(log.current.empty()) << "no log before the next Open";
    rig.dev.Close();
    ASSERT_TRUE(rig.dev.Open());
    EXPECT_TRUE(rig.dev.Log().on());
    ASSERT_TRUE(rig.dev.ReadRegisterNumber(number));
    const std::vector<std::string> l = logLines(log.current);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.front(), "! COM1 opened at 10416 baud, 8N1");
    EXPECT_EQ(l.back(), line('<', "12 34 56 78 14", "check right: register number 12345678"));
    log.failOpen = true;
    rig.dev.Close();
    const std::size_t before = log.current.size();
    ASSERT_TRUE(rig.dev.Open());
    EXPECT_FALSE(rig.dev.Log().on());
    EXPECT_EQ(log.current.size(), before);
}

// Each open's header: the port and the firmware once it is known; a close
// has its line, and the next open its header with the firmware read then.
TEST(Zelvar12ExchangeLog, EachOpenHasAHeaderWithThePortAndTheFirmwareAndEachCloseALine) {
    Rig rig;
    sim::MemoryLog& log = rig.sys.exchangeLog("rivona");
    ASSERT_TRUE(rig.dev.Open());
    rig.dev.Close();
    ASSERT_TRUE(rig.dev.Open());
    const logtest::LogText read = logtest::readLog(log.current);
    ASSERT_EQ(read.headers.size(), 2u) << log.current;
    EXPECT_EQ(read.headers[0].driver, "rivona, file version unknown");
    EXPECT_EQ(read.headers[0].settings, "COM1, 10416 baud, firmware unknown");
    const std::string firmware = rig.dev.Version() == 22 ? "2.2" : "2.3";
    EXPECT_EQ(read.headers[1].settings, "COM1, 10416 baud, firmware " + firmware);
    ASSERT_GE(read.headers[1].before, 1u);
    EXPECT_EQ(read.lines[read.headers[1].before - 1], "! COM1 closed");
    EXPECT_EQ(read.lines[read.headers[1].before], "! COM1 opened at 10416 baud, 8N1");
}

// The same receipt, with a bad echo on the way, with the log off, on, unable
// to write and unable to open: the same bytes cross the wire at the same
// moments, the register prints the same receipt, the driver answers the same.
TEST(Zelvar12ExchangeLog, TheLogChangesNothingTheDriverDoes) {
    enum class Mode { Off, On, FailWrite, FailOpen };
    struct Run {
        std::vector<sim::WireRecord> wire;
        std::optional<rivona::Outcome> outcome;
        std::size_t receipts = 0;
        std::vector<std::string> printed;
        std::size_t logBytes = 0;
    };
    auto run = [](Mode mode) {
        Run r;
        Rig rig;
        if (mode != Mode::Off) {
            sim::MemoryLog& log = rig.sys.exchangeLog("rivona");
            log.failWrite = mode == Mode::FailWrite;
            log.failOpen = mode == Mode::FailOpen;
        }
        EXPECT_TRUE(rig.dev.Open());
        fillSample(rig.dev.Receipt());
        rig.model.setFault(Fault::BadEcho, 1, 0x01, 12);
        rig.dev.StartWaiting();
        rig.sys.pump().post([&] { rig.model.pressCashierRequest(); }, 900);
        rig.pumpWhileWaiting();
        r.wire = rig.line.log();
        r.outcome = rig.dev.TransferOutcome();
        r.receipts = rig.model.receipts().size();
        if (!rig.model.receipts().empty()) r.printed = rig.model.receipts().back().lines;
        if (mode != Mode::Off) r.logBytes = rig.sys.exchangeLog("rivona").current.size();
        return r;
    };
    const Run off = run(Mode::Off);
    EXPECT_EQ(off.outcome, kErrOk);
    EXPECT_EQ(off.receipts, 1u);
    for (Mode mode : {Mode::On, Mode::FailWrite, Mode::FailOpen}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const Run other = run(mode);
        EXPECT_EQ(other.outcome, off.outcome);
        EXPECT_EQ(other.receipts, off.receipts);
        EXPECT_EQ(other.printed, off.printed);
        EXPECT_EQ(sim::firstDifference(other.wire, off.wire), "");
        if (mode == Mode::On) EXPECT_GT(other.logBytes, 10000u);
        else EXPECT_EQ(other.logBytes, 0u);
    }
}
