// The write that runs "ВВ" on a line that spoils its acknowledgement, its
// data byte or its echo, on every reading the simulator offers of what the
// documents leave open: the register prints at most once, because the run value is
// written again only while RunByte and the payment records show it did not
// reach the register; and a run write that never gets through ends the
// print at once with code 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "sim/core/LineFaults.h"
#include "sim/zelvar12/Zelvar12Readings.h"
#include "tests/native/support/ExchangeLogLines.h"

using namespace rvtest;
using namespace rivona;

namespace {

constexpr std::uint8_t kWriteCommand = 0x01;
constexpr std::uint8_t kEnterCode = 0x1F;

struct Register {
    const sim::Zelvar12Variant* variant;
    std::uint8_t versionByte;
};

std::string name(const Register& s) {
    std::string n = std::string(s.variant->name) + (s.versionByte == 0x22 ? "_22" : "_23");
    std::replace_if(n.begin(), n.end(), [](char c) { return c == '-' || c == '+'; }, '_');
    return n;
}

void PrintTo(const Register& r, std::ostream* os) { *os << name(r); }

std::vector<Register> registers() {
    std::vector<Register> out;
    for (const sim::Zelvar12Variant& v : sim::zelvar12Variants())
        for (std::uint8_t version : {0x23, 0x22}) out.push_back({&v, version});
    return out;
}

// One receipt, requested by the cashier and served by the poll as in a
// print method: the keyboard is locked for the transfer, as it is there.
struct Receipt {
    explicit Receipt(const Register& s, bool logged = false) : rig(firmware(s.versionByte)) {
        rig.model.useVariant(*s.variant);
        if (logged) log = &rig.sys.exchangeLog("rivona");
        rig.open();
        fillSample(rig.dev.Receipt());
    }
    bool logHas(const std::string& text) const {
        const std::vector<std::string> lines = logtest::logLines(log->current);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    void print() {
        rig.model.pressCashierRequest();
        start = rig.sys.clock().now();
        rig.dev.StartWaiting();
        rig.pumpWhileWaiting();
        took = rig.sys.clock().now() - start;
        rig.sys.clock().advanceBy(30000);  // a print the register makes late still shows
    }
    // The run writes of the register's working memory after "ВВ" was loaded
    // (each a data phase the register completed), by their data.
    std::vector<Bytes> runByteWritesAfterEnterLoaded() const {
        std::vector<Bytes> out;
        bool loaded = false;
        for (const auto& w : rig.model.writes()) {
            if (w.space == Space::Working && w.address == rig.model.map().keyBuffer && w.bytes == Bytes{kEnterCode})
                loaded = true;
            else if (loaded && w.space == Space::Working && w.address == rig.model.map().runByte)
                out.push_back(w.bytes);
        }
        return out;
    }
    std::size_t runsOfValue(std::uint8_t value) const {
        const auto all = runByteWritesAfterEnterLoaded();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), Bytes{value}));
    }
    Rig rig;
    sim::MemoryLog* log = nullptr;
    std::uint64_t start = 0, took = 0;
};

// Where the bytes of the run write of "ВВ" lie in a clean run's traffic,
// counted from the moment the port was opened: its frame's
// acknowledgement and its echo from the register, its data byte to it.
struct RunWriteBytes {
    std::uint64_t ack = 0, data = 0, echo = 0;
};

RunWriteBytes locateEnterRunWrite(const Register& s) {
    Receipt clean(s);
    clean.print();
    EXPECT_EQ(clean.rig.model.receipts().size(), 1u);
    const std::uint16_t runByte = clean.rig.model.map().runByte;
    const Bytes lead(6, 0xF0);
    std::uint64_t to = 0, from = 0;
    std::optional<RunWriteBytes> last;
    enum { Idle, Frame, Data } state = Idle;
    RunWriteBytes at;
    for (const sim::WireRecord& r : clean.rig.line.log()) {
        if (r.kind == sim::WireRecord::Kind::ToDevice) {
            const bool frame = r.bytes.size() == 13 && std::equal(lead.begin(), lead.end(), r.bytes.begin()) &&
                               r.bytes[6] == kWriteCommand && r.bytes[7] == (runByte & 0xFF) && r.bytes[8] == (runByte >> 8);
            if (frame) {
                state = Frame;
            } else if (state == Frame && r.bytes == Bytes{clean.rig.model.map().runValue}) {
                at.data = to;
                state = Data;
            } else {
                state = Idle;
            }
            to += r.bytes.size();
        } else if (r.kind == sim::WireRecord::Kind::FromDevice) {
            if (state == Frame) at.ack = from;
            if (state == Data) {
                at.echo = from;
                last = at;  // the last run write of the receipt is the one of "ВВ"
                state = Idle;
            }
            from += r.bytes.size();
        }
    }
    EXPECT_TRUE(last.has_value());
    return last.value_or(RunWriteBytes{});
}

class RunWrite : public ::testing::TestWithParam<Register> {};

}  // namespace

// A doubled acknowledgement turns up where the echo should be, and a flipped
// echo is wrong: the register took the run value both times, and a register
// that runs its key buffer on every run write would print again if it were
// written again. A flipped acknowledgement keeps the data byte back, and a
// lost or flipped data byte never is the run value: those are written again.
TEST_P(RunWrite, TheRunOfEnterIsWrittenAgainOnlyWhenItDidNotReachTheRegister) {
    const Register& s = GetParam();
    const RunWriteBytes at = locateEnterRunWrite(s);
    const std::uint8_t run = s.versionByte == 0x22 ? 0x02 : 0x16, lock = s.versionByte == 0x22 ? 0x01 : 0x0B;
    struct Case {
        const char* what;
        sim::LineFault fault;
        std::size_t runWrites;  // completed run-value writes of "ВВ"
        std::size_t receipts;
        ErrorCode code;
    };
    const Case cases[] = {
        {"doubled acknowledgement", {sim::FaultKind::Duplicate, sim::FaultDirection::FromDevice, at.ack}, 1, 1, kErrOk},
        {"flipped echo", {sim::FaultKind::Flip, sim::FaultDirection::FromDevice, at.echo, 0x01}, 1, 1, kErrOk},
        {"lost echo", {sim::FaultKind::Drop, sim::FaultDirection::FromDevice, at.echo}, 1, 1, kErrOk},
        {"flipped acknowledgement", {sim::FaultKind::Flip, sim::FaultDirection::FromDevice, at.ack, 0x10}, 1, 1, kErrOk},
        {"lost data byte", {sim::FaultKind::Drop, sim::FaultDirection::ToDevice, at.data}, 1, 1, kErrOk},
        {"data byte flipped into the lock value",
         {sim::FaultKind::Flip, sim::FaultDirection::ToDevice, at.data, static_cast<std::uint8_t>(run ^ lock)}, 1, 1,
         kErrOk},
        // RunByte then holds a value the documents do not give: the run may
        // have started for all the driver can tell, so it is not written
        // again; nothing confirms a print and the answer is "possibly printed".
        {"data byte flipped into a value RunByte never holds",
         {sim::FaultKind::Flip, sim::FaultDirection::ToDevice, at.data, 0xEA}, 0, 0, kErrOutcomeUnknown},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Receipt r(s);
        r.rig.line.setFault(k.fault);
        r.print();
        ASSERT_TRUE(r.rig.line.faults()->fired());
        EXPECT_EQ(r.rig.model.receipts().size(), k.receipts) << "printed at most once";
        EXPECT_EQ(r.rig.dev.TransferOutcome(), k.code);
        EXPECT_EQ(r.rig.dev.Receipt().PurchaseCount(), k.code == kErrOk ? 0 : 2) << "a confirmed print empties the image";
        EXPECT_EQ(r.runsOfValue(run), k.runWrites);
        EXPECT_FALSE(r.rig.dev.IsWaiting());
    }
}

// Every write of the run value of "ВВ" goes unacknowledged, or is echoed
// wrong and not stored: RunByte keeps the lock value and no payment record
// comes. The print fails with 2 within seconds, not after the 240 s key
// wait; nothing was printed, the image stays, and the log says why.
TEST_P(RunWrite, ARunWriteThatNeverReachesTheRegisterFailsAtOnceWith2) {
    const Register& s = GetParam();
    // How many RunByte writes come before the first of "ВВ"'s run, from a
    // clean run: the lock, the run of "СБ" (and ".,00") and the locks after them.
    int runByteWrites = 0;
    {
        Receipt clean(s);
        clean.print();
        const sim::Zelvar12SimMap& m = clean.rig.model.map();
        bool loaded = false;
        for (const auto& w : clean.rig.model.writes()) {
            if (w.space != Space::Working) continue;
            if (w.address == m.keyBuffer && w.bytes == Bytes{kEnterCode}) loaded = true;
            if (w.address != m.runByte) continue;
            if (loaded && w.bytes == Bytes{m.runValue}) break;
            ++runByteWrites;
        }
        ASSERT_GE(runByteWrites, 3);
    }
    struct Case {
        const char* what;
        Fault fault;
        const char* lastWitness;  // the log's note about the last attempt's witnesses; null: none read
    };
    for (const Case& k : {Case{"no acknowledgement", Fault::Silent, nullptr},
                          Case{"a wrong echo, nothing stored", Fault::BadEcho, "written again: the register did not get the run of \"ВВ\""}}) {
        SCOPED_TRACE(k.what);
        Receipt r(s, true);
        r.rig.model.setFault(k.fault, Zelvar12Device::kAttempts, kWriteCommand, runByteWrites, r.rig.model.map().runByte);
        r.print();
        EXPECT_EQ(r.rig.dev.TransferOutcome(), kErrInterface);
        EXPECT_TRUE(r.rig.model.receipts().empty());
        EXPECT_EQ(r.rig.dev.Receipt().PurchaseCount(), 2) << "the image stays for the next attempt";
        EXPECT_FALSE(r.rig.dev.Transfer().PrintRequested());
        EXPECT_LT(r.took, 30000u) << "no 240 s wait for a run that never started";
        EXPECT_FALSE(r.rig.model.keyboardLocked()) << "the keyboard is given back";
        EXPECT_TRUE(r.logHas("! run of \"ВВ\": given up after 25 attempts; the run value never reached the register, error 2"));
        EXPECT_TRUE(r.logHas("! not printed: \"ВВ\" was never run, error 2"));
        EXPECT_FALSE(r.logHas("payment records after the print")) << "no completion check";
        if (k.lastWitness) {
            const std::string before = common::hexByte(s.versionByte == 0x22 ? 0x01 : 0x0B);
            const std::string records = std::to_string(r.rig.dev.SavedPaymentCount());
            EXPECT_TRUE(r.logHas("! RunByte " + before + " (before the write " + before + "), payment records " +
                                 records + " (before " + records + "): " + k.lastWitness));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReading, RunWrite, ::testing::ValuesIn(registers()),
                         [](const ::testing::TestParamInfo<Register>& p) { return name(p.param); });

// A register that shows the lock value in RunByte for a while after it
// printed (the documents say it sets 0): after the run's echo is lost,
// RunByte says the run did not arrive and the payment records say it
// printed. The records win, the log has both, and the run is not written
// again on a register that would print it again.
TEST(RunWriteWitnesses, WhenRunByteAndThePaymentRecordsDisagreeBothAreLoggedAndTheRunIsNotRepeated) {
    const Register reg{sim::findZelvar12Variant("prints-again"), 0x23};
    ASSERT_NE(reg.variant, nullptr);
    const RunWriteBytes at = locateEnterRunWrite(reg);
    Receipt r(reg, true);
    r.rig.line.setFault({sim::FaultKind::Drop, sim::FaultDirection::FromDevice, at.echo});
    const std::uint16_t runByte = r.rig.model.map().runByte;
    r.rig.model.onEvent = [&](const std::string& e) {
        if (e != "KEYS ВВ") return;
        r.rig.line.schedule(1, [&] { r.rig.model.setMemory(runByte, Bytes{0x0B}); });
        r.rig.line.schedule(300, [&] { r.rig.model.setMemory(runByte, Bytes{0}); });
    };
    r.print();
    EXPECT_EQ(r.rig.model.receipts().size(), 1u);
    EXPECT_EQ(r.rig.dev.TransferOutcome(), kErrOk);
    EXPECT_EQ(r.runsOfValue(0x16), 1u);
    const std::string before = std::to_string(r.rig.dev.SavedPaymentCount());
    const std::string after = std::to_string(r.rig.dev.SavedPaymentCount() + 2);
    EXPECT_TRUE(r.logHas("! RunByte 0B (before the write 0B), payment records " + after + " (before " + before +
                         "): RunByte says no run, the payment records say the register ran \"ВВ\""))
        << r.log->current;
}
