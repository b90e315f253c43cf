// kassin receipts as a host script runs them: after SetMode, perhaps Cash
// then AddCash; for each sale Name and Price then SetPrice, Quantity then
// SetQuantity (when it is not 1), Department then SetDepartment, and after
// one of them perhaps SaleNumber then SaleAnnulate; then CloseCheckDelivery
// with the cash, or CloseCheck; perhaps Cash then RemoveCash. The script
// stops at the first LastError that is not 0.
// The truth is what the register carried out: its log of execute blocks
// with the replies it sent, replayed by the register's readings into the
// cash it took in and out and the receipt it closed or left open.
#include <cstdio>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "kassin/KassinObject.h"
#include "kassin/link/LinkAlerts.h"
#include "sim/core/MemoryLogFile.h"
#include "sim/core/VirtualSystem.h"
#include "sim/zelvar15/Zelvar15Model.h"
#include "sim/zelvar15/Zelvar15Readings.h"
#include "sim/zelvar15/Zelvar15Records.h"
#include "sim/zelvar15/Zelvar15Tape.h"
#include "tools/campaign/Campaign.h"
#include "tools/campaign/CampaignSupport.h"

namespace campaign {
namespace {

using namespace kassin;

constexpr int kCom = 2;
// Virtual milliseconds, so five minutes on the simulated clock and not of real time.
constexpr std::uint32_t kLimitMs = 300000;

// makePlan picks by index and takes the count from the array size, so adding or moving words
// changes the plans that seeds yield.
const char* const kWords[] = {"Хлеб", "Молоко", "Сыр", "Кефир", "Чай", "Сахар", "Масло", "Сок",
                              "Рис", "Яблоки", "Кофе", "Гречка", "Soap", "Baton", "Вода"};

// One sale, used both for what is sent and for what replay recovers, so that the two lists compare
// directly. Amounts are whole thousandths to keep equality exact: a quantity of 1000 is one piece,
// a price of 12340 is 12.34.
struct Sale {
    std::string name;   // UTF-8, at most 16 characters
    std::int64_t priceThousandths = 0;
    std::int64_t quantityThousandths = 1000;
    int department = 1;
    bool operator==(const Sale& o) const {
        return name == o.name && priceThousandths == o.priceThousandths &&
               quantityThousandths == o.quantityThousandths && department == o.department;
    }
};

struct Plan {
    std::vector<Sale> sales;
    std::int64_t cashCents = 0;      // 0: CloseCheck
    std::int64_t cashInCents = 0;    // before the receipt; 0: none
    std::int64_t cashOutCents = 0;   // after the close; 0: none
    std::size_t annulAfter = 0;      // SaleAnnulate after this many sales (1 ... count - 1); 0: none
    int annulNumber = 0;             // its SaleNumber: 0 ... annulAfter
};

Plan makePlan(std::uint64_t seed) {
    std::uint64_t s = seed;
    auto below = [&s](std::uint64_t n) { return sim::splitMix64(s) % n; };
    Plan p;
    const int count = 1 + static_cast<int>(below(5));
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        Sale x;
        x.name = kWords[below(sizeof kWords / sizeof *kWords)];
        if (below(2)) x.name += " " + std::to_string(1 + below(99));
        x.priceThousandths = 10 * (1 + static_cast<std::int64_t>(below(2) ? below(99999) : below(999)));
        x.quantityThousandths = below(2) ? 1000 : 1 + static_cast<std::int64_t>(below(5000));
        if (x.priceThousandths * x.quantityThousandths < 100000) x.quantityThousandths = 1000;
        x.department = 1 + static_cast<int>(below(8));
        total += x.priceThousandths * x.quantityThousandths / 10000 + 1;
        p.sales.push_back(x);
    }
    if (below(2)) p.cashCents = (total / 10000 + 1 + static_cast<std::int64_t>(below(3))) * 10000;
    // Drawn after the rest, so that a receipt without them is the one its
    // seed made before they were drawn.
    if (below(4) == 0) p.cashInCents = 100 * (1 + static_cast<std::int64_t>(below(5000)));
    if (count >= 2 && below(3) == 0) {
        p.annulAfter = 1 + static_cast<std::size_t>(below(static_cast<std::uint64_t>(count - 1)));
        p.annulNumber = static_cast<int>(below(p.annulAfter + 1));
    }
    if (below(4) == 0) p.cashOutCents = 100 * (1 + static_cast<std::int64_t>(below(500)));
    return p;
}

std::string money3(std::int64_t t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(t / 1000), static_cast<long long>(t % 1000));
    return buf;
}

// Planned names never end in a blank, so trailing blanks in a recorded name can be dropped before
// the comparison.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Cancels from a receipt what cancelling sale `number` removes on this register.
void annul(std::vector<Sale>& sales, int number, const sim::Zelvar15Readings& readings) {
    const int index = sim::annulledRecord(readings, number, static_cast<int>(sales.size()));
    if (index == sim::kAnnulsAll) sales.clear();
    else if (index >= 0) sales.erase(sales.begin() + index);
}

// What the register did: the receipts it closed, the one left open, the cash
// taken in and out, and every sale it registered.
struct Recorded {
    int closes = 0;
    std::vector<Sale> closed;   // the last receipt closed
    std::int64_t cashThousandths = -1;
    std::size_t onTape = 0;     // records the closes moved onto the tape
    std::vector<Sale> open;     // the receipt in progress at the end
    std::vector<Sale> registered;
    std::vector<std::int64_t> cashIn, cashOut;   // thousandths
};

Recorded replay(const std::vector<sim::Zelvar15Execute>& executes, const sim::Zelvar15Readings& readings) {
    Recorded r;
    Sale pending;
    bool havePrice = false;
    for (const sim::Zelvar15Execute& e : executes) {
        const bool ok = !e.reply.empty() && e.reply[0] == 0;
        switch (e.code) {
        case 0x02: {
            // A name block with a wrong sum answers 3; a register may take the price all the same.
            const bool taken = ok || (!e.reply.empty() && e.reply[0] == 3 &&
                                      readings.nameSum == sim::Zelvar15Readings::NameSum::TakenWithError);
            if (taken) {
                pending.name = rtrim(sim::deviceTextToUtf8(e.text.data(), e.text.size()));
                pending.priceThousandths = sim::Zelvar15Executor::bcd12(e.data);
                havePrice = true;
            }
            break;
        }
        case 0x05:
            if (ok) pending.quantityThousandths = sim::Zelvar15Executor::bcd12(e.data);
            break;
        case 0x07:
            if (e.reply.size() >= 2 && e.reply[0] == 0 && havePrice) {
                if (e.reply[1] == 0) {
                    pending.department = sim::fromBcd(e.data[5]) + 1;
                    r.open.push_back(pending);
                    r.registered.push_back(pending);
                }
                pending = Sale{};
                havePrice = false;
            }
            break;
        case 0x09:
        case 0x0A:
            if (ok) (e.code == 0x09 ? r.cashIn : r.cashOut).push_back(sim::Zelvar15Executor::bcd12(e.data));
            break;
        case 0x12:
            if (ok) annul(r.open, sim::fromBcd(e.data[4]) * 100 + sim::fromBcd(e.data[5]), readings);
            break;
        case 0x0D:
        case 0x0E:
            if (ok) {
                ++r.closes;
                r.closed = r.open;
                r.onTape += r.open.size();
                r.cashThousandths = e.code == 0x0D ? sim::Zelvar15Executor::bcd12(e.data) : -1;
                r.open.clear();
            }
            break;
        default: break;
        }
    }
    return r;
}

// One fresh machine: the register on COM2, the component switched on.
struct Machine {
    // Members are built in this order. The line comes from attaching model to a port of sys, and
    // object takes sys and module, so moving a declaration can hand out something not yet built.
    sim::VirtualSystem sys{1000};
    sim::Zelvar15Model model;
    sim::SimulatedLine& line;
    RecordingLinkAlerts alerts;
    KassinModule module{sys, alerts};
    MapProfile profile;
    NullEvents events;
    KassinObject object{sys, module};

    // `logged`: with the driver's exchange log (for a trace).
    explicit Machine(bool logged = false) : line(sys.ports().attach(kCom, model)) {
        if (logged) sys.exchangeLog("kassin");
        model.setLogReads(false);
        profile.values["Enabled:"] = frame::Value::ofInteger(1);
        profile.values["Port:"] = frame::Value::ofInteger(kCom);
        profile.values["BaudRate:"] = frame::Value::ofInteger(0);
        profile.values["DeviceNumber:"] = frame::Value::ofInteger(0);
        frame::HostServices host;
        host.profile = &profile;
        host.events = &events;
        object.loadSettings(profile);
        object.onInit(host);
    }
    void set(long property, frame::Value v) {
        ValueArgs a(std::move(v));
        object.setProperty(property, a);
    }
    int run(long method) {
        ValueArgs none;
        object.callProcedure(method, none);
        frame::Value v;
        object.getProperty(kLastError, v);
        return v.integer;
    }
};

// The register's readings of what its documents leave open: each a name
// and the model's readings that make it (sim/README.md). The first is the
// reference reading.
struct Variant {
    const char* name;
    sim::Zelvar15Readings readings;
};
// One row per reading of each open point, then the combinations where two
// points meet in one decision: the model's own list (sim::zelvar15Variants),
// which the outcome tests run too.
const std::vector<Variant>& variantTable() {
    static const std::vector<Variant> table = [] {
        std::vector<Variant> rows;
        for (const sim::Zelvar15Variant& v : sim::zelvar15Variants()) rows.push_back(Variant{v.name.c_str(), v.readings});
        return rows;
    }();
    return table;
}

const sim::Zelvar15Readings& readingsOf(const std::string& name) {
    for (const Variant& v : variantTable())
        if (name == v.name) return v.readings;
    return variantTable().front().readings;
}

// The host script's calls, in order.
struct Step {
    enum class Kind { CashIn, Price, Quantity, Department, Annul, Close, CashOut };
    Kind kind;
    std::size_t sale = 0;   // Price, Quantity, Department
};

std::vector<Step> stepsOf(const Plan& plan) {
    using K = Step::Kind;
    std::vector<Step> steps;
    if (plan.cashInCents) steps.push_back({K::CashIn});
    for (std::size_t i = 0; i < plan.sales.size(); ++i) {
        steps.push_back({K::Price, i});
        if (plan.sales[i].quantityThousandths != 1000) steps.push_back({K::Quantity, i});
        steps.push_back({K::Department, i});
        if (plan.annulAfter == i + 1) steps.push_back({K::Annul});
    }
    steps.push_back({K::Close});
    if (plan.cashOutCents) steps.push_back({K::CashOut});
    return steps;
}

const char* stepName(const Plan& plan, Step::Kind kind) {
    switch (kind) {
    case Step::Kind::CashIn: return "AddCash";
    case Step::Kind::Price: return "SetPrice";
    case Step::Kind::Quantity: return "SetQuantity";
    case Step::Kind::Department: return "SetDepartment";
    case Step::Kind::Annul: return "SaleAnnulate";
    case Step::Kind::Close: return plan.cashCents ? "CloseCheckDelivery" : "CloseCheck";
    case Step::Kind::CashOut: return "RemoveCash";
    }
    return "?";
}

struct Run {
    bool setupFailed = false;
    bool hang = false;
    int code = 0;
    std::size_t stoppedAt = 0;   // the step that failed; all of them: none failed
    std::vector<sim::Zelvar15Execute> executes;
    int tapeRecords = 0;
    bool leftOpen = false;
    // Traffic of the receipt alone, without SetMode. The byte counts of a clean run are what
    // receiptFault gets to work with.
    std::uint64_t toDevice = 0, fromDevice = 0, ms = 0;
    bool fired = false;
    std::string trace;
};

// Long enough for an effect the register shows late to show.
constexpr std::uint32_t kSettleAfterMs = 5000;

Run runPlan(const Plan& plan, const sim::LineFault* fault, bool trace, const std::string& variant) {
    Run run;
    Machine m(trace);
    m.model.setReadings(readingsOf(variant));
    m.set(kOperatorPassword, frame::Value::ofInteger(1));
    if (m.run(kSetMode) != 0) {
        run.setupFailed = true;
        return run;
    }
    m.line.clearLog();
    m.model.clearLog();
    if (fault) m.line.setFault(*fault);
    const std::uint64_t start = m.sys.clock().now();
    const auto watchdog = m.sys.clock().scheduleIn(kLimitMs, [&m, &run] {
        run.hang = true;
        m.line.detach();
    });
    const std::vector<Step> steps = stepsOf(plan);
    for (run.stoppedAt = 0; run.stoppedAt < steps.size() && !run.hang; ++run.stoppedAt) {
        const Step& step = steps[run.stoppedAt];
        long method = 0;
        switch (step.kind) {
        case Step::Kind::CashIn:
            m.set(kCash, frame::Value::ofReal(plan.cashInCents / 100.0));
            method = kAddCash;
            break;
        case Step::Kind::Price:
            m.set(kName, frame::Value::ofText(text::utf8ToCp1251(plan.sales[step.sale].name)));
            m.set(kPrice, frame::Value::ofReal(plan.sales[step.sale].priceThousandths / 1000.0));
            method = kSetPrice;
            break;
        case Step::Kind::Quantity:
            m.set(kQuantity, frame::Value::ofReal(plan.sales[step.sale].quantityThousandths / 1000.0));
            method = kSetQuantity;
            break;
        case Step::Kind::Department:
            m.set(kDepartment, frame::Value::ofInteger(plan.sales[step.sale].department));
            method = kSetDepartment;
            break;
        case Step::Kind::Annul:
            m.set(kSaleNumber, frame::Value::ofInteger(plan.annulNumber));
            method = kSaleAnnulate;
            break;
        case Step::Kind::Close:
            if (plan.cashCents) m.set(kCash, frame::Value::ofReal(plan.cashCents / 100.0));
            method = plan.cashCents ? kCloseCheckDelivery : kCloseCheck;
            break;
        case Step::Kind::CashOut:
            m.set(kCash, frame::Value::ofReal(plan.cashOutCents / 100.0));
            method = kRemoveCash;
            break;
        }
        run.code = m.run(method);
        if (trace) run.trace += std::string("call ") + stepName(plan, step.kind) + " -> " + std::to_string(run.code) + "\n";
        if (run.code != 0) break;
    }
    m.sys.clock().cancel(watchdog);
    run.ms = m.sys.clock().now() - start;
    m.sys.clock().advanceBy(kSettleAfterMs);
    run.executes = m.model.executes();
    run.tapeRecords = sim::Zelvar15Tape(m.model.memory()).tapeRecords();
    run.leftOpen = m.model.executor().receiptOpen();
    run.toDevice = m.line.bytesToDevice().size();
    run.fromDevice = m.line.bytesFromDevice().size();
    if (const sim::LineFaults* f = m.line.faults()) {
        run.fired = f->fired();
        if (trace)
            for (const std::string& e : f->events()) run.trace += "fault: " + e + "\n";
    }
    if (trace) {
        for (const std::string& l : m.model.log()) run.trace += "register: " + l + "\n";
        for (const std::string& l : sim::logLines(m.sys.exchangeLog("kassin").current)) run.trace += "driver: " + l + "\n";
        run.trace += m.line.dump();
    }
    return run;
}

std::string saleText(const Sale& a) {
    return "\"" + a.name + "\" " + money3(a.priceThousandths) + " x " + money3(a.quantityThousandths) + " dept " +
           std::to_string(a.department);
}

// "" when the receipt holds exactly the sales expected, else how it differs.
std::string compareSales(const std::vector<Sale>& expected, const std::vector<Sale>& got, const char* what) {
    if (got == expected) return {};
    std::string d = std::string(what) + " holds " + std::to_string(got.size()) + " sale(s), " +
                    std::to_string(expected.size()) + " expected";
    for (std::size_t k = 0; k < got.size() && k < expected.size(); ++k)
        if (!(got[k] == expected[k])) return d + "; sale " + std::to_string(k + 1) + " is " + saleText(got[k]);
    return d;
}

// What the script's steps before `upTo` make of the receipt in progress.
std::vector<Sale> receiptBefore(const Plan& plan, const std::vector<Step>& steps, std::size_t upTo,
                                const sim::Zelvar15Readings& readings) {
    std::vector<Sale> open;
    for (std::size_t i = 0; i < upTo && i < steps.size(); ++i) {
        switch (steps[i].kind) {
        case Step::Kind::Department: open.push_back(plan.sales[steps[i].sale]); break;
        case Step::Kind::Annul: annul(open, plan.annulNumber, readings); break;
        case Step::Kind::Close: open.clear(); break;
        default: break;
        }
    }
    return open;
}

// How often a part of the script was done, and whether as sent.
struct Part {
    int times = 0;
    std::string difference;   // "" when right
};

// Cash in or out: the amounts the register carried out against the one sent.
Part cashPart(const std::vector<std::int64_t>& done, std::int64_t cents, const char* what) {
    Part p;
    p.times = static_cast<int>(done.size());
    for (std::int64_t t : done)
        if (t != cents * 10) p.difference = std::string(what) + " " + money3(t) + " carried out, " + money3(cents * 10) + " sent";
    if (p.times > 1) p.difference = std::string(what) + " carried out " + std::to_string(p.times) + " times";
    return p;
}

// A sale registered more often than the script's departments sent it (up to `sent` steps).
bool registeredTwice(const Plan& plan, const std::vector<Step>& steps, std::size_t sent, const Recorded& r) {
    for (const Sale& x : plan.sales) {
        int asked = 0, done = 0;
        for (std::size_t i = 0; i < sent && i < steps.size(); ++i)
            asked += steps[i].kind == Step::Kind::Department && plan.sales[steps[i].sale] == x;
        for (const Sale& y : r.registered) done += y == x;
        if (done > asked) return true;
    }
    return false;
}

// The receipt: its sales, the annulment and the close. `stoppedAt` is the
// step that failed (all steps: none). A step that failed inside the receipt
// is judged by what it did to the receipt in progress.
Part receiptPart(const Plan& plan, const std::vector<Step>& steps, std::size_t stoppedAt, const Recorded& r,
                 const sim::Zelvar15Readings& readings) {
    using K = Step::Kind;
    Part p;
    std::size_t close = 0;
    while (steps[close].kind != K::Close) ++close;
    const std::size_t sent = std::min(stoppedAt + 1, steps.size());
    const bool twice = registeredTwice(plan, steps, sent, r) || r.closes > 1;
    if (stoppedAt < steps.size() && steps[stoppedAt].kind == K::CashIn) {   // the receipt never started
        if (r.closes > 0 || !r.registered.empty()) {
            p.times = 1;
            p.difference = "the register took sales that were never sent";
        }
        return p;
    }
    const std::vector<Sale> before = receiptBefore(plan, steps, std::min(stoppedAt, close), readings);
    if (twice) {
        p.times = 2;
        p.difference = r.closes > 1 ? "closed " + std::to_string(r.closes) + " times" : "a sale registered twice";
        return p;
    }
    if (stoppedAt >= close) {   // the close was sent: the closed receipt counts
        p.times = r.closes;
        if (r.closes == 0) {
            if (r.open != before) {
                p.times = 1;
                p.difference = compareSales(before, r.open, "the receipt left open");
            }
            return p;
        }
        p.difference = compareSales(before, r.closed, "the closed receipt");
        if (p.difference.empty() && plan.cashCents && r.cashThousandths != plan.cashCents * 10)
            p.difference = "closed with cash " + money3(r.cashThousandths);
        if (p.difference.empty() && r.onTape != static_cast<std::size_t>(r.closed.size()) * r.closes)
            p.difference = "the tape holds another count of records";
        return p;
    }
    // A step inside the receipt failed: what it would have done if it ran.
    std::vector<Sale> ran = before;
    const Step& failed = steps[stoppedAt];
    if (failed.kind == K::Department) ran.push_back(plan.sales[failed.sale]);
    if (failed.kind == K::Annul) annul(ran, plan.annulNumber, readings);
    if (r.closes > 0) {
        p.times = 1;
        p.difference = "a receipt was closed that was never asked to close";
        return p;
    }
    if (r.open == before) return p;   // nothing done
    p.times = 1;
    if (r.open == ran) return p;      // done, as sent
    std::vector<Sale> again = ran;
    if (failed.kind == K::Annul) annul(again, plan.annulNumber, readings);
    if (failed.kind == K::Annul && r.open == again) {
        p.times = 2;
        p.difference = "cancelled twice";
        return p;
    }
    p.difference = compareSales(ran, r.open, "the receipt in progress");
    return p;
}

int severity(Outcome o) {
    switch (o) {
    case Outcome::Right: return 0;
    case Outcome::NothingDone: return 1;
    case Outcome::DoneUnknownReported: return 2;
    case Outcome::WrongFailureReported: return 3;
    case Outcome::DoneFailureReported: return 4;
    case Outcome::SuccessNotDone: return 5;
    case Outcome::SuccessWrong: return 6;
    case Outcome::DoneTwice: return 7;
    case Outcome::Hang: return 8;
    }
    return 8;
}

}  // namespace

KassinVerdict kassinVerdict(std::uint64_t seed, const std::vector<sim::Zelvar15Execute>& executes) {
    const Plan plan = makePlan(seed);
    const std::vector<Step> steps = stepsOf(plan);
    const sim::Zelvar15Readings reference;
    const Part p = receiptPart(plan, steps, steps.size(), replay(executes, reference), reference);
    KassinVerdict v;
    v.times = p.times;
    v.difference = p.difference;
    return v;
}

std::vector<std::string> kassinVariants() {
    std::vector<std::string> names;
    for (const Variant& v : variantTable()) names.emplace_back(v.name);
    return names;
}

ReceiptResult runKassinReceipt(std::uint64_t seed, const RunOptions& options) {
    ReceiptResult out;
    out.seed = seed;
    const Plan plan = makePlan(seed);
    Run run = runPlan(plan, nullptr, options.trace && !options.faulty, options.variant);
    if (options.faulty && !run.setupFailed) {
        const sim::LineFault fault = receiptFault(seed, options, run.toDevice, run.fromDevice);
        out.fault = fault.describe();
        run = runPlan(plan, &fault, options.trace, options.variant);
    }
    out.faultFired = run.fired;
    out.virtualMs = run.ms;
    out.trace = run.trace;
    out.leftOpen = run.leftOpen;
    if (run.setupFailed) {
        out.outcome = Outcome::NothingDone;
        out.code = -1;
        out.detail = "SetMode failed on the clean line";
        return out;
    }
    out.code = run.code;
    out.executes = run.executes;
    const sim::Zelvar15Readings& readings = readingsOf(options.variant);
    const Recorded r = replay(run.executes, readings);
    const std::vector<Step> steps = stepsOf(plan);
    const bool unknown = options.kassinUnknownCodes.count(run.code) != 0;
    std::size_t close = 0;
    while (steps[close].kind != Step::Kind::Close) ++close;

    // Each part of the script: reported done (before the step that failed),
    // reported failed (the part of that step), or never asked (after it).
    struct Judged {
        Part part;
        std::size_t first, last;   // its steps
    };
    std::vector<Judged> parts;
    if (plan.cashInCents) parts.push_back({cashPart(r.cashIn, plan.cashInCents, "cash in"), 0, 0});
    else if (!r.cashIn.empty()) parts.push_back({Part{1, "cash in carried out, never sent"}, 0, 0});
    const std::size_t receiptFirst = plan.cashInCents ? 1 : 0;
    parts.push_back({receiptPart(plan, steps, run.stoppedAt, r, readings), receiptFirst, close});
    if (plan.cashOutCents)
        parts.push_back({cashPart(r.cashOut, plan.cashOutCents, "cash out"), close + 1, close + 1});
    else if (!r.cashOut.empty())
        parts.push_back({Part{1, "cash out carried out, never sent"}, steps.size(), steps.size()});

    out.outcome = Outcome::Right;
    std::string differences;
    for (const Judged& j : parts) {
        Outcome o;
        if (run.stoppedAt > j.last) o = classify(true, j.part.times, j.part.difference.empty(), false, run.hang);
        else if (run.stoppedAt >= j.first) o = classify(false, j.part.times, j.part.difference.empty(), unknown, run.hang);
        else o = j.part.times ? Outcome::SuccessWrong : Outcome::Right;   // never asked
        if (severity(o) > severity(out.outcome)) out.outcome = o;
        if (!j.part.difference.empty()) differences += "; " + j.part.difference;
    }
    if (run.hang) out.outcome = Outcome::Hang;
    const bool success = run.stoppedAt >= steps.size();
    out.detail = success ? std::string("all calls 0")
                         : std::string(stepName(plan, steps[run.stoppedAt].kind)) + " " + std::to_string(run.code);
    out.detail += r.closes ? "; receipt closed" : "; no receipt closed";
    out.detail += differences;
    if (run.leftOpen) out.detail += "; a receipt is left open";
    return out;
}

}  // namespace campaign
