// zv-fault-campaign: receipts through a faulty line with the real driver
// code, natively in virtual time; prints the outcome table and the seed of
// every receipt that is neither right nor "nothing done, with a code".
// Usage: README.md in this folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/campaign/Campaign.h"

namespace {

// Turns the command line into a set of drivers, register variants and fault kinds, then either
// replays one receipt or runs a table of campaigns. Every option is parsed and the variant checked
// against each chosen driver before any receipt runs. A replay calls runReceipt once with one seed
// and prints that result. Otherwise runCampaign is called for each driver, variant and kind; its
// row is printed at once and its tally kept, so that the notable seeds can be listed after the
// whole table. The exit code is 2 for bad usage, 1 when some campaign row has notable receipts,
// and 0 otherwise.
const char kUsage[] =
    "usage: zv-fault-campaign [--driver rivona|kassin|both] [--receipts N] [--seed S]\n"
    "                         [--kind none|mixed|drop|flip|insert|delay|duplicate|cut|all]\n"
    "                         [--direction either|to-device|from-device] [--kassin-unknown-code C]...\n"
    "                         [--max-seeds N (0: all, the default)] [--variant NAME|all|list]\n"
    "       zv-fault-campaign --driver rivona|kassin --replay SEED [--kind K] [--direction D] [--variant V] [--trace]\n";

// Base 0 lets strtoull take the prefix into account: "16", "0x10" and "020" all give 16. The text
// must be used up to its end, so "12x" and "" are refused. out is written even when the result is
// false.
bool parseU64(const char* s, std::uint64_t& out) {
    char* end = nullptr;
    out = std::strtoull(s, &end, 0);
    return s[0] != '\0' && *end == '\0';
}

void printResult(const campaign::ReceiptResult& r) {
    // The seed is printed in hex with its 0x prefix, a form parseU64 reads back, so it can be
    // pasted after --replay. The "fault never hit" note appears only when a fault was planned but
    // did not fire. The temporary string behind c_str() lives until the printf call is over.
    std::printf("  seed 0x%016llx  %-28s %s%s%s\n", static_cast<unsigned long long>(r.seed),
                campaign::outcomeName(r.outcome), r.fault.empty() ? "" : ("[" + r.fault + "] ").c_str(),
                r.fault.empty() || r.faultFired ? "" : "(fault never hit) ", r.detail.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<campaign::Driver> drivers = {campaign::Driver::Rivona, campaign::Driver::Kassin};
    std::uint64_t receipts = 2000, seed = 1, maxSeeds = 0;   // 0: every seed
    std::vector<std::string> kinds = {"mixed"};
    campaign::RunOptions base;
    bool replay = false, trace = false;
    std::string variantArg;   // "": the reference reading; "all": every reading
    std::uint64_t replaySeed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Accepts or refuses the value of the current option. On success it steps i over the
        // value, so the loop does not read it as an option; on failure it ends the process with
        // code 2. Call it with true at most once per option; a later need(false) only exits.
        auto need = [&](bool ok) {
            if (!ok) {
                std::fprintf(stderr, "zv-fault-campaign: bad or missing value for %s\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            ++i;
        };
        if (a == "--driver") {
            // The null test must come before the std::string is built from v, which is null when
            // the option is the last argument.
            need(v != nullptr);
            const std::string d = v;
            if (d == "rivona") drivers = {campaign::Driver::Rivona};
            else if (d == "kassin") drivers = {campaign::Driver::Kassin};
            else if (d != "both") need(false);
        } else if (a == "--receipts") {
            need(v && parseU64(v, receipts));
        } else if (a == "--seed") {
            need(v && parseU64(v, seed));
        } else if (a == "--max-seeds") {
            need(v && parseU64(v, maxSeeds));
        } else if (a == "--kind") {
            need(v != nullptr);
            const std::string k = v;
            sim::FaultKind parsed;
            if (k == "all") {
                // Puts the fault-free row first as a baseline, then one row per single fault kind,
                // then the mixture.
                kinds = {"none"};
                for (sim::FaultKind f : sim::kAllFaultKinds) kinds.push_back(sim::faultKindName(f));
                kinds.push_back("mixed");
            } else {
                if (k != "none" && k != "mixed" && !sim::parseFaultKind(k, parsed)) need(false);
                kinds = {k};
            }
        } else if (a == "--direction") {
            need(v != nullptr);
            sim::FaultDirection d;
            // Resetting matters when --direction is given more than once: the last one wins, and
            // "either" clears an earlier choice.
            if (std::string(v) == "either") base.direction.reset();
            else if (sim::parseFaultDirection(v, d)) base.direction = d;
            else need(false);
        } else if (a == "--kassin-unknown-code") {
            std::uint64_t c = 0;
            need(v && parseU64(v, c));
            // Adds to the set, so the option can be repeated to give several codes.
            base.kassinUnknownCodes.insert(static_cast<int>(c));
        } else if (a == "--variant") {
            need(v != nullptr);
            variantArg = v;
        } else if (a == "--replay") {
            need(v && parseU64(v, replaySeed));
            replay = true;
        } else if (a == "--trace") {
            trace = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "zv-fault-campaign: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }

    // Builds the options for one row from a copy of base, so rows do not affect each other. "none"
    // switches faults off; a name that parseFaultKind does not accept leaves o.kind as base has
    // it.
    auto optionsFor = [&](const std::string& kind) {
        campaign::RunOptions o = base;
        o.faulty = kind != "none";
        sim::FaultKind k;
        if (sim::parseFaultKind(kind, k)) o.kind = k;
        return o;
    };

    // The register readings each driver runs on.
    auto variantsFor = [&](campaign::Driver d) -> std::vector<std::string> {
        // The first variant in the list is the default, so registerVariants must return at least
        // one for each driver. An unknown name gives an empty result, which the check before the
        // runs turns into an error.
        const std::vector<std::string> all = campaign::registerVariants(d);
        if (variantArg.empty()) return {all.front()};
        if (variantArg == "all") return all;
        for (const std::string& v : all)
            if (v == variantArg) return {v};
        return {};
    };
    // Has to come before the check below, which would look up "list" as a variant name.
    if (variantArg == "list") {
        for (campaign::Driver d : drivers)
            for (const std::string& v : campaign::registerVariants(d)) std::printf("%s %s\n", campaign::driverName(d), v.c_str());
        return 0;
    }
    // With both drivers selected, a variant that only one of them has is refused here, before any
    // receipt has run.
    for (campaign::Driver d : drivers) {
        if (variantsFor(d).empty()) {
            std::fprintf(stderr, "zv-fault-campaign: %s has no register variant %s (--variant list)\n",
                         campaign::driverName(d), variantArg.c_str());
            return 2;
        }
    }

    if (replay) {
        // Both drivers are selected by default, so a replay needs an explicit --driver, while the
        // default kind "mixed" already counts as one. Kind and direction are not stored with the
        // seed; they have to be given again as in the campaign.
        if (drivers.size() != 1 || kinds.size() != 1) {
            std::fprintf(stderr, "zv-fault-campaign: --replay needs one --driver and one --kind\n");
            return 2;
        }
        campaign::RunOptions o = optionsFor(kinds[0]);
        o.trace = trace;
        // With --variant all, the replay takes only the driver's first variant.
        o.variant = variantsFor(drivers[0]).front();
        const campaign::ReceiptResult r = campaign::runReceipt(drivers[0], replaySeed, o);
        if (trace) std::fputs(r.trace.c_str(), stdout);
        printResult(r);
        std::printf("  virtual time %llu ms\n", static_cast<unsigned long long>(r.virtualMs));
        // A replay ends with 0 whatever the receipt's outcome; only the campaign reports outcomes
        // through the exit code.
        return 0;
    }

    std::printf("receipts per row %llu, campaign seed %llu%s\n", static_cast<unsigned long long>(receipts),
                static_cast<unsigned long long>(seed),
                base.direction ? (std::string(", direction ") + sim::faultDirectionName(*base.direction)).c_str() : "");
    std::printf("columns: right | nothing done, code | done, outcome-unknown code | done, plain failure code |\n"
                "         done wrong, failure code | success reported, not done | success reported, done wrong |\n"
                "         done twice | hang | (open: a receipt left open on the register)\n\n");
    std::printf("%s\n", campaign::tableHeader().c_str());
    // Counts table rows with notable receipts, not the receipts themselves.
    int bad = 0;
    struct Row {
        campaign::Driver driver;
        std::string variant, kind;
        campaign::Tally tally;
    };
    std::vector<Row> rows;
    for (campaign::Driver d : drivers) {
        for (const std::string& variant : variantsFor(d)) {
            for (const std::string& kind : kinds) {
                const auto t0 = std::chrono::steady_clock::now();
                campaign::RunOptions o = optionsFor(kind);
                o.variant = variant;
                campaign::Tally t = campaign::runCampaign(d, receipts, seed, o);
                const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                std::printf("%s   (%.1f s, %.0f virtual s)\n", campaign::tableRow(d, kind, t, variant).c_str(), secs,
                            t.virtualMs / 1000.0);
                // Shows each row as soon as it is done, even when standard output is a pipe or a
                // file and therefore buffered.
                std::fflush(stdout);
                if (!t.notable.empty()) ++bad;
                // The tally is moved away here, so the row has to be printed and notable tested
                // before this line.
                rows.push_back(Row{d, variant, kind, std::move(t)});
            }
        }
    }
    for (const Row& row : rows) {
        if (row.tally.notable.empty()) continue;
        const char* driver = campaign::driverName(row.driver);
        std::printf("\n%s %s %s: %zu receipt(s) neither right nor nothing-done"
                    " (replay: --driver %s --variant %s --kind %s --replay SEED --trace)\n",
                    driver, row.variant.c_str(), row.kind.c_str(), row.tally.notable.size(), driver,
                    row.variant.c_str(), row.kind.c_str());
        std::uint64_t shown = 0;
        for (const campaign::ReceiptResult& r : row.tally.notable) {
            // A limit of 0 stops the test before shown is touched, so every seed is listed. With a
            // limit of 3 and 5 notable receipts, three are printed; the fourth pass finds shown
            // equal to 3, prints "... 2 more" and leaves the loop.
            if (maxSeeds && shown++ == maxSeeds) {
                std::printf("  ... %zu more (--max-seeds)\n", row.tally.notable.size() - maxSeeds);
                break;
            }
            printResult(r);
        }
    }
    return bad ? 1 : 0;
}
