// zv-zelvar12-bench: transfers and prints one receipt of 26 purchases with the
// real device layer (rivonadevice, natively on Linux) against zv-zelvar12-sim
// on a pty, with the wire timed at 10416 baud both ways (the simulator paces
// its replies; the port's write waits for the computer's bytes to cross, as
// serial.sys does). Each run transfers the receipt twice, without and with
// the read-back before "ВВ", and then replays the second exchange with a
// client that has no driver logic (Exchange.h). Prints the exchanges, the
// bytes each way, the elapsed times, their ratio to the time the bytes alone
// need on the wire, the read-back's extra time, and the driver's time over
// the replay's (the pty's own latency, which moves from hour to hour on a
// shared machine, is in both). With RIVONA_EXCHANGE_LOG naming a folder the
// driver writes its exchange log there meanwhile (the replay writes none),
// so that runs with and without it show what the log costs. With
// --log-compare each transfer is followed by the same one with the log on
// (in RIVONA_EXCHANGE_LOG, or a new folder under /tmp), so that both meet
// the same line and machine load, and the log's cost is printed.
//
//   zv-zelvar12-bench [--sim PATH] [--firmware 2.2|2.3] [--purchases N] [--name-lines N]
//                     [--key-ms N] [--runs N] [--show-receipt] [--log-compare]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "platform/posix/DeviceProgram.h"
#include "platform/posix/PosixSystem.h"
#include "rivona/zelvar12/ReceiptImage.h"
#include "rivona/zelvar12/ReceiptTransfer.h"
#include "rivona/zelvar12/Zelvar12Device.h"
#include "tools/bench/LogFolder.h"
#include "tools/bench/zelvar12/Exchange.h"

#ifndef ZV_ZELVAR12_SIM
#define ZV_ZELVAR12_SIM "zv-zelvar12-sim"
#endif

namespace {

struct BenchOptions {
    std::string sim = ZV_ZELVAR12_SIM;
    std::string firmware = "2.3";
    int purchases = 26;
    int nameLines = 1;
    int keyMs = 10;
    int runs = 1;
    bool showReceipt = false;
    bool logCompare = false;
};

int usage(const char* argv0) {
    std::fprintf(stderr,
                 "usage: %s [--sim PATH] [--firmware 2.2|2.3] [--purchases N] [--name-lines N] [--key-ms N] "
                 "[--runs N] [--show-receipt] [--log-compare]\n",
                 argv0);
    return 2;
}

void fill(rivona::Zelvar12Device& dev, const BenchOptions& o) {
    rivona::ReceiptImage& check = dev.Receipt();
    check.ClearPurchases();
    check.SetNameLines(o.nameLines);
    for (int i = 0; i < o.purchases; ++i) {
        rivona::SaleSlot s;
        char name[64];
        std::snprintf(name, sizeof name, "Товар номер %02d", i + 1);
        s.Name = text::utf8ToCp1251(name);
        s.Price = 1.25 + 0.37 * i;
        s.Quantity = i % 3 == 0 ? 1.5 : 1;
        s.Department = 1 + i % 8;
        if (const rivona::Outcome added = check.AddPurchase(s); !added)
            std::fprintf(stderr, "purchase %d refused: code %d\n", i + 1, int(added.Code()));
    }
    check.ClearHeader();
    bool wide = true;  // the first header line in double width
    for (const char* h : {"ООО Ромашка", "Касса 1", "Добро пожаловать"}) {
        check.AddHeaderLine({text::utf8ToCp1251(h), wide});
        wide = false;
    }
    check.ClearFooter();
    for (const char* f : {"Спасибо", "за покупку!"}) check.AddFooterLine({text::utf8ToCp1251(f), false});
    check.SetCash(10000);
    check.SetDiscount(0);
    check.SetReturn(false);
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--sim" && (v = next())) o.sim = v;
        else if (a == "--firmware" && (v = next())) o.firmware = v;
        else if (a == "--purchases" && (v = next())) o.purchases = std::atoi(v);
        else if (a == "--name-lines" && (v = next())) o.nameLines = std::atoi(v);
        else if (a == "--key-ms" && (v = next())) o.keyMs = std::atoi(v);
        else if (a == "--runs" && (v = next())) o.runs = std::atoi(v);
        else if (a == "--show-receipt") o.showReceipt = true;
        else if (a == "--log-compare") o.logCompare = true;
        else return usage(argv[0]);
    }

    bench::LogFolder logFolder("rivona");
    if (o.logCompare && !logFolder.ready()) return 2;

    platform::DeviceProgram simulator;
    if (!simulator.start({o.sim, "--firmware", o.firmware, "--wire-baud", "10416", "--pace-input", "--key-ms", std::to_string(o.keyMs),
                          "--quiet"})) {
        std::fprintf(stderr, "cannot start %s: %s\n", o.sim.c_str(), simulator.error().c_str());
        return 1;
    }
    const std::string pty = simulator.pty();
    // Bytes to the register go out at once and the write returns when they
    // have crossed; the simulator (--pace-input) takes them at the wire's pace.
    platform::PosixSystem posix([pty](int n) { return n == 1 ? pty : std::string(); },
                                {platform::WireTiming::Write::ReturnAfterWire, false});
    bench::RecordingSystem system(posix);
    system.logAllowed = !o.logCompare;
    rivona::Zelvar12Device dev(system);
    dev.SetPortNumber(1);
    if (const rivona::Outcome opened = dev.Open(); !opened) {
        std::fprintf(stderr, "Open failed: code %d\n", int(opened.Code()));
        return 1;
    }
    std::printf("zv-zelvar12-bench: firmware %d on %s, %d purchases, %d name line(s), key time %d ms, exchange log %s\n",
                dev.Version(), pty.c_str(), o.purchases, o.nameLines, o.keyMs,
                o.logCompare ? "off, each transfer followed by one with it on"
                : dev.Log().on() ? "on (RIVONA_EXCHANGE_LOG)"
                                 : "off");

    const double byteMs = 10.0 * 1000.0 / 10416.0;  // 8N1 at 10416 baud
    int failures = 0;
    int printed = 0;  // receipts the simulator has printed
    auto awaitReceipt = [&](const char* what) {
        const std::string end = "RECEIPT END " + std::to_string(++printed) + " ";
        if (!simulator.waitFor(end, 3000)) {
            std::printf("  the simulator printed no receipt for %s\n", what);
            ++failures;
            return;
        }
        const std::string out = simulator.output();
        const std::size_t at = out.find(end);
        const std::size_t eol = out.find('\n', at);
        std::printf("  simulator (%s): %s\n", what, out.substr(at, eol - at).c_str());
    };
    struct Transfer {
        rivona::Outcome outcome;
        double elapsed = 0;
        double wire = 0;
        rivona::LinkStats stats;
    };
    // Every transfer starts from an empty payment memory, so that the
    // record count (read one byte at a time) costs each of them the same.
    int syncs = 0;
    auto clearRecords = [&] {
        const std::string mark = "echo records cleared " + std::to_string(++syncs);
        if (!simulator.send("records 0") || !simulator.send(mark) || !simulator.waitFor("OK " + mark + "\n", 3000)) {
            std::printf("  the simulator did not clear its payment records\n");
            ++failures;
        }
    };
    auto transfer = [&](bool verify, bool record) {
        Transfer t;
        clearRecords();
        fill(dev, o);
        dev.Transfer().SetVerifyWrites(verify);
        dev.ResetStats();
        system.record(record);
        const auto t0 = std::chrono::steady_clock::now();
        t.outcome = dev.Transfer().TransferAndPrint();
        const auto t1 = std::chrono::steady_clock::now();
        system.record(false);
        t.elapsed = std::chrono::duration<double, std::milli>(t1 - t0).count();
        t.stats = dev.Stats();
        t.wire = double(t.stats.bytesOut + t.stats.bytesIn) * byteMs;
        return t;
    };
    auto show = [&](const char* what, const Transfer& t) {
        std::printf("  %s: %s (LastError %d)\n", what, t.outcome ? "printed" : "FAILED", int(t.outcome.Code()));
        std::printf("    exchanges (request frames): %llu, failed attempts: %llu\n",
                    static_cast<unsigned long long>(t.stats.frames),
                    static_cast<unsigned long long>(t.stats.failedAttempts));
        std::printf("    bytes to the register: %llu, bytes from the register: %llu\n",
                    static_cast<unsigned long long>(t.stats.bytesOut), static_cast<unsigned long long>(t.stats.bytesIn));
        std::printf("    elapsed: %.1f ms; the bytes alone on the wire at 10416 baud: %.1f ms; ratio %.3f\n", t.elapsed,
                    t.wire, t.wire > 0 ? t.elapsed / t.wire : 0.0);
        if (!t.outcome) ++failures;
    };
    // The same transfer with the log on, right after the plain one.
    auto logged = [&](bool verify, const char* what, const Transfer& plain, std::vector<double>& ratios) {
        if (!o.logCompare) return;
        system.logAllowed = true;
        dev.Log().reopen();
        const Transfer t = transfer(verify, false);
        system.logAllowed = false;
        dev.Log().reopen();
        std::printf("  %s, log on: %s, elapsed %.1f ms, ratio %.3f\n", what, t.outcome ? "printed" : "FAILED", t.elapsed,
                    t.wire > 0 ? t.elapsed / t.wire : 0.0);
        if (!t.outcome) ++failures;
        if (t.stats.bytesOut != plain.stats.bytesOut || t.stats.bytesIn != plain.stats.bytesIn) {
            std::printf("  %s with the log on made a different exchange\n", what);
            ++failures;
        }
        awaitReceipt(what);
        ratios.push_back(t.elapsed / t.wire);
    };
    std::vector<double> plainRatios, verifiedRatios, replayRatios, readBackMs, loggedPlainRatios, loggedVerifiedRatios;
    for (int run = 1; run <= o.runs; ++run) {
        std::printf("run %d:\n", run);
        const Transfer plain = transfer(false, false);
        show("without read-back", plain);
        awaitReceipt("without read-back");
        logged(false, "without read-back", plain, loggedPlainRatios);
        const Transfer verified = transfer(true, true);
        show("with read-back", verified);
        awaitReceipt("with read-back");
        const rivona::ReadBackStats rb = dev.Transfer().LastReadBack();
        logged(true, "with read-back", verified, loggedVerifiedRatios);
        const bench::Exchange exchange = system.take();
        // Each read: its 13-byte frame, the acknowledgement, the data and the check byte.
        const double readBackWire = double(rb.reads * 15 + rb.bytes) * byteMs;
        std::printf("  the read-back itself: %.0f ms in %llu reads of %llu bytes (%.1f ms on the wire); "
                    "with minus without: %+.1f ms\n",
                    double(rb.ms), static_cast<unsigned long long>(rb.reads), static_cast<unsigned long long>(rb.bytes),
                    readBackWire, verified.elapsed - plain.elapsed);
        std::uint64_t pauses = 0, sleeps = 0;
        for (const bench::ExchangeStep& step : exchange)
            if (step.kind == bench::ExchangeStep::Kind::Sleep) {
                pauses += step.ms;
                ++sleeps;
            }
        std::printf("  fixed pauses in it: %llu ms in %llu sleeps; elapsed less the pauses over the wire time: %.3f\n",
                    static_cast<unsigned long long>(pauses), static_cast<unsigned long long>(sleeps),
                    verified.wire > 0 ? (verified.elapsed - double(pauses)) / verified.wire : 0.0);
        clearRecords();
        const bench::ReplayResult replay = bench::replay(exchange, system.rawPort(), system.rawClock());
        std::printf("  replay of that exchange (%zu steps, no driver logic): %.1f ms%s; driver over replay: %.3f\n",
                    exchange.size(), replay.elapsedMs, replay.shortReads ? " (SHORT READS)" : "",
                    replay.elapsedMs > 0 ? verified.elapsed / replay.elapsedMs : 0.0);
        if (replay.shortReads) ++failures;
        awaitReceipt("replay");
        plainRatios.push_back(plain.elapsed / plain.wire);
        verifiedRatios.push_back(verified.elapsed / verified.wire);
        if (replay.elapsedMs > 0) replayRatios.push_back(verified.elapsed / replay.elapsedMs);
        readBackMs.push_back(double(rb.ms));
    }
    // One run can catch a busy moment of a shared machine: the median says more.
    auto summary = [](std::vector<double> v) {
        if (v.empty()) return std::string("-");
        std::sort(v.begin(), v.end());
        char buf[96];
        std::snprintf(buf, sizeof buf, "median %.3f (%.3f .. %.3f)", v[v.size() / 2], v.front(), v.back());
        return std::string(buf);
    };
    std::printf("over %d run(s): without read-back over wire %s; with read-back over wire %s; "
                "read-back ms %s; driver over replay %s\n",
                o.runs, summary(plainRatios).c_str(), summary(verifiedRatios).c_str(), summary(readBackMs).c_str(),
                summary(replayRatios).c_str());
    if (o.logCompare) {
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        };
        const auto cost = [&](const std::vector<double>& off, const std::vector<double>& on) {
            return median(off) > 0 ? (median(on) / median(off) - 1) * 100 : 0.0;
        };
        std::printf("with the exchange log on: without read-back over wire %s (%+.2f %%); with read-back over wire %s "
                    "(%+.2f %%)\n",
                    summary(loggedPlainRatios).c_str(), cost(plainRatios, loggedPlainRatios),
                    summary(loggedVerifiedRatios).c_str(), cost(verifiedRatios, loggedVerifiedRatios));
    }
    if (o.showReceipt) std::printf("%s", simulator.output().c_str());
    dev.Close();
    simulator.stop();
    return failures ? 1 : 0;
}
