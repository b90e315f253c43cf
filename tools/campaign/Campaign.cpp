/*
 * Runs a series of receipts through one driver, tallies their outcomes and formats the tally as
 * fixed-width table rows. runCampaign derives a seed for each index, runReceipt passes it to the
 * chosen driver's runner, and the outcome that comes back picks the counter to raise. The
 * functions here keep no state between calls.
 */
#include "tools/campaign/Campaign.h"

#include <cstdio>

namespace campaign {

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Right: return "right";
    case Outcome::NothingDone: return "nothing done, code";
    case Outcome::DoneUnknownReported: return "done, outcome-unknown code";
    case Outcome::DoneFailureReported: return "done, plain failure code";
    case Outcome::WrongFailureReported: return "done wrong, failure code";
    case Outcome::SuccessNotDone: return "success reported, not done";
    case Outcome::SuccessWrong: return "success reported, done wrong";
    case Outcome::DoneTwice: return "done twice";
    case Outcome::Hang: return "hang";
    }
    return "?";
}

const char* driverName(Driver driver) { return driver == Driver::Rivona ? "rivona" : "kassin"; }

sim::LineFault receiptFault(std::uint64_t seed, const RunOptions& options, std::uint64_t toDevice,
                            std::uint64_t fromDevice) {
    sim::FaultChoice choice;
    choice.kind = options.kind;
    choice.direction = options.direction;
    choice.windowToDevice = toDevice;
    choice.windowFromDevice = fromDevice;
    // The XOR gives the fault a different seed from the receipt's own, yet one that still follows
    // from it, so a replay by seed plans the same fault.
    return sim::randomFault(seed ^ 0xFA0175EEDull, choice);
}

Outcome classify(bool successReported, int timesDone, bool contentRight, bool unknownCode, bool hang) {
    // The order decides: a hang outranks everything, and two registrations count as DoneTwice even
    // when success was reported and the content is right.
    if (hang) return Outcome::Hang;
    if (timesDone >= 2) return Outcome::DoneTwice;
    if (successReported) {
        if (timesDone == 0) return Outcome::SuccessNotDone;
        return contentRight ? Outcome::Right : Outcome::SuccessWrong;
    }
    // From here on a failure was reported. Wrong content outranks the code, so unknownCode matters
    // only for a receipt done once and right.
    if (timesDone == 0) return Outcome::NothingDone;
    if (!contentRight) return Outcome::WrongFailureReported;
    return unknownCode ? Outcome::DoneUnknownReported : Outcome::DoneFailureReported;
}

ReceiptResult runReceipt(Driver driver, std::uint64_t seed, const RunOptions& options) {
    return driver == Driver::Rivona ? runRivonaReceipt(seed, options) : runKassinReceipt(seed, options);
}

std::vector<std::string> registerVariants(Driver driver) {
    return driver == Driver::Rivona ? rivonaVariants() : kassinVariants();
}

std::uint64_t receiptSeed(Driver driver, std::uint64_t campaignSeed, std::uint64_t index) {
    std::uint64_t state = campaignSeed * 0x100000001B3ull + (driver == Driver::Rivona ? 0x52 : 0x4B);
    // Index i is reached directly, without running the receipts before it. The odd multiplier
    // keeps the states of different indexes apart, even when the product wraps.
    state += index * 0x9E3779B97F4A7C15ull;
    return sim::splitMix64(state);
}

Tally runCampaign(Driver driver, std::uint64_t receipts, std::uint64_t seed, const RunOptions& options) {
    Tally t;
    for (std::uint64_t i = 0; i < receipts; ++i) {
        ReceiptResult r = runReceipt(driver, receiptSeed(driver, seed, i), options);
        ++t.receipts;
        ++t.counts[static_cast<int>(r.outcome)];
        if (r.faultFired) ++t.fired;
        if (r.leftOpen) ++t.leftOpen;
        t.virtualMs += r.virtualMs;
        // The move comes last because it empties r; acceptable results are dropped, so only the
        // notable ones take up memory.
        if (!acceptable(r.outcome)) t.notable.push_back(std::move(r));
    }
    return t;
}

namespace {
// In the order of Outcome, whose values index both this array and Tally::counts.
const char* const kColumns[kOutcomeCount] = {"right", "nothing", "unk", "fail", "wrongF", "okNot", "okWrong",
                                             "twice", "hang"};
}

std::string tableHeader() {
    // The widths must match tableRow: 7, 16, 10, 8 and 5 characters with a space between, then 7
    // per outcome.
    std::string s = "driver  variant          kind       receipts fired";
    char buf[16];
    for (const char* c : kColumns) {
        std::snprintf(buf, sizeof buf, " %7s", c);
        s += buf;
    }
    return s + "  open";
}

std::string tableRow(Driver driver, const std::string& kind, const Tally& t, const std::string& variant) {
    char buf[128];
    const std::string shown = variant.empty() ? registerVariants(driver).front() : variant;
    std::snprintf(buf, sizeof buf, "%-7s %-16s %-10s %8llu %5llu", driverName(driver), shown.c_str(), kind.c_str(),
                  static_cast<unsigned long long>(t.receipts), static_cast<unsigned long long>(t.fired));
    std::string s = buf;
    for (std::uint64_t c : t.counts) {
        std::snprintf(buf, sizeof buf, " %7llu", static_cast<unsigned long long>(c));
        s += buf;
    }
    std::snprintf(buf, sizeof buf, " %5llu", static_cast<unsigned long long>(t.leftOpen));
    return s + buf;
}

}  // namespace campaign
