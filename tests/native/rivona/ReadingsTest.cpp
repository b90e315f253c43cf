// The simulator's readings of what the register's documents leave open
// (sim/zelvar12/Zelvar12Readings.h): each switch does what sim/README.md
// says, seen on the wire through the device layer's plain requests, and the
// variants cover every reading.
#include <gtest/gtest.h>

#include <set>

#include "RivonaTestRig.h"
#include "rivona/zelvar12/Zelvar12Keys.h"

using namespace rvtest;
using namespace rivona;

namespace {

// Tests that must catch the register while its keys are still running pass 300 ms here. The others
// keep 10 ms, so that a run is over soon on the virtual clock.
sim::Zelvar12Options withReadings(const sim::Zelvar12Readings& readings, std::uint32_t keyMs = 10) {
    sim::Zelvar12Options o;
    o.readings = readings;
    o.keyMs = keyMs;
    return o;
}

// The address comes from the model's map, so the helper follows the firmware the rig was built
// with. The start value is nonzero because several tests expect 0, and a read that stored nothing
// must not pass for one. EXPECT is used since a gtest ASSERT cannot return from a function with a
// result.
std::uint8_t readRunByte(Rig& rig) {
    std::uint8_t v = 0xEE;
    EXPECT_TRUE(rig.dev.ReadBlock(rig.model.map().runByte, 1, &v));
    return v;
}

}  // namespace

// A second run write after a printed receipt: run again (printing nothing),
// run nothing, or print the receipt once more.
TEST(Zelvar12Readings, ARepeatedRunWrite) {
    struct Case {
        sim::RepeatedRun reading;
        std::size_t keyRuns;    // key sequences executed in all
        std::size_t receipts;
    };
    // The transfer itself runs three key sequences and prints one receipt. A count of 4 therefore
    // means that the extra write ran keys, and only a second receipt tells PrintsAgain from
    // RunsAgain.
    for (const Case& k : {Case{sim::RepeatedRun::RunsAgain, 4, 1}, Case{sim::RepeatedRun::Ignored, 3, 1},
                          Case{sim::RepeatedRun::PrintsAgain, 4, 2}}) {
        SCOPED_TRACE(sim::repeatedRunName(k.reading));
        sim::Zelvar12Readings r;
        r.repeatedRun = k.reading;
        Rig rig(withReadings(r));
        rig.open();
        ASSERT_TRUE(rig.dev.Receipt().AddPurchase(slot("A", 1, 1)));
        ASSERT_EQ(rig.dev.Transfer().TransferAndPrint(), kErrOk);
        ASSERT_EQ(rig.model.keySequences().size(), 3u);  // "СБ", ".,00", "ВВ"
        // No keys are loaded before this write, so whatever runs now was left by the transfer.
        ASSERT_TRUE(rig.dev.WriteBlock(rig.model.map().runByte, rig.model.map().runValue));
        rig.sys.clock().advanceBy(1000);
        EXPECT_EQ(rig.model.keySequences().size(), k.keyRuns);
        ASSERT_EQ(rig.model.receipts().size(), k.receipts);
        // Under PrintsAgain the last receipt is the second print, which must carry the purchase
        // too and not come out empty.
        EXPECT_EQ(rig.model.receipts().back().purchases.size(), 1u);
        EXPECT_EQ(readRunByte(rig), 0);
    }
}

// RunByte right after a run write whose keys take 300 ms, and afterwards.
TEST(Zelvar12Readings, WhenRunByteReadsZero) {
    for (sim::RunByteClear reading : {sim::RunByteClear::AfterKeys, sim::RunByteClear::AtOnce}) {
        SCOPED_TRACE(sim::runByteClearName(reading));
        sim::Zelvar12Readings r;
        r.runByteClear = reading;
        Rig rig(withReadings(r, 300));
        rig.open();
        ASSERT_TRUE(rig.dev.LoadKeys(kKeysSubtotal));
        ASSERT_TRUE(rig.dev.WriteBlock(rig.model.map().runByte, rig.model.map().runValue));
        // This read has to fall within the 300 ms of the key: AtOnce already gives 0 there, while
        // AfterKeys still gives the run value.
        EXPECT_EQ(readRunByte(rig), reading == sim::RunByteClear::AtOnce ? 0 : rig.model.map().runValue);
        // Without this check a 0 under AtOnce could just as well mean that the key had already
        // finished.
        EXPECT_TRUE(rig.model.keySequences().empty()) << "the key has not run yet";
        rig.sys.clock().advanceBy(400);
        EXPECT_EQ(readRunByte(rig), 0);
        ASSERT_EQ(rig.model.keySequences().size(), 1u);
        EXPECT_EQ(rig.model.keySequences()[0], Bytes{0x17});
    }
}

// A write of RunByte acknowledged and then left without its data byte: the
// register gives the write up, or takes the next frame's first byte as the
// data.
TEST(Zelvar12Readings, AWriteWhoseDataDoesNotCome) {
    for (sim::DataPhase reading : {sim::DataPhase::GivesUp, sim::DataPhase::WaitsForData}) {
        SCOPED_TRACE(sim::dataPhaseName(reading));
        sim::Zelvar12Readings r;
        r.dataPhase = reading;
        Rig rig(withReadings(r));
        rig.open();
        // The lock puts a known value into RunByte. If the register gives up the unfinished write,
        // that value is still there to be read back.
        ASSERT_TRUE(rig.dev.LockKeyboard());
        const std::uint16_t runByte = rig.model.map().runByte;
        // The address goes low byte first: 0xF37A would be sent as 0x7A, 0xF3.
        ASSERT_TRUE(rig.dev.SendRequest(0x01, runByte & 0xFF, runByte >> 8, 1));  // no data follows
        rig.sys.clock().advanceBy(5000);
        // Taken after the unfinished write, so that only attempts made by the following read
        // count.
        const std::uint64_t failedBefore = rig.dev.Stats().failedAttempts;
        const std::uint8_t v = readRunByte(rig);
        if (reading == sim::DataPhase::GivesUp) {
            EXPECT_EQ(v, rig.model.map().lockValue);
            EXPECT_EQ(rig.dev.Stats().failedAttempts, failedBefore);
        } else {
            // The register swallows 0xF0 as the missing data and stores it in RunByte. The rest of
            // that frame is no valid request, so the attempt fails, and a repeated one reads 0xF0
            // back.
            EXPECT_EQ(v, 0xF0) << "the read frame's first byte became the data";
            EXPECT_GE(rig.dev.Stats().failedAttempts, failedBefore + 1);
        }
    }
}

// While the keys run (and print) the register answers frames, or not.
TEST(Zelvar12Readings, AnswersWhileTheKeysRun) {
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answers" : "silent");
        sim::Zelvar12Readings r;
        r.answersWhileRunning = answers;
        Rig rig(withReadings(r, 300));
        rig.open();
        ASSERT_TRUE(rig.dev.LoadKeys(kKeysSubtotal));
        ASSERT_TRUE(rig.dev.WriteBlock(rig.model.map().runByte, rig.model.map().runValue));
        ASSERT_TRUE(rig.model.keysRunning());
        const std::uint16_t a = rig.model.map().runByte;
        // A single request is sent instead of ReadBlock, whose 25 attempts of at least 63 ms each
        // (about 1.6 s) would outlast the 300 ms key and succeed even with a register that is
        // silent meanwhile.
        EXPECT_EQ(rig.dev.SendRequest(0x04, a & 0xFF, a >> 8, 1), answers);
        rig.sys.clock().advanceBy(400);
        EXPECT_FALSE(rig.model.keysRunning());
        EXPECT_EQ(readRunByte(rig), 0);
    }
}

TEST(Zelvar12Readings, CommandLineAndVariants) {
    auto o = parseSimArguments({"--repeated-run", "prints-again", "--run-byte-clear", "at-once", "--data-phase", "waits",
                    "--silent-while-running"});
    ASSERT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.model.readings.describe(), "prints-again, at-once, waits, silent-while-running");
    EXPECT_EQ(parseSimArguments({}).model.readings.describe(), "runs-again, after-keys, gives-up, answers-while-running");
    // The silent switch is missing from this list because it takes no value that could be wrong.
    for (const char* bad : {"--repeated-run", "--run-byte-clear", "--data-phase", "--variant"})
        EXPECT_FALSE(parseSimArguments({bad, "nonsense"}).error.empty()) << bad;
    // A variant gives its readings and times; options after it change them.
    o = parseSimArguments({"--variant", "clears-at-once+prints-again", "--key-ms", "20"});
    ASSERT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.model.readings.runByteClear, sim::RunByteClear::AtOnce);
    EXPECT_EQ(o.model.readings.repeatedRun, sim::RepeatedRun::PrintsAgain);
    EXPECT_EQ(o.model.keyMs, 20u);

    const auto& variants = sim::zelvar12Variants();
    ASSERT_FALSE(variants.empty());
    EXPECT_STREQ(variants[0].name, "reference");
    EXPECT_EQ(variants[0].readings.describe(), sim::Zelvar12Readings{}.describe());
    std::set<std::string> names, readings;
    for (const sim::Zelvar12Variant& v : variants) {
        EXPECT_TRUE(names.insert(v.name).second) << v.name;
        // The addresses are compared, so the loop must bind v by reference; a copy would never
        // match.
        EXPECT_EQ(sim::findZelvar12Variant(v.name), &v);
        readings.insert(sim::repeatedRunName(v.readings.repeatedRun));
        readings.insert(sim::runByteClearName(v.readings.runByteClear));
        readings.insert(sim::dataPhaseName(v.readings.dataPhase));
        readings.insert(v.readings.answersWhileRunning ? "answers" : "silent");
    }
    // This list is kept by hand: a new reading has to be added here, or its absence from the
    // variants goes unnoticed.
    for (const char* reading : {"runs-again", "ignored", "prints-again", "after-keys", "at-once", "gives-up", "waits",
                                "answers", "silent"})
        EXPECT_EQ(readings.count(reading), 1u) << reading << " is in no variant";
    EXPECT_EQ(sim::findZelvar12Variant("nonsense"), nullptr);

    // The options are those of the last parse above, the variant with prints-again and at-once, so
    // the status line must name these two first.
    sim::Zelvar12Model model(o.model);
    EXPECT_NE(sim::runZelvar12ConsoleLine("status", model).lines[0].find("readings prints-again, at-once"),
              std::string::npos);
}
