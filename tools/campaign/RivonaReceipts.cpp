// rivona receipts: the host's script writes the three tables and calls
// PrnCheck with the cash; the cashier presses "ФЦ" "ВВ" on the register
// while the wait dialog is up. The register's printed receipts are the truth.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "rivona/RivonaObject.h"
#include "rivona/RivonaProcess.h"
#include "rivona/RivonaSettings.h"
#include "sim/core/VirtualSystem.h"
#include "sim/zelvar12/CivilTime.h"
#include "sim/zelvar12/Zelvar12Model.h"
#include "sim/zelvar12/Zelvar12Readings.h"
#include "tools/campaign/Campaign.h"
#include "tools/campaign/CampaignSupport.h"

namespace campaign {
namespace {

// Turns a seed into a planned receipt, prints it through the rivona object on a simulated
// register, and judges the result by what the register printed. The plan depends on the seed
// alone, so a receipt can be checked later from its seed. Each run builds a fresh machine, takes
// the port, and only then clears the line log, writes the tables, sets the fault and calls
// PrnCheck. A faulty receipt is run twice: a clean pass measures the traffic in both directions,
// and those byte counts go into choosing the fault for the second pass, which is the one reported.
constexpr int kCom = 3;
constexpr std::uint32_t kLimitMs = 600000;   // beyond the 240 s key wait and every retry
// After the script's calls the register may still be printing (one that
// takes its keys long after it reported them done): its receipts are
// counted this much later.
constexpr std::uint32_t kSettleMs = 30000;
constexpr int kUnknownOutcome = 31;          // "Возможно, чек был выведен не полностью."
// Used both for the PathToDBF setting and as the prefix of the table paths. MemoryTables files are
// keyed by full path, so the two must agree; the closing backslash is needed because file names
// are appended directly.
const char* const kFolder = "M:\\receipts\\";

const char* const kWords[] = {"ХЛЕБ", "МОЛОКО", "СЫР", "КЕФИР", "ЧАЙ", "САХАР", "МАСЛО", "СОК",
                              "РИС", "ЯБЛОКИ", "КОФЕ", "ГРЕЧКА", "SOAP", "BATON", "ВОДА"};
// makePlan draws from these with the literal counts 4 and 3, unlike kWords, whose size is
// computed. An entry added here is not drawn until the count there is raised, and that changes
// what existing seeds produce.
const char* const kHeaders[] = {"МАГАЗИН", "КАССА 1", "ООО РОМАШКА", "ДОБРО ПОЖАЛОВАТЬ"};
const char* const kFooters[] = {"СПАСИБО", "ЖДЕМ ВАС СНОВА", "ПОКА"};

struct Purchase {
    std::string name;   // UTF-8, as printed (upper case, at most 17 characters)
    std::int64_t cents = 0;
    std::int64_t thousandths = 0;
    int department = 1;
};

struct Line {
    std::string text;   // UTF-8
    bool wide = false;
};

// What one seed asks for, and the yardstick for the printed receipt. A cashCents of 0 means no
// cash is given; cashierMs is the delay from the dialog showing to the key press.
struct Plan {
    std::vector<Purchase> purchases;
    std::vector<Line> header, footer;
    std::int64_t cashCents = 0;
    std::uint32_t cashierMs = 0;
};

// Rounds halves up for non-negative a: 333 cents x 1500 thousandths is 499500, plus 500 is 500000,
// divided by 1000 gives 500 cents.
std::int64_t halfUpDiv(std::int64_t a, std::int64_t b) { return (a + b / 2) / b; }

// Rounds each purchase before adding, so the total is the sum of the rounded purchase sums. Two
// purchases of 3.33 x 1.500 make 5.00 + 5.00 = 10.00, where rounding once at the end would give
// 9.99.
std::int64_t totalOf(const Plan& p) {
    std::int64_t t = 0;
    for (const Purchase& x : p.purchases) t += halfUpDiv(x.cents * x.thousandths, 1000);
    return t;
}

// Every draw advances the same generator, so the order and number of draws are part of what a seed
// means. A draw inserted in the middle changes everything after it for existing seeds; one added
// at the end leaves the rest of the plan as it was.
Plan makePlan(std::uint64_t seed) {
    std::uint64_t s = seed;
    auto below = [&s](std::uint64_t n) { return sim::splitMix64(s) % n; };
    Plan p;
    const int count = 1 + static_cast<int>(below(5));
    for (int i = 0; i < count; ++i) {
        Purchase x;
        x.name = kWords[below(sizeof kWords / sizeof *kWords)];
        if (below(2)) x.name += " " + std::to_string(1 + below(99));
        x.cents = 1 + static_cast<std::int64_t>(below(2) ? below(99999) : below(999));
        x.thousandths = below(2) ? 1000 : 1 + static_cast<std::int64_t>(below(5000));
        // Stricter than rounding needs: 3 cents x 200 thousandths is 600, which would still round
        // to 1 cent, but it too becomes quantity 1.000 with a sum of 3 cents.
        if (x.cents * x.thousandths < 1000) x.thousandths = 1000;   // no purchase sum of zero
        x.department = 1 + static_cast<int>(below(8));
        p.purchases.push_back(x);
    }
    // Braced initializers are evaluated left to right, so the text is drawn before the width. As
    // plain function arguments the two draws would have no fixed order, and a seed could differ
    // between compilers.
    p.header.push_back({kHeaders[below(4)], below(2) == 1});
    if (below(2)) p.header.push_back({"КАССИР " + std::to_string(1 + below(9)), false});
    p.footer.push_back({kFooters[below(3)], below(2) == 1});
    // Gives whole hundreds strictly above the total, so the cash covers the receipt. A total of
    // 123.45 gives 200.00, 300.00 or 400.00; an exact 200.00 gives at least 300.00.
    if (below(2)) p.cashCents = (totalOf(p) / 10000 + 1 + static_cast<std::int64_t>(below(3))) * 10000;
    p.cashierMs = 500 + static_cast<std::uint32_t>(below(2500));
    return p;
}

// Expects a non-negative amount and pads the cents: 5 becomes "0.05". The two decimals match the
// PRICE column.
std::string money(std::int64_t cents) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(cents / 100), static_cast<long long>(cents % 100));
    return buf;
}

std::string thousandthsText(std::int64_t t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(t / 1000), static_cast<long long>(t % 1000));
    return buf;
}

// Cells must follow the order of the columns and be in 1251, which put() turns into code page 866.
// Check.dbf holds the purchases, CheckZG.dbf the header and CheckKN.dbf the footer.
void writeTables(MemoryTables& tables, const Plan& p) {
    const std::vector<MemoryTables::Column> body = {
        {"NAME", 'C', 60, 0}, {"PRICE", 'N', 12, 2}, {"KOLVO", 'N', 12, 3}, {"OTDEL", 'N', 2, 0}};
    const std::vector<MemoryTables::Column> lines = {{"NAME", 'C', 40, 0}, {"WIDE", 'N', 2, 0}};
    std::vector<std::vector<std::string>> rows;
    for (const Purchase& x : p.purchases)
        rows.push_back({text::utf8ToCp1251(x.name), money(x.cents), thousandthsText(x.thousandths),
                        std::to_string(x.department)});
    tables.put(std::string(kFolder) + "Check.dbf", body, rows);
    auto lineRows = [](const std::vector<Line>& ls) {
        std::vector<std::vector<std::string>> r;
        for (const Line& l : ls) r.push_back({text::utf8ToCp1251(l.text), l.wide ? "1" : "0"});
        return r;
    };
    tables.put(std::string(kFolder) + "CheckZG.dbf", lines, lineRows(p.header));
    tables.put(std::string(kFolder) + "CheckKN.dbf", lines, lineRows(p.footer));
}

// Show does not block: it marks the dialog visible, runs the hook and returns. The hook is where
// runPlan arranges the cashier's key press.
struct Dialog : rivona::WaitDialog {
    void Show() override {
        visible = true;
        if (onShow) onShow();
    }
    bool Visible() const override { return visible; }
    void Close() override { visible = false; }
    bool visible = false;
    std::function<void()> onShow;
};

// One fresh machine: the register on COM3, the PC and register clocks on
// the virtual clock, the tables in memory, the port taken.
struct Machine {
    // Members are built in this order, and the later ones hold references to the earlier ones:
    // line needs vsys and model, process needs vsys and tables, object needs process. Reordering
    // the declarations would hand out objects not yet constructed.
    sim::CivilTime base{2024, 5, 14, 10, 30, 0};
    sim::VirtualSystem vsys;
    sim::Zelvar12Model model;
    sim::SimulatedLine& line;
    MemoryTables tables;
    rivona::RivonaProcess process;
    Dialog dialog;
    rivona::RivonaObject object;

    Machine() : line(vsys.ports().attach(kCom, model)), process(vsys, tables), object(process) {
        line.setWriteWaitsForWire(true);
        // This clock and the PC clock below add the same virtual seconds to the same base, so they
        // agree at any moment: at 90000 ms both read 10:31:30. The callbacks keep `this`, so the
        // machine must stay where it was built.
        model.setWallClock([this] { return sim::addSeconds(base, seconds()); });
        process.Device.SetPcClock([this] {
            const sim::CivilTime t = sim::addSeconds(base, seconds());
            return rivona::DateTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
        });
        process.WaitForm = &dialog;
        platform::IniSettingsStore& ini = vsys.settings("Rivona22.ini");
        const std::string& section = rivona::RivonaSettings::Section();
        ini.write(section, "PortNumber", "COM3");
        ini.write(section, "PathToDBF", kFolder);
        ini.write(section, "LinesCount", "1");
        object.onInit({});
        ValueArgs lines(frame::Value::ofInteger(1));   // one register line per purchase name
        object.setProperty(rivona::RivonaObject::kLinesCount, lines);
    }
    std::int64_t seconds() { return static_cast<std::int64_t>(vsys.clock().now() / 1000); }

    // Returns only the integer part of the result; runPlan fetches the error message through
    // callFunction itself because that result is text.
    int call(long method, ValueArgs args = {}) {
        frame::Value v;
        object.callFunction(method, args, v);
        return v.integer;
    }
};

// The register's readings of what its documents leave open: one row per
// variant of the model (sim/zelvar12/Zelvar12Readings.h), each a name and
// the readings with the key and print times that make them show. The first
// is the reference reading.
const std::vector<sim::Zelvar12Variant>& variantTable() { return sim::zelvar12Variants(); }

// An empty name picks the first row, the reference. A name found in no row leaves the model as it
// was constructed, without an error.
void applyVariant(const std::string& name, sim::Zelvar12Model& model) {
    for (const sim::Zelvar12Variant& v : variantTable())
        if (name.empty() || name == v.name) {
            model.useVariant(v);
            return;
        }
}

// Result is what PrnCheck returned, with 1 for success; code and codeText are the error asked for
// afterwards. When setupFailed is set, the other fields keep their defaults.
struct Run {
    bool setupFailed = false;
    bool hang = false;
    int result = 0;
    int code = 0;
    std::string codeText;
    std::vector<sim::PrintedReceipt> printed;
    std::uint64_t toDevice = 0, fromDevice = 0, ms = 0;
    bool fired = false;
    std::string trace;
};

Run runPlan(const Plan& plan, const sim::LineFault* fault, bool trace, const std::string& variant) {
    Run run;
    Machine m;
    applyVariant(variant, m.model);
    if (m.call(rivona::RivonaObject::kTakePort) != 1) {
        run.setupFailed = true;
        return run;
    }
    // Cleared after the port is taken, so the byte counts and the dump leave out the setup
    // traffic. The fault is set later still, so TakePort runs on an undisturbed line.
    m.line.clearLog();
    writeTables(m.tables, plan);
    // The press is posted with a delay, not made inside Show, so it arrives while PrnCheck is
    // already waiting, cashierMs of virtual time later.
    m.dialog.onShow = [&m, &plan] { m.vsys.pump().post([&m] { m.model.pressCashierRequest(); }, plan.cashierMs); };
    if (fault) m.line.setFault(*fault);
    const std::size_t printedBefore = m.model.receipts().size();
    const std::uint64_t start = m.vsys.clock().now();
    // Fires on the virtual clock while PrnCheck is still running. It records the hang, then raises
    // Cancel and detaches the line to bring the stuck call to an end.
    const auto watchdog = m.vsys.clock().scheduleIn(kLimitMs, [&m, &run] {
        run.hang = true;
        m.process.Cancel = true;
        m.line.detach();
    });
    run.result = m.call(rivona::RivonaObject::kPrnCheck, ValueArgs(frame::Value::ofReal(plan.cashCents / 100.0)));
    // Must come before the settling time: a call that took 580 s plus 30 s of settling would pass
    // the 600 s limit and be marked as a hang although it had returned.
    m.vsys.clock().cancel(watchdog);
    run.ms = m.vsys.clock().now() - start;
    run.code = m.call(rivona::RivonaObject::kGetFrErr);
    frame::Value text;
    ValueArgs none;
    m.object.callFunction(rivona::RivonaObject::kGetFrErrMsg, none, text);
    run.codeText = text::cp1251ToUtf8(text.text);
    // Comes after the duration and the error were read, so settling alters neither, and before the
    // receipts are collected, so a late one is counted.
    m.vsys.clock().advanceBy(kSettleMs);
    const auto& all = m.model.receipts();
    run.printed.assign(all.begin() + static_cast<std::ptrdiff_t>(printedBefore), all.end());
    run.toDevice = m.line.bytesToDevice().size();
    run.fromDevice = m.line.bytesFromDevice().size();
    if (const sim::LineFaults* f = m.line.faults()) {
        run.fired = f->fired();
        if (trace)
            for (const std::string& e : f->events()) run.trace += "fault: " + e + "\n";
    }
    if (trace) run.trace += m.line.dump();
    return run;
}

// "" when the printed receipt is the one planned, else the first difference.
std::string compare(const Plan& p, const sim::PrintedReceipt& r) {
    // Checked first because the loop below indexes both lists by the plan's count.
    if (r.purchases.size() != p.purchases.size())
        return std::to_string(r.purchases.size()) + " purchases printed, " + std::to_string(p.purchases.size()) + " sent";
    for (std::size_t i = 0; i < p.purchases.size(); ++i) {
        const Purchase& x = p.purchases[i];
        const sim::PrintedPurchase& y = r.purchases[i];
        const std::string at = "purchase " + std::to_string(i + 1) + ": ";
        if (y.name != x.name) return at + "name \"" + y.name + "\", sent \"" + x.name + "\"";
        if (static_cast<std::int64_t>(y.price) != x.cents) return at + "price " + money(static_cast<std::int64_t>(y.price)) + ", sent " + money(x.cents);
        if (static_cast<std::int64_t>(y.quantityThousandths) != x.thousandths)
            return at + "quantity " + thousandthsText(static_cast<std::int64_t>(y.quantityThousandths)) + ", sent " + thousandthsText(x.thousandths);
        if (y.department != x.department) return at + "department " + std::to_string(y.department) + ", sent " + std::to_string(x.department);
        // The quantity-one mark must be set exactly when the quantity is 1.000: 1000 thousandths
        // needs it, 1001 must not have it.
        if (y.quantityOne != (x.thousandths == 1000)) return at + "kind byte says quantity " + (y.quantityOne ? "1" : "not 1");
    }
    auto sameLines = [](const std::vector<sim::PrintedLine>& a, const std::vector<Line>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].text != b[i].text || a[i].wide != b[i].wide) return false;
        return true;
    };
    if (!sameLines(r.header, p.header)) return "header differs";
    if (!sameLines(r.footer, p.footer)) return "footer differs";
    // Checks that cash is marked as given only when planned, then the amount. With no cash
    // planned, the printed cash field is not compared.
    if (r.cashGiven != (p.cashCents != 0) || (p.cashCents && static_cast<std::int64_t>(r.cash) != p.cashCents))
        return "cash " + (r.cashGiven ? money(static_cast<std::int64_t>(r.cash)) : std::string("none")) + ", sent " + money(p.cashCents);
    if (r.returnReceipt || r.nonCash || r.discountKind != 0) return "return, non-cash or discount mark set";
    if (r.totalHundredths != totalOf(p)) return "total " + money(r.totalHundredths) + ", expected " + money(totalOf(p));
    return {};
}

}  // namespace

std::string rivonaDifference(std::uint64_t seed, const sim::PrintedReceipt& printed) {
    return compare(makePlan(seed), printed);
}

std::vector<std::string> rivonaVariants() {
    std::vector<std::string> names;
    for (const sim::Zelvar12Variant& v : variantTable()) names.emplace_back(v.name);
    return names;
}

ReceiptResult runRivonaReceipt(std::uint64_t seed, const RunOptions& options) {
    ReceiptResult out;
    out.seed = seed;
    const Plan plan = makePlan(seed);
    // The clean pass is traced only when it is the final one; otherwise the trace comes from the
    // faulty pass, which replaces this result entirely.
    Run run = runPlan(plan, nullptr, options.trace && !options.faulty, options.variant);
    if (options.faulty && !run.setupFailed) {
        const sim::LineFault fault = receiptFault(seed, options, run.toDevice, run.fromDevice);
        out.fault = fault.describe();
        run = runPlan(plan, &fault, options.trace, options.variant);
    }
    out.faultFired = run.fired;
    out.virtualMs = run.ms;
    out.trace = run.trace;
    out.printed = run.printed;
    if (run.setupFailed) {
        out.outcome = Outcome::NothingDone;
        out.detail = "TakePort failed on the clean line";
        out.code = -1;
        return out;
    }
    const bool success = run.result == 1;
    out.code = success ? 0 : run.code;
    // Contents are compared only when exactly one receipt was printed. With none or several, diff
    // stays empty, so classify is told the contents match and the count carries the verdict.
    std::string diff = run.printed.size() == 1 ? compare(plan, run.printed[0]) : std::string();
    out.outcome = classify(success, static_cast<int>(run.printed.size()), diff.empty(), run.code == kUnknownOutcome,
                           run.hang);
    out.detail = "PrnCheck " + std::to_string(run.result) + ", code " + std::to_string(run.code) + " \"" +
                 run.codeText + "\"; printed " + std::to_string(run.printed.size());
    if (!diff.empty()) out.detail += "; " + diff;
    return out;
}

}  // namespace campaign
