// A short run of the fault campaign with the real drivers: it must not crash
// or hang, a clean line must give right receipts only, a faulty line never a
// success that was not done or done wrong, nothing done twice, and a failure
// for what was done only with an "outcome unknown" code; a receipt must
// replay the same from its seed; the content checks catch what differs.
#include <gtest/gtest.h>

#include <functional>

#include "tools/campaign/Campaign.h"

namespace {

using campaign::Driver;
using campaign::Outcome;

// Runs batches of receipts through both drivers from one base seed and checks the tally of
// outcomes, with and without line faults. Single receipts are then rerun from their derived seeds
// to show that a run is repeatable, and classify() is checked against a table. The last tests
// judge the judges: they take one clean receipt, alter one thing in a copy, and expect
// rivonaDifference or kassinVerdict to notice. Those two functions need the seed of the same
// receipt, which is why cleanReceipt hands it back.
constexpr std::uint64_t kSeed = 20261221;
constexpr std::uint64_t kReceipts = 20;

TEST(CampaignSmoke, ACleanLineGivesRightReceiptsOnly) {
    for (Driver d : {Driver::Rivona, Driver::Kassin}) {
        const campaign::Tally t = campaign::runCampaign(d, kReceipts, kSeed, {});
        EXPECT_EQ(t.count(Outcome::Right), kReceipts) << driverName(d);
        for (const auto& r : t.notable) ADD_FAILURE() << driverName(d) << " " << outcomeName(r.outcome) << ": " << r.detail;
        // Default options inject no fault, so a count above zero would mean that the line was not
        // clean.
        EXPECT_EQ(t.fired, 0u);
    }
}

TEST(CampaignSmoke, MixedFaultsEndEveryReceipt) {
    campaign::RunOptions faulty;
    faulty.faulty = true;
    for (Driver d : {Driver::Rivona, Driver::Kassin}) {
        const campaign::Tally t = campaign::runCampaign(d, kReceipts, kSeed, faulty);
        EXPECT_EQ(t.receipts, kReceipts);
        // One fault per receipt must really strike. If its position lay beyond the bytes
        // exchanged, the receipt would pass without having tested anything.
        EXPECT_EQ(t.fired, kReceipts) << driverName(d) << ": every fault lands inside the receipt's traffic";
        EXPECT_EQ(t.count(Outcome::Hang), 0u) << driverName(d);
        for (const auto& r : t.notable)
            if (r.outcome == Outcome::Hang) ADD_FAILURE() << driverName(d) << " seed " << r.seed << " [" << r.fault << "]";
    }
}

// Every fault kind, a few hundred receipts each, with a fixed seed: the
// outcomes a shop pays for do not occur. (The campaign command runs the
// thousands; an insert into a ЗЕЛВАР-15 name block that keeps its sum is the
// one case the register gives no way to see, and this seed does not meet it.)
TEST(CampaignSmoke, NoReceiptIsReportedWronglyOnAFaultyLine) {
    // This is the count for each pairing of driver and fault kind, not for the whole test.
    constexpr std::uint64_t kPerKind = 300;
    for (Driver d : {Driver::Rivona, Driver::Kassin}) {
        for (sim::FaultKind kind : sim::kAllFaultKinds) {
            campaign::RunOptions faulty;
            faulty.faulty = true;
            faulty.kind = kind;
            const campaign::Tally t = campaign::runCampaign(d, kPerKind, kSeed, faulty);
            EXPECT_EQ(t.fired, kPerKind);
            // Only DoneUnknownReported is tolerated among the notable results: the receipt was
            // done and the driver said that it could not tell. Any other entry fails with the seed
            // and fault needed to replay it.
            for (const auto& r : t.notable)
                if (r.outcome != Outcome::DoneUnknownReported)
                    ADD_FAILURE() << driverName(d) << " " << outcomeName(r.outcome) << " seed " << r.seed << " ["
                                  << r.fault << "] " << r.detail;
        }
    }
}

TEST(CampaignSmoke, AReceiptReplaysTheSameFromItsSeed) {
    campaign::RunOptions faulty;
    faulty.faulty = true;
    for (Driver d : {Driver::Rivona, Driver::Kassin}) {
        for (std::uint64_t i = 0; i < 5; ++i) {
            // The seed depends on the driver, the base seed and the index, so receipt 4 can be run
            // without running 0 to 3 first.
            const std::uint64_t seed = campaign::receiptSeed(d, kSeed, i);
            const campaign::ReceiptResult a = campaign::runReceipt(d, seed, faulty);
            const campaign::ReceiptResult b = campaign::runReceipt(d, seed, faulty);
            EXPECT_EQ(a.fault, b.fault);
            // Two runs without a fault would also have equal fault texts, so the text must not be
            // empty.
            EXPECT_FALSE(a.fault.empty());
            EXPECT_EQ(a.outcome, b.outcome) << a.detail;
            EXPECT_EQ(a.detail, b.detail);
            // Virtual time has to match too, which shows that waits and timeouts repeat along with
            // the result.
            EXPECT_EQ(a.virtualMs, b.virtualMs);
        }
    }
}

TEST(CampaignSmoke, OutcomesAreSortedByWhatWasReportedAndWhatWasDone) {
    // The rows also fix which finding wins. A hang outranks a receipt that is otherwise right, and
    // two executions give DoneTwice whether success or an unknown outcome was reported. Wrong
    // content outranks the unknown code: false, 1, false, true gives WrongFailureReported, not
    // DoneUnknownReported.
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

// ---- the content checks ----

campaign::ReceiptResult cleanReceipt(Driver d, const std::function<bool(const campaign::ReceiptResult&)>& wanted,
                                     std::uint64_t& seed) {
    // Receipts 0 to 199 are tried in a fixed order, so the same one is found on each run. On
    // success `seed` belongs to the returned receipt. If none fits, the test is marked failed but
    // goes on with an empty result, so callers must check before indexing.
    for (std::uint64_t i = 0; i < 200; ++i) {
        seed = campaign::receiptSeed(d, kSeed, i);
        campaign::ReceiptResult r = campaign::runReceipt(d, seed, {});
        if (wanted(r)) return r;
    }
    ADD_FAILURE() << "no such receipt among 200";
    return {};
}

TEST(CampaignChecks, RivonaCatchesEveryDifferenceOfThePrintedReceipt) {
    std::uint64_t seed = 0;
    const campaign::ReceiptResult r = cleanReceipt(Driver::Rivona, [](const campaign::ReceiptResult& x) {
        // The edits below touch purchases[1] and the cash fields, so the sample needs at least two
        // purchases and cash given.
        return x.printed.size() == 1 && x.printed[0].cashGiven && x.printed[0].purchases.size() >= 2;
    }, seed);
    ASSERT_EQ(r.printed.size(), 1u);
    const sim::PrintedReceipt& good = r.printed[0];
    // The unaltered receipt must compare clean, or a function that always found a difference would
    // pass every edit below.
    EXPECT_EQ(campaign::rivonaDifference(seed, good), "");
    using Edit = std::function<void(sim::PrintedReceipt&)>;
    const std::pair<const char*, Edit> edits[] = {
        {"name", [](sim::PrintedReceipt& p) { p.purchases[1].name += "Й"; }},
        {"price", [](sim::PrintedReceipt& p) { p.purchases[0].price += 1; }},
        {"quantity", [](sim::PrintedReceipt& p) { p.purchases[1].quantityThousandths += 1; }},
        {"department", [](sim::PrintedReceipt& p) { p.purchases[0].department = p.purchases[0].department % 8 + 1; }},
        {"kind byte", [](sim::PrintedReceipt& p) { p.purchases[0].quantityOne = !p.purchases[0].quantityOne; }},
        {"a purchase fewer", [](sim::PrintedReceipt& p) { p.purchases.pop_back(); }},
        {"a purchase twice", [](sim::PrintedReceipt& p) { p.purchases.push_back(p.purchases.back()); }},
        {"header text", [](sim::PrintedReceipt& p) { p.header[0].text += "X"; }},
        {"header width", [](sim::PrintedReceipt& p) { p.header[0].wide = !p.header[0].wide; }},
        {"footer", [](sim::PrintedReceipt& p) { p.footer.clear(); }},
        {"cash", [](sim::PrintedReceipt& p) { p.cash += 100; }},
        {"no cash", [](sim::PrintedReceipt& p) { p.cashGiven = false; }},
        {"return mark", [](sim::PrintedReceipt& p) { p.returnReceipt = true; }},
        {"non-cash mark", [](sim::PrintedReceipt& p) { p.nonCash = true; }},
        {"discount", [](sim::PrintedReceipt& p) { p.discountKind = 2; }},
        {"total", [](sim::PrintedReceipt& p) { p.totalHundredths += 1; }},
    };
    for (const auto& e : edits) {
        sim::PrintedReceipt bad = good;
        e.second(bad);
        EXPECT_NE(campaign::rivonaDifference(seed, bad), "") << e.first;
    }
}

// Returns x.size() when the code is absent, so callers compare with size() before using the index.
// A `from` beyond the end is allowed and also gives size().
std::size_t indexOf(const std::vector<sim::Zelvar15Execute>& x, std::uint8_t code, std::size_t from = 0) {
    for (std::size_t i = from; i < x.size(); ++i)
        if (x[i].code == code) return i;
    return x.size();
}

TEST(CampaignChecks, KassinAddsUpWhatTheRegisterCarriedOut) {
    std::uint64_t seed = 0;
    const campaign::ReceiptResult r = cleanReceipt(Driver::Kassin, [](const campaign::ReceiptResult& x) {
        // The inner call finds the first 0x07 and the outer one searches after it. With codes 02
        // 07 02 07 the inner gives 1, the search restarts at 2 and finds 3, which is below 4. With
        // no 0x07 at all the search starts past the end and the receipt is rejected.
        return indexOf(x.executes, 0x07, indexOf(x.executes, 0x07) + 1) < x.executes.size();   // two sales
    }, seed);
    const std::vector<sim::Zelvar15Execute>& good = r.executes;
    const campaign::KassinVerdict v = campaign::kassinVerdict(seed, good);
    EXPECT_EQ(v.times, 1);
    EXPECT_EQ(v.difference, "");

    const std::size_t price = indexOf(good, 0x02), dept = indexOf(good, 0x07);
    std::size_t close = indexOf(good, 0x0D);
    // A receipt may end with 0x0E instead of 0x0D, and the edits need the position of whichever is
    // there.
    if (close == good.size()) close = indexOf(good, 0x0E);
    ASSERT_LT(dept, good.size());
    ASSERT_LT(close, good.size());
    using Edit = std::function<void(std::vector<sim::Zelvar15Execute>&)>;
    // `times` is how often the receipt must count as carried out, and `right` is whether the
    // difference must be empty. The edits use positions found in `good`, so they hold only for a
    // fresh copy. In the double sale, the braced list copies both entries before the insert shifts
    // the vector.
    struct Case {
        const char* what;
        Edit edit;
        int times;
        bool right;
    } cases[] = {
        {"no close", [&](auto& x) { x.erase(x.begin() + static_cast<long>(close)); }, 0, true},
        {"close refused", [&](auto& x) { x[close].reply = {13}; }, 0, true},
        {"first sale registered twice",
         [&](auto& x) { x.insert(x.begin() + static_cast<long>(dept) + 1, {x[price], x[dept]}); }, 2, false},
        {"other price", [&](auto& x) { x[price].data[5] ^= 0x10; }, 1, false},
        {"other name", [&](auto& x) { x[price].text[0] = 0x41; }, 1, false},
        {"other department", [&](auto& x) { x[dept].data[5] = x[dept].data[5] == 0 ? 1 : 0; }, 1, false},
        {"department refused", [&](auto& x) { x[dept].reply = {0x00, 0x01}; }, 1, false},
        {"last sale cancelled",
         [&](auto& x) { x.insert(x.begin() + static_cast<long>(close), sim::Zelvar15Execute{0x12, {}, {}, {0, 0}}); },
         1, false},
    };
    for (const Case& c : cases) {
        std::vector<sim::Zelvar15Execute> bad = good;
        c.edit(bad);
        const campaign::KassinVerdict b = campaign::kassinVerdict(seed, bad);
        EXPECT_EQ(b.times, c.times) << c.what;
        // With no completed receipt there is no content to judge, so `right` is not looked at when
        // times is 0.
        if (c.times) {
            EXPECT_EQ(b.difference.empty(), c.right) << c.what << ": " << b.difference;
        }
    }
}

}  // namespace
