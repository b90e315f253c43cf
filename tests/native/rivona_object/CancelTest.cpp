// Отмена in the wait dialog at each phase of a print, on every reading the
// simulator offers of what the register's documents leave open. Before the
// transfer begins it cancels (101, nothing printed); once it has begun the
// dialog says "Печать чека…" and the answer is what the register did: a
// confirmed print is 1, an unconfirmed one 31, a failure its own code;
// never 101.
#include "ObjectRig.h"

#include <algorithm>

#include "rivona/zelvar12/Zelvar12Errors.h"
#include "sim/zelvar12/Zelvar12Readings.h"
#include "tests/native/support/ExchangeLogLines.h"

using namespace rvobj;

namespace {

struct Register {
    const sim::Zelvar12Variant* variant;
    std::uint8_t versionByte;
};

void PrintTo(const Register& r, std::ostream* os) { *os << r.variant->name << (r.versionByte == 0x22 ? " 2.2" : " 2.3"); }

std::vector<Register> registers() {
    std::vector<Register> out;
    for (const sim::Zelvar12Variant& v : sim::zelvar12Variants())
        for (std::uint8_t version : {0x23, 0x22}) out.push_back({&v, version});
    return out;
}

// When the cashier presses Отмена: at a register event (a prefix of its
// text), or `atMs` into the wait when there is none.
struct Phase {
    const char* what;
    const char* atEvent;       // null: at atMs
    std::uint32_t atMs;
    bool noPaper;              // the transfer fails before the print request
    bool silentAfter;          // the register falls silent at the same moment
    int result, code;
    std::size_t receipts;
    bool printingShown;        // the dialog switched to "Печать чека…"
};

const Phase kPhases[] = {
    {"before the cashier asks", nullptr, 300, false, false, 0, rivona::RivonaObject::kCancelled, 0, false},
    {"in the tick that takes the request", "REQUEST seen", 0, false, false, 0, rivona::RivonaObject::kCancelled, 0,
     false},
    {"during the transfer, before the print request", "LOCK keyboard", 0, false, false, 1, 0, 1, true},
    {"during a transfer that fails before the print request", "LOCK keyboard", 0, true, false, 0, rivona::kErrNoPaper, 0,
     true},
    {"after the print request", "KEYS ВВ", 0, false, false, 1, 0, 1, true},
    {"after the print request, the print unconfirmed", "KEYS ВВ", 0, false, true, 0, rivona::kErrOutcomeUnknown, 1, true},
};

class Cancel : public ::testing::TestWithParam<Register> {};

}  // namespace

TEST_P(Cancel, AtEachPhaseOfAPrint) {
    const Register& reg = GetParam();
    for (const Phase& p : kPhases) {
        SCOPED_TRACE(p.what);
        sim::Zelvar12Options o;
        o.versionByte = reg.versionByte;
        Rig rig(o);
        rig.model.useVariant(*reg.variant);
        rig.tables("receipt");
        sim::MemoryLog& log = rig.vsys.exchangeLog("rivona");
        rig.takePort();
        rig.model.setPaper(!p.noPaper);
        rig.dialog.onShow = [&rig, &p] {
            rig.vsys.pump().post([&rig] { rig.model.pressCashierRequest(); }, p.atEvent ? 1000 : 3000);
            if (!p.atEvent) rig.vsys.pump().post([&rig] { rig.process.Cancel = true; }, p.atMs);
        };
        rig.model.onEvent = [&rig, &p](const std::string& e) {
            if (!p.atEvent || e.rfind(p.atEvent, 0) != 0 || rig.process.Cancel) return;
            rig.process.Cancel = true;
            if (p.silentAfter) rig.model.setFault(sim::Zelvar12Model::Fault::Silent);
        };
        EXPECT_EQ(rig.result(Obj::kPrnCheck, {R(100)}), p.result);
        EXPECT_EQ(rig.errorCode(), p.code) << utf8(rig.errorText());
        EXPECT_TRUE(rig.process.Cancel) << "Отмена was pressed";
        EXPECT_FALSE(rig.process.Device.IsWaiting());
        EXPECT_EQ(rig.dialog.closes, 1);
        EXPECT_EQ(rig.dialog.printing, p.printingShown ? 1 : 0);
        rig.vsys.clock().advanceBy(30000);  // whatever the register still does
        EXPECT_EQ(rig.model.receipts().size(), p.receipts);
        const std::vector<std::string> lines = logtest::logLines(log.current);
        const bool ignoredNoted =
            std::find(lines.begin(), lines.end(), "! Отмена after the transfer had begun: ignored, the register's outcome stands") !=
            lines.end();
        EXPECT_EQ(ignoredNoted, p.printingShown);
        if (p.code == rivona::RivonaObject::kCancelled) {
            EXPECT_EQ(utf8(rig.errorText()), "Вывод чека отменен");
            const std::uint16_t kindArea = rig.model.map().kindArea;
            EXPECT_TRUE(std::none_of(rig.model.writes().begin(), rig.model.writes().end(),
                                     [&](const auto& w) { return w.address == kindArea; }))
                << "nothing of the receipt was written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReading, Cancel, ::testing::ValuesIn(registers()),
                         [](const ::testing::TestParamInfo<Register>& p) {
                             std::string n = std::string(p.param.variant->name) + (p.param.versionByte == 0x22 ? "_22" : "_23");
                             std::replace_if(n.begin(), n.end(), [](char c) { return c == '-' || c == '+'; }, '_');
                             return n;
                         });
