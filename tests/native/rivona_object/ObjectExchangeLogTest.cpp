// The exchange log seen from the host's side: the call lines with their
// arguments, results and the error the call left, the exchanges they
// caused in between, the switch read when the library loads and at each
// TakePort, and a print that answers and goes over the wire the same
// whether the log is off, on or failing.
#include "ObjectRig.h"

#include <algorithm>

#include "rivona/zelvar12/Zelvar12Errors.h"
#include "tests/native/support/ExchangeLogLines.h"

using namespace rvobj;

namespace {

using logtest::logLines;

// Where a line is, at or after `from`; -1 when it is not there.
long indexOf(const std::vector<std::string>& lines, const std::string& expected, long from = 0) {
    const auto it = std::find(lines.begin() + from, lines.end(), expected);
    return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
}

long indexOfPrefix(const std::vector<std::string>& lines, const std::string& prefix, long from = 0) {
    for (long i = from; i < static_cast<long>(lines.size()); ++i)
        if (lines[static_cast<std::size_t>(i)].rfind(prefix, 0) == 0) return i;
    return -1;
}

std::vector<std::string> callLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("= ", 0) == 0) out.push_back(l);
    return out;
}

std::string dump(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

}  // namespace

// The call lines of a short session: names in both languages, arguments as
// the host passed them, results, and "error N: text" for a call that failed
// or "error 0" for one that did not, even while GetFrErr still reports the
// earlier failure. Property writes have no error part; GetFrErr none either.
TEST(ObjectExchangeLog, CallLinesCarryArgumentsResultsAndTheErrorLeft) {
    Rig rig;
    rig.tables("receipt");
    sim::MemoryLog& log = rig.vsys.exchangeLog("rivona");
    rig.takePort();
    rig.set(Obj::kDiscount, I(100));
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 0);
    EXPECT_EQ(rig.errorCode(), 103);
    rig.set(Obj::kDiscount, I(0));
    rig.cashierAfter(700);
    EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), 1) << utf8(rig.errorText());
    EXPECT_EQ(rig.errorCode(), 103) << "the last failure stays";
    EXPECT_EQ(rig.proc(Obj::kFreePort), Answer::Ok);
    const std::vector<std::string> l = logLines(log.current);
    const std::vector<std::string> expected = {
        // The log was off when TakePort was called: its call lines follow
        // its exchanges.
        "= ВыделитьПорт/TakePort() (the log started during the call)",
        "= ВыделитьПорт/TakePort -> 1, error 0",
        "= set Скидка/Discount = \"100\"",
        "= set Скидка/Discount done",
        "= ПечатьЧека/PrnCheck(\"100\")",
        "= ПечатьЧека/PrnCheck -> 0, error 103: Не верное значение скидки. Значение должно лежать в диапазоне 0..99",
        "= ПолучитьНомерОшибки/GetFrErr()",
        "= ПолучитьНомерОшибки/GetFrErr -> 103",
        "= set Скидка/Discount = \"0\"",
        "= set Скидка/Discount done",
        "= ПечатьЧека/PrnCheck(\"100\")",
        "= ПечатьЧека/PrnCheck -> 1, error 0",
        "= ПолучитьНомерОшибки/GetFrErr()",
        "= ПолучитьНомерОшибки/GetFrErr -> 103",
        "= ОсвободитьПорт/FreePort()",
        "= ОсвободитьПорт/FreePort -> error 0",
    };
    EXPECT_EQ(callLines(l), expected) << dump(l);
    // The print's exchanges lie between its two call lines, the port's
    // closing after FreePort's.
    const long first = indexOf(l, "= ПечатьЧека/PrnCheck(\"100\")");
    const long call = indexOf(l, "= ПечатьЧека/PrnCheck(\"100\")", first + 1);
    const long answer = indexOf(l, "= ПечатьЧека/PrnCheck -> 1, error 0");
    ASSERT_GE(call, 0);
    ASSERT_GT(answer, call);
    for (const char* step : {"! waiting for the cashier's request, a poll every 400 ms", "! the cashier's request seen",
                             "! \"ВВ\" sent: the register prints", "! payment records after the print: "}) {
        const long at = indexOfPrefix(l, step, call);
        EXPECT_GT(at, call) << step << "\n" << dump(l);
        EXPECT_LT(at, answer) << step << "\n" << dump(l);
    }
    EXPECT_EQ(indexOfPrefix(l, "! waiting for the cashier's request"), indexOfPrefix(l, "! waiting", call))
        << "the refused print did not wait";
    EXPECT_GT(indexOf(l, "! COM3 closed"), indexOf(l, "= ОсвободитьПорт/FreePort()"));
}

// A device failure whose text has a line break stays on one line.
TEST(ObjectExchangeLog, ADeviceFailureShowsItsCodeAndTextOnOneLine) {
    sim::Zelvar12Options o;
    o.discountMode = true;
    o.integerMode = true;
    Rig rig(o);
    sim::MemoryLog& log = rig.vsys.exchangeLog("rivona");
    rig.process.Device.Log().reopen();  // on from the library's start
    EXPECT_EQ(rig.result(Obj::kTakePort), 0);
    EXPECT_EQ(rig.errorCode(), 7);
    const std::vector<std::string> l = logLines(log.current);
    EXPECT_GE(indexOf(l, "= ВыделитьПорт/TakePort -> 0, error 7: Необходимо отключить режим работы со скидками "
                         "или включить режим работы \"С запятой\"."),
              0)
        << dump(l);
    EXPECT_GE(indexOf(l, "! discounts on while mode \"С запятой\" is off: error 7"), 0) << dump(l);
}

// A log switched on before the library loads logs from the first call,
// before any port is open.
TEST(ObjectExchangeLog, TheSwitchIsReadWhenTheLibraryLoads) {
    sim::VirtualSystem system;
    sim::MemoryLog& log = system.exchangeLog("rivona");
    TableFiles files;
    rivona::RivonaProcess process(system, files);
    Obj object(process);
    object.onInit({});
    Value result;
    FakeArgs none;
    ASSERT_EQ(object.callFunction(Obj::kLockKKM, none, result), Answer::Ok);
    EXPECT_EQ(result.integer, 0);
    const std::vector<std::string> l = logLines(log.current);
    const std::vector<std::string> expected = {
        "= БлокироватьККМ/LockKKM()",
        "! write block 0xF718 RunByte, 1 byte: the port is not open",
        "! write block 0xF718 RunByte, 1 byte: given up after 25 attempts, error 2",
        "= БлокироватьККМ/LockKKM -> 0, error 2: Ошибка интерфейса с ККМ.",
    };
    EXPECT_EQ(l, expected) << dump(l);
}

// The same sale with the log off, on, unable to write and unable to open:
// the same answers, the same receipt and the same bytes at the same moments
// on the wire.
TEST(ObjectExchangeLog, APrintAnswersAndGoesOverTheWireTheSameWhateverTheLog) {
    enum class Mode { Off, On, FailWrite, FailOpen };
    struct Run {
        int printed = -1, code = -1;
        std::string text;
        std::vector<sim::WireRecord> wire;
        std::vector<std::string> receipt;
        std::size_t logBytes = 0;
    };
    auto run = [](Mode mode) {
        Run r;
        Rig rig;
        rig.tables("receipt");
        if (mode != Mode::Off) {
            sim::MemoryLog& log = rig.vsys.exchangeLog("rivona");
            log.failWrite = mode == Mode::FailWrite;
            log.failOpen = mode == Mode::FailOpen;
        }
        rig.takePort();
        rig.set(Obj::kLinesCount, I(1));
        rig.line.clearLog();
        rig.model.setFault(sim::Zelvar12Model::Fault::Silent, 2, 0x01, 5);  // two lost writes on the way
        rig.cashierAfter(1300);
        r.printed = rig.result(Obj::kPrnCheck, {R(100)});
        r.code = rig.errorCode();
        r.text = rig.errorText();
        r.wire = rig.line.log();
        if (!rig.model.receipts().empty()) r.receipt = rig.model.receipts().back().lines;
        if (mode != Mode::Off) r.logBytes = rig.vsys.exchangeLog("rivona").current.size();
        return r;
    };
    const Run off = run(Mode::Off);
    EXPECT_EQ(off.printed, 1) << utf8(off.text);
    EXPECT_FALSE(off.receipt.empty());
    for (Mode mode : {Mode::On, Mode::FailWrite, Mode::FailOpen}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const Run other = run(mode);
        EXPECT_EQ(other.printed, off.printed);
        EXPECT_EQ(other.code, off.code);
        EXPECT_EQ(other.text, off.text);
        EXPECT_EQ(other.receipt, off.receipt);
        EXPECT_EQ(sim::firstDifference(other.wire, off.wire), "");
        if (mode == Mode::On) EXPECT_GT(other.logBytes, 10000u);
        else EXPECT_EQ(other.logBytes, 0u);
    }
}
