// kassin receipts as a host script runs them: after SetMode, for each sale
// Name and Price then SetPrice, Quantity then SetQuantity (when it is not 1),
// Department then SetDepartment; then CloseCheckDelivery with the cash, or
// CloseCheck. The script stops at the first LastError that is not 0.
// The truth is what the register carried out: its log of execute blocks
// with the replies it sent, replayed into the receipt it closed.
#include <cstdio>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "kassin/KassinObject.h"
#include "kassin/link/LinkAlerts.h"
#include "sim/core/VirtualSystem.h"
#include "sim/zelvar15/Zelvar15Model.h"
#include "sim/zelvar15/Zelvar15Records.h"
#include "sim/zelvar15/Zelvar15Tape.h"
#include "tools/campaign/Campaign.h"
#include "tools/campaign/CampaignSupport.h"

namespace campaign {
namespace {

using namespace kassin;

constexpr int kCom = 2;
constexpr std::uint32_t kLimitMs = 300000;

const char* const kWords[] = {"Хлеб", "Молоко", "Сыр", "Кефир", "Чай", "Сахар", "Масло", "Сок",
                              "Рис", "Яблоки", "Кофе", "Гречка", "Soap", "Baton", "Вода"};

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
    std::int64_t cashCents = 0;   // 0: CloseCheck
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
    return p;
}

std::string money3(std::int64_t t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(t / 1000), static_cast<long long>(t % 1000));
    return buf;
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// What the register did: the receipt it closed (if any) and the one left open.
struct Recorded {
    bool closed = false;
    int closes = 0;
    std::vector<Sale> sales;   // of the closed receipt, or of the open one
    std::int64_t cashThousandths = -1;
};

Recorded replay(const std::vector<sim::Zelvar15Execute>& executes) {
    Recorded r;
    Sale pending;
    bool havePrice = false;
    std::vector<Sale> open;
    for (const sim::Zelvar15Execute& e : executes) {
        const bool ok = !e.reply.empty() && e.reply[0] == 0;
        switch (e.code) {
        case 0x02:
            if (ok) {
                pending.name = rtrim(sim::deviceTextToUtf8(e.text.data(), e.text.size()));
                pending.priceThousandths = sim::Zelvar15Executor::bcd12(e.data);
                havePrice = true;
            }
            break;
        case 0x05:
            if (ok) pending.quantityThousandths = sim::Zelvar15Executor::bcd12(e.data);
            break;
        case 0x07:
            if (e.reply.size() >= 2 && e.reply[0] == 0 && havePrice) {
                if (e.reply[1] == 0) {
                    pending.department = sim::fromBcd(e.data[5]) + 1;
                    open.push_back(pending);
                }
                pending = Sale{};
                havePrice = false;
            }
            break;
        case 0x12:
            if (ok && !open.empty()) {
                const int number = sim::fromBcd(e.data[4]) * 100 + sim::fromBcd(e.data[5]);
                const std::size_t index = number == 0 ? open.size() - 1 : static_cast<std::size_t>(number - 1);
                if (index < open.size()) open.erase(open.begin() + static_cast<std::ptrdiff_t>(index));
            }
            break;
        case 0x0D:
        case 0x0E:
            if (ok) {
                ++r.closes;
                r.closed = true;
                r.sales = open;
                r.cashThousandths = e.code == 0x0D ? sim::Zelvar15Executor::bcd12(e.data) : -1;
                open.clear();
            }
            break;
        default: break;
        }
    }
    if (!r.closed) r.sales = open;
    return r;
}

// One fresh machine: the register on COM2, the component switched on.
struct Machine {
    sim::VirtualSystem sys{1000};
    sim::Zelvar15Model model;
    sim::SimulatedLine& line;
    RecordingLinkAlerts alerts;
    KassinModule module{sys, alerts};
    MapProfile profile;
    NullEvents events;
    KassinObject object{sys, module};

    Machine() : line(sys.ports().attach(kCom, model)) {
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
// and the model options that make it. The first is the reference reading.
struct Variant {
    const char* name;
    void (*apply)(sim::Zelvar15Model& model);
};
const std::vector<Variant>& variantTable() {
    static const std::vector<Variant> table = {
        {"reference", [](sim::Zelvar15Model&) {}},
    };
    return table;
}

void applyVariant(const std::string& name, sim::Zelvar15Model& model) {
    for (const Variant& v : variantTable())
        if (name.empty() || name == v.name) {
            v.apply(model);
            return;
        }
}

struct Run {
    bool setupFailed = false;
    bool hang = false;
    int code = 0;
    std::string failedCall;
    std::vector<sim::Zelvar15Execute> executes;
    int tapeRecords = 0;
    bool leftOpen = false;
    std::uint64_t toDevice = 0, fromDevice = 0, ms = 0;
    bool fired = false;
    std::string trace;
};

Run runPlan(const Plan& plan, const sim::LineFault* fault, bool trace, const std::string& variant) {
    Run run;
    Machine m;
    applyVariant(variant, m.model);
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
    auto step = [&](long method, const char* name) {
        if (run.code != 0 || run.hang) return false;
        run.code = m.run(method);
        if (trace) run.trace += std::string("call ") + name + " -> " + std::to_string(run.code) + "\n";
        if (run.code != 0) run.failedCall = name;
        return run.code == 0 && !run.hang;
    };
    for (const Sale& s : plan.sales) {
        m.set(kName, frame::Value::ofText(text::utf8ToCp1251(s.name)));
        m.set(kPrice, frame::Value::ofReal(s.priceThousandths / 1000.0));
        if (!step(kSetPrice, "SetPrice")) break;
        if (s.quantityThousandths != 1000) {
            m.set(kQuantity, frame::Value::ofReal(s.quantityThousandths / 1000.0));
            if (!step(kSetQuantity, "SetQuantity")) break;
        }
        m.set(kDepartment, frame::Value::ofInteger(s.department));
        if (!step(kSetDepartment, "SetDepartment")) break;
    }
    if (plan.cashCents) {
        m.set(kCash, frame::Value::ofReal(plan.cashCents / 100.0));
        step(kCloseCheckDelivery, "CloseCheckDelivery");
    } else {
        step(kCloseCheck, "CloseCheck");
    }
    m.sys.clock().cancel(watchdog);
    run.ms = m.sys.clock().now() - start;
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
        run.trace += m.line.dump();
    }
    return run;
}

// "" when the closed receipt holds exactly the sales sent, else what differs.
std::string compare(const Plan& p, const Recorded& r, bool& twice) {
    twice = false;
    if (r.sales == p.sales) {
        if (p.cashCents && r.cashThousandths != p.cashCents * 10) return "closed with cash " + money3(r.cashThousandths);
        return {};
    }
    // Every sale sent is there, in order, and each extra one repeats a sale sent.
    std::size_t i = 0;
    bool onlyRepeats = r.sales.size() > p.sales.size();
    for (const Sale& s : r.sales) {
        if (i < p.sales.size() && s == p.sales[i]) {
            ++i;
            continue;
        }
        bool repeat = false;
        for (const Sale& x : p.sales) repeat = repeat || s == x;
        onlyRepeats = onlyRepeats && repeat;
    }
    twice = onlyRepeats && i == p.sales.size();
    std::string d = std::to_string(r.sales.size()) + " sale(s) recorded, " + std::to_string(p.sales.size()) + " sent";
    for (std::size_t k = 0; k < r.sales.size() && k < p.sales.size(); ++k)
        if (!(r.sales[k] == p.sales[k])) {
            const Sale& a = r.sales[k];
            d += "; sale " + std::to_string(k + 1) + " recorded \"" + a.name + "\" " + money3(a.priceThousandths) +
                 " x " + money3(a.quantityThousandths) + " dept " + std::to_string(a.department);
            break;
        }
    return d;
}

}  // namespace

KassinVerdict kassinVerdict(std::uint64_t seed, const std::vector<sim::Zelvar15Execute>& executes) {
    KassinVerdict v;
    const Recorded r = replay(executes);
    if (!r.closed) return v;
    bool twice = false;
    v.difference = compare(makePlan(seed), r, twice);
    v.times = (twice || r.closes > 1) ? 2 : 1;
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
    const bool success = run.code == 0;
    out.code = run.code;
    out.executes = run.executes;
    KassinVerdict verdict = kassinVerdict(seed, run.executes);
    // The control tape must hold what the replayed receipt says went onto it.
    const std::size_t onTape = verdict.times ? replay(run.executes).sales.size() : 0;
    if (static_cast<std::size_t>(run.tapeRecords) != onTape && verdict.difference.empty()) {
        verdict.difference = "the tape holds " + std::to_string(run.tapeRecords) + " record(s), the receipt " +
                             std::to_string(onTape);
        if (verdict.times == 0) verdict.times = 1;   // something went onto the tape after all
    }
    const std::string& diff = verdict.difference;
    out.outcome = classify(success, verdict.times, diff.empty(), options.kassinUnknownCodes.count(run.code) != 0,
                           run.hang);
    out.detail = success ? std::string("all calls 0") : run.failedCall + " " + std::to_string(run.code);
    out.detail += verdict.times ? "; receipt closed" : "; no receipt closed";
    if (!diff.empty()) out.detail += "; " + diff;
    if (run.leftOpen) out.detail += "; a receipt is left open";
    return out;
}

}  // namespace campaign
