// A short run of the fault campaign with the real drivers: it must not crash
// or hang, a clean line must give right receipts only, and a receipt must
// replay the same from its seed. (How the drivers fare on a faulty line is
// the campaign's table, not a condition here.)
#include <gtest/gtest.h>

#include "tools/campaign/Campaign.h"

namespace {

using campaign::Driver;
using campaign::Outcome;

constexpr std::uint64_t kSeed = 20261221;
constexpr std::uint64_t kReceipts = 20;

TEST(CampaignSmoke, ACleanLineGivesRightReceiptsOnly) {
    for (Driver d : {Driver::Rivona, Driver::Kassin}) {
        const campaign::Tally t = campaign::runCampaign(d, kReceipts, kSeed, {});
        EXPECT_EQ(t.count(Outcome::Right), kReceipts) << driverName(d);
        for (const auto& r : t.notable) ADD_FAILURE() << driverName(d) << " " << outcomeName(r.outcome) << ": " << r.detail;
        EXPECT_EQ(t.fired, 0u);
    }
}

TEST(CampaignSmoke, MixedFaultsEndEveryReceipt) {
    campaign::RunOptions faulty;
    faulty.faulty = true;
    for (Driver d : {Driver::Rivona, Driver::Kassin}) {
        const campaign::Tally t = campaign::runCampaign(d, kReceipts, kSeed, faulty);
        EXPECT_EQ(t.receipts, kReceipts);
        EXPECT_EQ(t.fired, kReceipts) << driverName(d) << ": every fault lands inside the receipt's traffic";
        EXPECT_EQ(t.count(Outcome::Hang), 0u) << driverName(d);
        for (const auto& r : t.notable)
            if (r.outcome == Outcome::Hang) ADD_FAILURE() << driverName(d) << " seed " << r.seed << " [" << r.fault << "]";
    }
}

TEST(CampaignSmoke, AReceiptReplaysTheSameFromItsSeed) {
    campaign::RunOptions faulty;
    faulty.faulty = true;
    for (Driver d : {Driver::Rivona, Driver::Kassin}) {
        for (std::uint64_t i = 0; i < 5; ++i) {
            const std::uint64_t seed = campaign::receiptSeed(d, kSeed, i);
            const campaign::ReceiptResult a = campaign::runReceipt(d, seed, faulty);
            const campaign::ReceiptResult b = campaign::runReceipt(d, seed, faulty);
            EXPECT_EQ(a.fault, b.fault);
            EXPECT_FALSE(a.fault.empty());
            EXPECT_EQ(a.outcome, b.outcome) << a.detail;
            EXPECT_EQ(a.detail, b.detail);
            EXPECT_EQ(a.virtualMs, b.virtualMs);
        }
    }
}

TEST(CampaignSmoke, OutcomesAreSortedByWhatWasReportedAndWhatWasDone) {
    struct Case {
        bool success;
        int times;
        bool right, unknown, hang;
        Outcome expected;
    } cases[] = {
        {true, 1, true, false, false, Outcome::Right},
        {false, 0, true, false, false, Outcome::NothingDone},
        {false, 1, true, true, false, Outcome::DoneUnknownReported},
        {false, 1, true, false, false, Outcome::DoneFailureReported},
        {false, 1, false, true, false, Outcome::WrongFailureReported},
        {true, 0, true, false, false, Outcome::SuccessNotDone},
        {true, 1, false, false, false, Outcome::SuccessWrong},
        {true, 2, true, false, false, Outcome::DoneTwice},
        {false, 2, true, true, false, Outcome::DoneTwice},
        {true, 1, true, false, true, Outcome::Hang},
    };
    for (const Case& c : cases)
        EXPECT_EQ(campaign::classify(c.success, c.times, c.right, c.unknown, c.hang), c.expected)
            << outcomeName(c.expected);
}

}  // namespace
