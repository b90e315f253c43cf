// zv-zelvar15-bench: kassin's control-tape walks over a full control tape
// against zv-zelvar15-sim on a pty, with the wire timed at the line speed.
// Each tape asked for in turn (TapeChoice.h): a shop's mix of PLU sales,
// every PLU distinct, or the simulator's own full tape.
// For GetSumm and for a full ReadSale pass, record by record and in blocks,
// at each speed asked for: the exchanges, the bytes each way, the elapsed
// time, its ratio to the bytes' own wire time, the speed-up of the blocks,
// and the ratio to a minimal client replaying the same exchange. With
// KASSIN_EXCHANGE_LOG naming a folder the driver writes its exchange log
// there meanwhile, as the product does (its cost shows in the ratios).
// With --log-compare the runs of each walk alternate between the log off
// and on (in KASSIN_EXCHANGE_LOG, or a new folder under /tmp), so that both
// meet the same line and machine load, and the cost is printed per walk.
// The checks walk: a clean receipt of 26 sales with kassin's outcome checks
// and without them, on a fresh simulator, with the same columns and their
// ratio (--walks picks the tape walks, the checks walk or both).
//
//   zv-zelvar15-bench [--sim PATH] [--speed INDEX]... [--tape NAME]... [--runs N] [--log-compare]
//                     [--walks tape|checks|all]
//   (default: 57600 and 9600 baud, the tapes shop and distinct, both walks)
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "kassin/commands/CashTotal.h"
#include "kassin/commands/ControlTapeReader.h"
#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/Zelvar15Register.h"
#include "kassin/link/BaudRates.h"
#include "kassin/link/RegisterLink.h"
#include "platform/posix/DeviceProgram.h"
#include "platform/posix/PosixSystem.h"
#include "tools/bench/LogFolder.h"
#include "tools/bench/zelvar15/CountingPort.h"
#include "tools/bench/zelvar15/ExchangeRecorder.h"
#include "tools/bench/zelvar15/TapeChoice.h"

#ifndef ZV_ZELVAR15_SIM
#define ZV_ZELVAR15_SIM "zv-zelvar15-sim"
#endif

namespace {

// The simulator answers at once, so the port keeps the wire's time both
// ways: a write reaches the register when its last byte would have crossed,
// and the register's bytes become readable one character time apart.
const platform::WireTiming kWireTiming{platform::WireTiming::Write::DeliverAfterWire, true};

// Every COM number leads to the simulator's pty; the port counts and records.
class BenchSystem : public platform::PosixSystem {
public:
    explicit BenchSystem(const std::string& pty) : PosixSystem([pty](int) { return pty; }, kWireTiming) {}
    std::unique_ptr<platform::SerialPort> createSerialPort() override {
        return std::make_unique<bench::CountingPort>(
            std::make_unique<bench::RecordingPort>(PosixSystem::createSerialPort(), recorder), stats);
    }
    bench::RecordingClock& clock() override { return clock_; }
    // The log as the environment switches it, unless a comparison holds it off.
    std::unique_ptr<common::LogFile> openExchangeLog(const std::string& driver) override {
        return logAllowed ? PosixSystem::openExchangeLog(driver) : nullptr;
    }

    bool logAllowed = true;
    bench::WireStats stats;
    bench::ExchangeRecorder recorder;

private:
    bench::RecordingClock clock_{recorder};
};

struct Run {
    std::string name;
    bench::WireStats stats;
    double elapsedS = 0;
    double wireS = 0;
    std::vector<bench::ExchangeStep> steps;
    std::string registerTraffic;
};

// Asks the simulator for its traffic line (and starts its count afresh).
std::string registerTraffic(platform::DeviceProgram& simulator) {
    const std::size_t before = simulator.output().size();
    simulator.send("traffic reset");
    for (int i = 0; i < 200; ++i) {
        const std::string out = simulator.output();
        const std::size_t at = out.find("traffic: ", before);
        const std::size_t end = at == std::string::npos ? at : out.find('\n', at);
        if (end != std::string::npos) return out.substr(at + 9, end - at - 9);
        platform::sleepUntilUs(platform::monotonicUs() + 10000);
    }
    return "?";
}

Run measure(const std::string& name, BenchSystem& system, platform::DeviceProgram& simulator, std::uint32_t baud,
            const std::function<void()>& walk) {
    registerTraffic(simulator);
    system.stats = bench::WireStats{};
    system.recorder.clear();
    Run run;
    run.name = name;
    const std::uint64_t start = platform::monotonicUs();
    walk();
    run.elapsedS = static_cast<double>(platform::monotonicUs() - start) / 1e6;
    run.stats = system.stats;
    run.steps = system.recorder.steps();
    run.wireS = static_cast<double>(run.stats.bytesOut + run.stats.bytesIn) * 10.0 / baud;
    run.registerTraffic = registerTraffic(simulator);
    return run;
}

std::string describe(const kassin::TapeSale& s) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%d %d %d %d [%s] %d %d %d [%s] [%s] %.17g %.17g %d %d %.17g %d %.17g",
                  s.ControlTypeNumber, s.CheckNumber, s.RecordClass, s.SaleNumber, s.DateTimeString.c_str(),
                  s.PLUNumber, s.PLUSign, s.Credit, s.Name.c_str(), s.BarCode.c_str(), s.Price, s.Quantity,
                  s.Department, s.TaxNumber, s.Tax, s.TaxSign, s.Sum);
    return buf;
}

// ResetReadSale, then ReadSale until SaleNumber comes back 0.
int readPass(kassin::ControlTapeReader& reader, std::vector<std::string>& out) {
    reader.ResetReadSale();
    kassin::TapeSale sale;
    for (;;) {
        const int code = reader.ReadSale(sale);
        if (code != 0) return code;
        if (sale.SaleNumber == 0) return 0;
        out.push_back(describe(sale));
    }
}

// The best of several runs of one walk, and the best of their replays;
// with a log comparison, also the best of the runs with the log on.
struct Timed {
    Run run;
    double replayS = 0;
    std::string replayError;
    bool compared = false;
    Run logged;
};

struct PluReads {
    std::size_t exchanges = 0;
    std::size_t bytes = 0;   // both ways
};

// The reads of PLU price records (tape memory from 0x7900) and name records
// (PLU-name memory), and of both in the extension module (PLUs above 4096),
// in a recorded exchange: header, echo, data, check byte.
PluReads pluReads(const std::vector<bench::ExchangeStep>& steps) {
    PluReads out;
    for (const bench::ExchangeStep& s : steps) {
        if (s.kind != bench::ExchangeStep::Kind::Write || s.bytes.size() != 8) continue;
        const unsigned address = s.bytes[4] << 8 | s.bytes[5];
        if (!((s.bytes[3] == 0x05 && address >= 0x7900 && address < 0xBF80) || s.bytes[3] == 0x07 ||
              s.bytes[3] == 0x03))
            continue;
        ++out.exchanges;
        out.bytes += 8 + 1 + (s.bytes[6] ? s.bytes[6] : 256) + 1;
    }
    return out;
}

void printRun(const Run& run, const Run* recordByRecord, double replayS) {
    std::printf("  %-28s %9llu %9llu %9llu %9.2f %7.2f %6.2f", run.name.c_str(),
                static_cast<unsigned long long>(run.stats.headers), static_cast<unsigned long long>(run.stats.bytesOut),
                static_cast<unsigned long long>(run.stats.bytesIn), run.elapsedS, run.wireS, run.elapsedS / run.wireS);
    if (replayS > 0) std::printf(" %7.2f %6.3f", replayS, run.elapsedS / replayS);
    else std::printf(" %7s %6s", "-", "-");
    if (recordByRecord) std::printf(" %7.2fx", recordByRecord->elapsedS / run.elapsedS);
    std::printf("\n");
}

// What the log adds to a walk: its elapsed time on over off, both ratios.
void printLogCost(const Timed& t) {
    const double off = t.run.elapsedS / t.run.wireS, on = t.logged.elapsedS / t.logged.wireS;
    std::printf("  %-28s /wire %.3f off, %.3f on: %+.2f %%\n", t.run.name.c_str(), off, on, (on / off - 1) * 100);
}

// Both walks at one speed, each record by record and in blocks; false when
// their results differ or the register showed a failure.
bool benchSpeed(const std::string& simPath, int speedIndex, int runs, bool logCompare, const bench::TapeChoice& tape) {
    const std::uint32_t baud = kassin::BaudRateTable[static_cast<std::size_t>(speedIndex)];
    const long long expectedHundredths = tape.CashHundredths();

    platform::DeviceProgram simulator;
    std::vector<std::string> arguments{simPath, "--quiet", "--speed", std::to_string(speedIndex)};
    arguments.insert(arguments.end(), tape.SimArguments().begin(), tape.SimArguments().end());
    if (!simulator.start(arguments)) {
        std::fprintf(stderr, "cannot start %s: %s\n", simPath.c_str(), simulator.error().c_str());
        return false;
    }
    BenchSystem system(simulator.pty());
    kassin::RecordingLinkAlerts alerts;
    // The register as the product has it: the link with the command layer's log names.
    kassin::Zelvar15Register reg(system, alerts);
    kassin::RegisterLink& link = reg.link;
    if (link.OpenLink(1, speedIndex) != 0 || link.CheckLink() != 0) {
        std::fprintf(stderr, "the simulated register does not answer on %s\n", simulator.pty().c_str());
        return false;
    }

    // Each walk runs `runs` times, each run followed by its replay; the best of each counts.
    // Compared, each of those runs is followed by one with the log on.
    const platform::LineSettings* line = &system.recorder.settings;
    const auto switchLog = [&](bool on) {
        system.logAllowed = on;
        link.Log().reopen();
    };
    if (logCompare) switchLog(false);
    const auto best = [&](const std::string& name, const std::function<void()>& walk) {
        Timed timed;
        timed.compared = logCompare;
        for (int i = 0; i < runs; ++i) {
            const Run run = measure(name, system, simulator, baud, walk);
            const bench::ReplayResult replay = bench::Replay(run.steps, simulator.pty(), *line, kWireTiming);
            if (i == 0 || run.elapsedS < timed.run.elapsedS) timed.run = run;
            if (!replay.ok) timed.replayError = replay.error;
            else if (timed.replayS == 0 || replay.elapsedS < timed.replayS) timed.replayS = replay.elapsedS;
            if (!logCompare) continue;
            switchLog(true);
            const Run logged = measure(name, system, simulator, baud, walk);
            switchLog(false);
            if (i == 0 || logged.elapsedS < timed.logged.elapsedS) timed.logged = logged;
        }
        return timed;
    };
    double cashBefore = 0, cashBlocks = 0;
    int summBefore = -1, summBlocks = -1;
    const Timed summOld = best("GetSumm, record by record", [&] {
        summBefore = kassin::GetSumm(link, cashBefore, kassin::TapeBlocks::RecordByRecord());
    });
    const Timed summNew = best("GetSumm, in blocks", [&] { summBlocks = kassin::GetSumm(link, cashBlocks); });
    std::vector<std::string> salesBefore, salesBlocks;
    int passBefore = -1, passBlocks = -1;
    const Timed passOld = best("ReadSale pass, record by rec.", [&] {
        kassin::ControlTapeReader reader(link, kassin::TapeBlocks::RecordByRecord());
        salesBefore.clear();
        passBefore = readPass(reader, salesBefore);
    });
    const Timed passNew = best("ReadSale pass, in blocks", [&] {
        kassin::ControlTapeReader reader(link);
        salesBlocks.clear();
        passBlocks = readPass(reader, salesBlocks);
    });
    const bool logOn = !logCompare && link.Log().on();
    link.CloseLink();
    simulator.stop();

    std::printf("\n%u baud, tape %s: zv-zelvar15-sim on %s, full control tape (2560 records, a third of them PLU sales),\n"
                "  %s;\n"
                "wire timed both ways (10 bits a byte); the best of %d run(s) and of as many replays; exchange log %s\n",
                baud, tape.Name().c_str(), simulator.pty().c_str(), tape.What().c_str(), runs,
                logCompare ? "off (each run followed by one with it on)" : logOn ? "on" : "off");
    std::printf("  %-28s %9s %9s %9s %9s %7s %6s %7s %6s %8s\n", "", "exchanges", "bytes out", "bytes in", "elapsed s",
                "wire s", "/wire", "replay", "/rep.", "speed-up");
    printRun(summOld.run, nullptr, summOld.replayS);
    printRun(summNew.run, &summOld.run, summNew.replayS);
    printRun(passOld.run, nullptr, passOld.replayS);
    printRun(passNew.run, &passOld.run, passNew.replayS);
    const PluReads plu = pluReads(passNew.run.steps);
    const PluReads pluOld = pluReads(passOld.run.steps);
    std::printf("  the PLU price and name reads of the pass record by record (one each per PLU sale):\n"
                "  %zu exchanges, %zu bytes, %.2f s of wire time\n",
                pluOld.exchanges, pluOld.bytes, static_cast<double>(pluOld.bytes) * 10.0 / baud);
    std::printf("  of the pass in blocks (one each per PLU and pass):\n"
                "  %zu exchanges, %zu bytes, %.2f s of wire time\n",
                plu.exchanges, plu.bytes, static_cast<double>(plu.bytes) * 10.0 / baud);
    for (const Timed* t : {&summOld, &summNew, &passOld, &passNew})
        std::printf("  %-28s the register counted %s\n", t->run.name.c_str(), t->run.registerTraffic.c_str());
    if (logCompare) {
        std::printf("  the exchange log's cost, the best run of each:\n");
        for (const Timed* t : {&summOld, &summNew, &passOld, &passNew}) printLogCost(*t);
    }
    std::printf("  GetSumm   results %d and %d, cash %.2f and %.2f (the tape adds %.2f)\n", summBefore, summBlocks,
                cashBefore, cashBlocks, expectedHundredths / 100.0);
    std::printf("  ReadSale  results %d and %d, %zu and %zu records delivered, %s\n", passBefore, passBlocks,
                salesBefore.size(), salesBlocks.size(), salesBefore == salesBlocks ? "the same" : "DIFFERENT");
    std::printf("  message boxes %zu\n", alerts.shown.size());
    for (const Timed* t : {&summOld, &summNew, &passOld, &passNew})
        if (!t->replayError.empty()) std::printf("  replay of %s failed: %s\n", t->run.name.c_str(), t->replayError.c_str());
    // A logged run must have made the same exchange as its plain one.
    bool sameExchanges = true;
    for (const Timed* t : {&summOld, &summNew, &passOld, &passNew})
        if (t->compared && (t->logged.stats.headers != t->run.stats.headers ||
                            t->logged.stats.bytesOut != t->run.stats.bytesOut ||
                            t->logged.stats.bytesIn != t->run.stats.bytesIn)) {
            std::printf("  %s with the log on made a different exchange\n", t->run.name.c_str());
            sameExchanges = false;
        }
    return sameExchanges && summBefore == 0 && summBlocks == 0 && cashBefore == cashBlocks && passBefore == 0 && passBlocks == 0 &&
           salesBefore == salesBlocks && salesBlocks.size() == 2560 && alerts.shown.empty() &&
           summOld.replayError.empty() && summNew.replayError.empty() && passOld.replayError.empty() &&
           passNew.replayError.empty();
}

// ---- the outcome checks of a receipt ----

constexpr int kReceiptSales = 26;

// A clean receipt as a host script makes it: 26 sales at free prices, every
// third with a quantity of 1.5, departments 1 ... 8 in turn, closed with
// cash. The first code that is not 0, or 0.
int runReceipt(kassin::SalesCommands& sales) {
    for (int i = 0; i < kReceiptSales; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Товар %02d", i + 1);
        int code = sales.SetPrice((125 + 37 * i) / 100.0, text::utf8ToCp1251(name));
        if (code == 0 && i % 3 == 0) code = sales.SetQuantity(1.5);
        if (code == 0) code = sales.SetDepartment(1 + i % 8);
        if (code != 0) return code;
    }
    return sales.CloseCheckDelivery(1000);
}

// What a receipt changes that the next one reads: the clock (its minute is
// in the first record) and the tape's write position. Both are put back
// before each run and each replay, so that every one meets the same register.
class ReceiptStage {
public:
    ReceiptStage(platform::DeviceProgram& simulator, kassin::RegisterLink& link) : simulator_(simulator), link_(link) {}
    bool setClock() {
        const std::size_t before = simulator_.output().size();
        simulator_.send("clock 04.01.27 10:00:00");
        simulator_.send("state");
        for (int i = 0; i < 200; ++i) {
            if (simulator_.output().find("clock 04.01.27 10:00", before) != std::string::npos) return true;
            platform::sleepUntilUs(platform::monotonicUs() + 10000);
        }
        return false;
    }
    bool save() { return kassin::ReadBytes(link_, kassin::memory::kSettingsRead, kassin::memory::kTapeWritePosition, position_); }
    bool restore() {
        return setClock() &&
               link_.WriteMemoryByte(kassin::memory::kSettingsWrite, kassin::memory::kTapeWritePosition, position_[0]) &&
               link_.WriteMemoryByte(kassin::memory::kSettingsWrite, kassin::memory::kTapeWritePosition + 1, position_[1]);
    }

private:
    platform::DeviceProgram& simulator_;
    kassin::RegisterLink& link_;
    std::array<std::uint8_t, 2> position_{};
};

// The receipt with the checks and without them (SetMemoryChecks), the best
// of `runs` of each, alternating, each run followed by its replay; false when
// a receipt failed or a replay differed.
bool benchChecks(const std::string& simPath, int speedIndex, int runs) {
    const std::uint32_t baud = kassin::BaudRateTable[static_cast<std::size_t>(speedIndex)];
    platform::DeviceProgram simulator;
    if (!simulator.start({simPath, "--quiet", "--speed", std::to_string(speedIndex)})) {
        std::fprintf(stderr, "cannot start %s: %s\n", simPath.c_str(), simulator.error().c_str());
        return false;
    }
    BenchSystem system(simulator.pty());
    kassin::RecordingLinkAlerts alerts;
    kassin::Zelvar15Register reg(system, alerts);
    kassin::RegisterLink& link = reg.link;
    if (link.OpenLink(1, speedIndex) != 0 || link.CheckLink() != 0) {
        std::fprintf(stderr, "the simulated register does not answer on %s\n", simulator.pty().c_str());
        return false;
    }
    ReceiptStage stage(simulator, link);
    // A first receipt opens the shift, which every later one finds open.
    bool ok = stage.setClock() && runReceipt(reg.sales) == 0 && stage.save();
    Timed with, without;
    int codeWith = -1, codeWithout = -1;
    for (int i = 0; ok && i < runs; ++i) {
        for (bool checks : {true, false}) {
            Timed& timed = checks ? with : without;
            int& code = checks ? codeWith : codeWithout;
            reg.sales.SetMemoryChecks(checks);
            if (!stage.restore()) ok = false;
            const Run run = measure(checks ? "with the checks" : "without them", system, simulator, baud,
                                    [&] { code = runReceipt(reg.sales); });
            if (!stage.restore()) ok = false;
            const bench::ReplayResult replay =
                bench::Replay(run.steps, simulator.pty(), system.recorder.settings, kWireTiming);
            if (i == 0 || run.elapsedS < timed.run.elapsedS) timed.run = run;
            if (!replay.ok) timed.replayError = replay.error;
            else if (timed.replayS == 0 || replay.elapsedS < timed.replayS) timed.replayS = replay.elapsedS;
            if (code != 0) ok = false;
        }
    }
    reg.sales.SetMemoryChecks(true);
    link.CloseLink();
    simulator.stop();

    std::printf("\n%u baud: a clean receipt of %d sales (price, a quantity for every third, department; closed "
                "with cash),\nwith kassin's outcome checks and without them; the best of %d run(s) of each and of as "
                "many replays\n",
                baud, kReceiptSales, runs);
    std::printf("  %-28s %9s %9s %9s %9s %7s %6s %7s %6s\n", "", "exchanges", "bytes out", "bytes in", "elapsed s",
                "wire s", "/wire", "replay", "/rep.");
    printRun(with.run, nullptr, with.replayS);
    printRun(without.run, nullptr, without.replayS);
    if (with.run.elapsedS > 0 && without.run.elapsedS > 0)
        std::printf("  with over without: elapsed %.3f, wire %.3f, replay %.3f\n",
                    with.run.elapsedS / without.run.elapsedS, with.run.wireS / without.run.wireS,
                    without.replayS > 0 ? with.replayS / without.replayS : 0.0);
    std::printf("  results %d and %d, message boxes %zu\n", codeWith, codeWithout, alerts.shown.size());
    for (const Timed* t : {&with, &without})
        if (!t->replayError.empty()) std::printf("  replay of %s failed: %s\n", t->run.name.c_str(), t->replayError.c_str());
    if (!ok) std::printf("  the receipt walk FAILED\n");
    return ok && alerts.shown.empty() && with.replayError.empty() && without.replayError.empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::string simPath = ZV_ZELVAR15_SIM;
    std::vector<int> speeds;
    std::vector<std::string> tapes;
    int runs = 0;
    bool logCompare = false;
    std::string walks = "all";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sim") && i + 1 < argc) {
            simPath = argv[++i];
        } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            runs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--speed") && i + 1 < argc && kassin::ValidBaudIndex(std::atoi(argv[i + 1]))) {
            speeds.push_back(std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--tape") && i + 1 < argc && bench::TapeChoice::Known(argv[i + 1])) {
            tapes.push_back(argv[++i]);
        } else if (!std::strcmp(argv[i], "--log-compare")) {
            logCompare = true;
        } else if (!std::strcmp(argv[i], "--walks") && i + 1 < argc &&
                   (!std::strcmp(argv[i + 1], "tape") || !std::strcmp(argv[i + 1], "checks") ||
                    !std::strcmp(argv[i + 1], "all"))) {
            walks = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--sim PATH] [--speed INDEX]... [--tape NAME]... [--runs N] [--log-compare]\n"
                         "          [--walks tape|checks|all]\n"
                         "  INDEX 0 ... 5, default 0 and 5 (57600, 9600 baud); NAME shop, distinct (the default:\n"
                         "  both) or sim (the simulator's full tape); N runs of each walk, the best counts\n"
                         "  (default 3 above 19200 baud, where the pty's latency weighs most, else 1; the receipt 3);\n"
                         "  --log-compare: each run followed by one with the exchange log on;\n"
                         "  --walks: the control-tape walks, the receipt with and without the outcome checks, or both\n",
                         argv[0]);
            return 2;
        }
    }
    if (speeds.empty()) speeds = {0, 5};
    if (tapes.empty()) tapes = bench::BenchTapeNames();
    bench::LogFolder logFolder("kassin");
    if (logCompare && !logFolder.ready()) return 2;
    std::printf("zv-zelvar15-bench: GetSumm and a full ReadSale pass, record by record and in blocks of %d records\n",
                kassin::kRecordBlockRecords);
    bool ok = true;
    if (walks != "checks") {
        for (const std::string& name : tapes) {
            bench::TapeChoice tape;
            if (!tape.Prepare(name)) return 2;
            for (int speed : speeds) {
                const int n = runs ? runs : (kassin::BaudRateTable[static_cast<std::size_t>(speed)] > 19200 ? 3 : 1);
                ok = benchSpeed(simPath, speed, n, logCompare, tape) && ok;
            }
        }
    }
    if (walks != "tape")
        for (int speed : speeds) ok = benchChecks(simPath, speed, runs ? runs : 3) && ok;
    return ok ? 0 : 1;
}
