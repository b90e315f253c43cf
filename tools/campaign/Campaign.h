// The fault campaign: receipts run through the real driver code, each in a
// fresh virtual machine (a simulated register on a faulty line), and sorted
// by what the driver reported against what the register recorded.
//
// A receipt is made from its seed alone (content, the cashier's timing, the
// fault), so any receipt of a table can be replayed by its seed. Each
// receipt runs twice: clean, to count the bytes it moves each way, then with
// one fault at a byte chosen uniformly within that traffic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kassin/commands/ResultCodes.h"
#include "sim/core/LineFaults.h"
#include "sim/zelvar12/Zelvar12Model.h"
#include "sim/zelvar15/Zelvar15Model.h"

namespace campaign {

enum class Outcome {
    Right,                  // success reported, done once, content right
    NothingDone,            // failure reported with a code, nothing done
    DoneUnknownReported,    // done once and right; the code says the outcome is unknown
    DoneFailureReported,    // done once and right; a plain failure code
    WrongFailureReported,   // done with wrong content; failure reported
    SuccessNotDone,         // success reported, nothing done
    SuccessWrong,           // success reported, done with wrong content
    DoneTwice,              // done more than once (or a sale registered twice)
    Hang,                   // did not end within the virtual-time limit
};
inline constexpr int kOutcomeCount = 9;
const char* outcomeName(Outcome outcome);
// Right and NothingDone are what a driver may do on a faulty line.
inline bool acceptable(Outcome o) { return o == Outcome::Right || o == Outcome::NothingDone; }

enum class Driver { Rivona, Kassin };
const char* driverName(Driver driver);

struct RunOptions {
    bool faulty = false;                          // false: the clean line only
    std::optional<sim::FaultKind> kind;           // unset: mixed
    std::optional<sim::FaultDirection> direction; // unset: either
    std::set<int> kassinUnknownCodes{kassin::kOutcomeUnknown};  // kassin codes meaning "outcome unknown"
    bool trace = false;                           // keep the wire log and the driver's calls
    // The register's reading of what its documents leave open: a name from
    // registerVariants() ("" is the first of them).
    std::string variant;
};

struct ReceiptResult {
    std::uint64_t seed = 0;
    Outcome outcome = Outcome::Hang;
    int code = 0;               // the driver's failure code (0: success reported)
    std::string fault;          // the fault planned ("" on a clean line)
    bool faultFired = false;
    std::string detail;         // what the register recorded against what was sent
    std::uint64_t virtualMs = 0;
    bool leftOpen = false;      // kassin: a receipt is still open on the register
    std::string trace;
    std::vector<sim::PrintedReceipt> printed;    // rivona: what the register printed
    std::vector<sim::Zelvar15Execute> executes;  // kassin: what the register carried out
};

// The content checks on their own. rivona: "" when `printed` is the receipt
// of `seed`, else the first difference.
std::string rivonaDifference(std::uint64_t seed, const sim::PrintedReceipt& printed);
// kassin: what the register's execute blocks add up to against the receipt
// of `seed`: times 0 (no receipt closed), 1 or 2 (closed twice, or a sale
// in it registered twice); the difference is "" when it holds the sales sent.
struct KassinVerdict {
    int times = 0;
    std::string difference;
};
KassinVerdict kassinVerdict(std::uint64_t seed, const std::vector<sim::Zelvar15Execute>& executes);

// Whether the outcome is right, and how it went wrong otherwise.
Outcome classify(bool successReported, int timesDone, bool contentRight, bool unknownCode, bool hang);

// The fault of a receipt's faulty run: from its seed, on a byte inside the
// traffic its clean run had in each direction.
sim::LineFault receiptFault(std::uint64_t seed, const RunOptions& options, std::uint64_t toDevice,
                            std::uint64_t fromDevice);
ReceiptResult runRivonaReceipt(std::uint64_t seed, const RunOptions& options);
ReceiptResult runKassinReceipt(std::uint64_t seed, const RunOptions& options);
ReceiptResult runReceipt(Driver driver, std::uint64_t seed, const RunOptions& options);

// The readings a driver's register model offers of the behaviours its
// documents leave open, one set of model options each; the first is the
// reference reading.
std::vector<std::string> registerVariants(Driver driver);
std::vector<std::string> rivonaVariants();
std::vector<std::string> kassinVariants();

// The seed of receipt `index` of a campaign.
std::uint64_t receiptSeed(Driver driver, std::uint64_t campaignSeed, std::uint64_t index);

struct Tally {
    std::array<std::uint64_t, kOutcomeCount> counts{};
    std::uint64_t receipts = 0;
    std::uint64_t fired = 0;        // receipts whose fault actually hit a byte
    std::uint64_t leftOpen = 0;
    std::uint64_t virtualMs = 0;
    std::vector<ReceiptResult> notable;   // neither Right nor NothingDone
    std::uint64_t count(Outcome o) const { return counts[static_cast<int>(o)]; }
};

Tally runCampaign(Driver driver, std::uint64_t receipts, std::uint64_t seed, const RunOptions& options);

// The table header and one row ("rivona  drop  2000  1987  13  0 ...").
std::string tableHeader();
std::string tableRow(Driver driver, const std::string& kind, const Tally& tally, const std::string& variant = "");

}  // namespace campaign
