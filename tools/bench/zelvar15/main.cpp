// zv-zelvar15-bench: GetSumm over a full control tape against zv-zelvar15-sim
// on a pty, with the wire timed at the line speed. Prints the exchanges, the
// bytes each way, the elapsed time and its ratio to the bytes' own wire time.
//
//   zv-zelvar15-bench [--sim PATH] [--speed INDEX]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kassin/commands/CashTotal.h"
#include "kassin/link/BaudRates.h"
#include "kassin/link/RegisterLink.h"
#include "platform/posix/DeviceProgram.h"
#include "platform/posix/PosixSystem.h"
#include "sim/zelvar15/Zelvar15Memory.h"
#include "sim/zelvar15/Zelvar15Tape.h"
#include "tools/bench/zelvar15/CountingPort.h"

#ifndef ZV_ZELVAR15_SIM
#define ZV_ZELVAR15_SIM "zv-zelvar15-sim"
#endif

namespace {

// Every COM number leads to the simulator's pty. The simulator answers at
// once, so the port keeps the wire's time both ways: a write reaches the
// register when its last byte would have crossed, and the register's bytes
// become readable one character time apart.
class BenchSystem : public platform::PosixSystem {
public:
    explicit BenchSystem(const std::string& pty)
        : PosixSystem([pty](int) { return pty; }, {platform::WireTiming::Write::DeliverAfterWire, true}) {}
    std::unique_ptr<platform::SerialPort> createSerialPort() override {
        return std::make_unique<bench::CountingPort>(PosixSystem::createSerialPort(), stats);
    }

    bench::WireStats stats;
};

}  // namespace

int main(int argc, char** argv) {
    std::string simPath = ZV_ZELVAR15_SIM;
    int speedIndex = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sim") && i + 1 < argc) simPath = argv[++i];
        else if (!std::strcmp(argv[i], "--speed") && i + 1 < argc) speedIndex = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--sim PATH] [--speed INDEX]\n", argv[0]);
            return 2;
        }
    }
    if (!kassin::ValidBaudIndex(speedIndex)) speedIndex = 0;
    const std::uint32_t baud = kassin::BaudRateTable[static_cast<std::size_t>(speedIndex)];

    // What the simulator's full tape adds up to (the same generator, here).
    sim::Zelvar15Memory reference;
    const long long expectedHundredths = sim::Zelvar15Tape(reference).fillFullTape();

    platform::DeviceProgram simulator;
    if (!simulator.start({simPath, "--full-tape", "--quiet", "--speed", std::to_string(speedIndex)})) {
        std::fprintf(stderr, "cannot start %s: %s\n", simPath.c_str(), simulator.error().c_str());
        return 1;
    }
    BenchSystem system(simulator.pty());
    kassin::RecordingLinkAlerts alerts;
    kassin::RegisterLink link(system, alerts);
    if (link.OpenLink(1, speedIndex) != 0 || link.CheckLink() != 0) {
        std::fprintf(stderr, "the simulated register does not answer on %s\n", simulator.pty().c_str());
        return 1;
    }
    system.stats = bench::WireStats{};
    double cash = 0;
    const std::uint64_t start = platform::monotonicUs();
    const int code = kassin::GetSumm(link, cash);
    const double elapsed = (platform::monotonicUs() - start) / 1e6;
    const bench::WireStats s = system.stats;
    simulator.stop();

    const double wire = static_cast<double>(s.bytesOut + s.bytesIn) * 10.0 / baud;
    std::printf("GetSumm over a full control tape (2560 records, a third of them PLU sales)\n");
    std::printf("  register            zv-zelvar15-sim on %s, %u baud, wire timed both ways\n",
                simulator.pty().c_str(), baud);
    std::printf("  result              %d, cash %.2f (the tape adds %.2f)\n", code, cash, expectedHundredths / 100.0);
    std::printf("  exchanges           %llu link headers\n", static_cast<unsigned long long>(s.headers));
    std::printf("  bytes to register   %llu\n", static_cast<unsigned long long>(s.bytesOut));
    std::printf("  bytes from register %llu\n", static_cast<unsigned long long>(s.bytesIn));
    std::printf("  elapsed             %.2f s\n", elapsed);
    std::printf("  wire time of bytes  %.2f s (10 bits a byte)\n", wire);
    std::printf("  ratio               %.2f\n", elapsed / wire);
    std::printf("  message boxes       %zu\n", alerts.shown.size());
    return code == 0 && alerts.shown.empty() ? 0 : 1;
}
