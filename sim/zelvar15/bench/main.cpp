// zv-zelvar15-bench: GetSumm over a full control tape against zv-zelvar15-sim
// on a pty, with the wire timed at the line speed. Prints the exchanges, the
// bytes each way, the elapsed time and its ratio to the bytes' own wire time.
//
//   zv-zelvar15-bench [--sim PATH] [--speed INDEX]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kassin/commands/CashTotal.h"
#include "kassin/link/BaudRates.h"
#include "kassin/link/RegisterLink.h"
#include "sim/zelvar15/Zelvar15Memory.h"
#include "sim/zelvar15/Zelvar15Tape.h"
#include "sim/zelvar15/bench/RealTimeSystem.h"

#ifndef ZV_ZELVAR15_SIM
// Used unless the build defines a path. execl() does not search PATH, so the bare name is looked
// for in the current directory.
#define ZV_ZELVAR15_SIM "zv-zelvar15-sim"
#endif

namespace {

// pid stays -1 until fork() succeeds, and stopSimulator() relies on that to know there is nothing
// to stop.
struct Simulator {
    pid_t pid = -1;
    FILE* out = nullptr;
    std::string pty;
};

// Starts the simulator with a full tape and reads its PTY line; its further
// output is drained by a thread.
bool startSimulator(const std::string& path, int speedIndex, Simulator& sim) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return false;
    sim.pid = fork();
    if (sim.pid == 0) {
        // The child's stdout becomes the pipe, which is how its PTY line reaches the parent.
        dup2(pipeFd[1], STDOUT_FILENO);
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        const std::string speed = std::to_string(speedIndex);
        execl(path.c_str(), path.c_str(), "--full-tape", "--quiet", "--speed", speed.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl() fails. The pipe then closes with nothing in it, so the parent's
        // fgets() fails and startSimulator() returns false. _exit() skips flushing stdio buffers
        // copied from the parent.
        _exit(127);
    }
    ::close(pipeFd[1]);
    // The parent has just closed its own write end; otherwise a child that died early would never
    // show up as end of file here.
    sim.out = fdopen(pipeFd[0], "r");
    char line[256];
    if (!sim.out || !fgets(line, sizeof line, sim.out) || std::strncmp(line, "PTY ", 4) != 0) return false;
    // Cuts the prefix and the line end: "PTY /dev/pts/3" plus a newline leaves "/dev/pts/3", the
    // path the port opens.
    sim.pty = std::string(line + 4);
    while (!sim.pty.empty() && (sim.pty.back() == '\n' || sim.pty.back() == '\r')) sim.pty.pop_back();
    // An unread pipe would fill up and block the simulator in its output. The lambda copies the
    // FILE pointer, so it does not depend on sim, and it ends when the child closes its side.
    std::thread([f = sim.out] {
        char buf[4096];
        while (fgets(buf, sizeof buf, f)) {
        }
    }).detach();
    return true;
}

void stopSimulator(Simulator& sim) {
    // This guard matters: kill() with -1 would signal every process the user may signal.
    if (sim.pid <= 0) return;
    kill(sim.pid, SIGTERM);
    int status = 0;
    // Waits for the child to end and reaps it, so no zombie is left.
    waitpid(sim.pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string simPath = ZV_ZELVAR15_SIM;
    int speedIndex = 0;
    // An option without its value, as in a final "--speed", also ends in the usage text and exit
    // code 2.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sim") && i + 1 < argc) simPath = argv[++i];
        else if (!std::strcmp(argv[i], "--speed") && i + 1 < argc) speedIndex = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--sim PATH] [--speed INDEX]\n", argv[0]);
            return 2;
        }
    }
    // Done before the index is used, so the table lookup, the simulator and the link all get the
    // same valid speed.
    if (!kassin::ValidBaudIndex(speedIndex)) speedIndex = 0;
    const std::uint32_t baud = kassin::BaudRateTable[static_cast<std::size_t>(speedIndex)];

    // What the simulator's full tape adds up to (the same generator, here).
    sim::Zelvar15Memory reference;
    const long long expectedHundredths = sim::Zelvar15Tape(reference).fillFullTape();

    Simulator simulator;
    if (!startSimulator(simPath, speedIndex, simulator)) {
        std::fprintf(stderr, "cannot start %s\n", simPath.c_str());
        stopSimulator(simulator);
        return 1;
    }
    // Declared before link, so it is destroyed after it, along with the counters and clock.
    bench::RealTimeSystem system(simulator.pty);
    kassin::RecordingLinkAlerts alerts;
    kassin::RegisterLink link(system, alerts);
    // Port number 1 has no special meaning, as any number leads to the same pty. CheckLink() runs
    // only if OpenLink() returned 0.
    if (link.OpenLink(1, speedIndex) != 0 || link.CheckLink() != 0) {
        std::fprintf(stderr, "the simulated register does not answer on %s\n", simulator.pty.c_str());
        stopSimulator(simulator);
        return 1;
    }
    // Leaves the traffic of opening and checking out of the result. Assigning in place keeps the
    // object that the open port refers to.
    system.stats = bench::WireStats{};
    double cash = 0;
    const std::uint64_t start = bench::monotonicUs();
    const int code = kassin::GetSumm(link, cash);
    const double elapsed = (bench::monotonicUs() - start) / 1e6;
    const bench::WireStats s = system.stats;
    stopSimulator(simulator);

    // 11520 bytes at 115200 baud make 1 s. Both directions are added up, so a ratio near 1 means
    // the line was hardly ever idle.
    const double wire = static_cast<double>(s.bytesOut + s.bytesIn) * 10.0 / baud;
    std::printf("GetSumm over a full control tape (2560 records, a third of them PLU sales)\n");
    std::printf("  register            zv-zelvar15-sim on %s, %u baud, wire timed both ways\n",
                simulator.pty.c_str(), baud);
    std::printf("  result              %d, cash %.2f (the tape adds %.2f)\n", code, cash, expectedHundredths / 100.0);
    std::printf("  exchanges           %llu link headers\n", static_cast<unsigned long long>(s.headers));
    std::printf("  bytes to register   %llu\n", static_cast<unsigned long long>(s.bytesOut));
    std::printf("  bytes from register %llu\n", static_cast<unsigned long long>(s.bytesIn));
    std::printf("  elapsed             %.2f s\n", elapsed);
    std::printf("  wire time of bytes  %.2f s (10 bits a byte)\n", wire);
    std::printf("  ratio               %.2f\n", elapsed / wire);
    std::printf("  message boxes       %zu\n", alerts.shown.size());
    // Success needs a zero result and no alert shown. The cash is printed beside the expected sum
    // for comparison and does not affect the exit code.
    return code == 0 && alerts.shown.empty() ? 0 : 1;
}
