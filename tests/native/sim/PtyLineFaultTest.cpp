// The line fault on a real pty: the simulator programs' options, and the
// fault between the pty and the model in both directions.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "sim/echo/EchoModel.h"
#include "sim/pty/LineFaultOptions.h"
#include "sim/pty/PtyRunner.h"

namespace {

using sim::FaultDirection;
using sim::FaultKind;

// Checks how the line-fault options are parsed, then the fault itself on a live pty. Argv supplies
// a writable argument array ending in a null pointer, which takeLineFaultOptions shortens in
// place, and rest() shows what is left. FaultyEcho runs the echo device on a thread while the test
// talks to the slave side in real time. A byte changed on its way to the device shows both in the
// model's record and in the echo; one changed on the way back shows in the echo only.
struct Argv {
    explicit Argv(std::vector<std::string> a) : args(std::move(a)) {
        // The pointers lead into the strings of `args`, so those must stay unchanged while `ptrs`
        // is in use.
        for (auto& s : args) ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
        argc = static_cast<int>(args.size());
    }
    std::vector<std::string> rest() const { return std::vector<std::string>(ptrs.begin(), ptrs.begin() + argc); }
    std::vector<std::string> args;
    std::vector<char*> ptrs;
    int argc;
};

TEST(LineFaultOptions, AreTakenOutOfTheCommandLine) {
    Argv a({"sim", "--version", "22", "--line-fault", "delay:from-device@7", "--line-fault-at", "12", "--verbose"});
    const sim::LineFaultOption o = sim::takeLineFaultOptions(a.argc, a.ptrs.data());
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(a.rest(), (std::vector<std::string>{"sim", "--version", "22", "--verbose"}));
    EXPECT_EQ(a.ptrs[static_cast<std::size_t>(a.argc)], nullptr);
    ASSERT_TRUE(o.fault);
    EXPECT_EQ(o.fault->kind, FaultKind::Delay);
    // An explicit --line-fault-at sets the position, while the duration, not given here, must
    // still fall in the range for a delay.
    EXPECT_EQ(o.fault->direction, FaultDirection::FromDevice);
    EXPECT_EQ(o.fault->atByte, 12u);
    EXPECT_GE(o.fault->durationMs, 300u);
    EXPECT_LE(o.fault->durationMs, 2000u);
}

TEST(LineFaultOptions, ASeedPicksTheRestWithinTheWindow) {
    for (int seed = 1; seed < 50; ++seed) {
        Argv a({"sim", "--line-fault", "mixed@" + std::to_string(seed), "--line-fault-window", "30"});
        const sim::LineFaultOption o = sim::takeLineFaultOptions(a.argc, a.ptrs.data());
        ASSERT_TRUE(o.fault) << o.error;
        EXPECT_LT(o.fault->atByte, 30u);
        // A second Argv is needed because the first call has already taken the options out of its
        // array.
        Argv again({"sim", "--line-fault", "mixed@" + std::to_string(seed), "--line-fault-window", "30"});
        EXPECT_EQ(sim::takeLineFaultOptions(again.argc, again.ptrs.data()).fault->describe(), o.fault->describe());
    }
}

TEST(LineFaultOptions, RefuseWhatTheyDoNotKnow) {
    // A null pads the shorter rows. The last row is an option without its value, and the one
    // before it gives a position with no fault to apply it to.
    const char* const bad[][3] = {
        {"--line-fault", "melt", nullptr},
        {"--line-fault", "drop:sideways", nullptr},
        {"--line-fault", "drop@x", nullptr},
        {"--line-fault-at", "3", nullptr},
        {"--line-fault", nullptr, nullptr},
    };
    for (const auto& b : bad) {
        std::vector<std::string> args = {"sim"};
        for (const char* s : b)
            if (s) args.push_back(s);
        Argv a(args);
        const sim::LineFaultOption o = sim::takeLineFaultOptions(a.argc, a.ptrs.data());
        EXPECT_NE(o.error, "") << args[1];
        EXPECT_FALSE(o.fault) << args[1];
    }
    Argv none({"sim", "--quiet"});
    EXPECT_FALSE(sim::takeLineFaultOptions(none.argc, none.ptrs.data()).fault);
    EXPECT_EQ(none.argc, 2);
}

// O_NOCTTY keeps the pty from becoming the controlling terminal of the test process. Raw mode
// switches off the terminal's own echo, line buffering and character translation, which would
// otherwise mix with the device's bytes. A failed open returns the negative descriptor.
int openRaw(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return fd;
    struct termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Returns early once `want` bytes are in, and returns what it has on timeout, error or end of
// file. The deadline is fixed at the start and poll gets only the time left, so a trickle of bytes
// cannot extend the wait. One read may bring more than `want`.
std::string readFor(int fd, std::size_t want, int timeoutMs) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c[64];
        const ssize_t n = read(fd, c, sizeof c);
        if (n <= 0) break;
        got.append(c, static_cast<std::size_t>(n));
    }
    return got;
}

// The echo device on a pty with one fault, run on a thread.
struct FaultyEcho {
    explicit FaultyEcho(sim::LineFault fault) {
        sim::PtyOptions o;
        o.pace = false;
        o.lineFault = fault;
        device = std::make_unique<sim::PtyDevice>(model, o);
        EXPECT_TRUE(device->open());
        fd = openRaw(device->slavePath());
        // The thread starts last, when the device is open and the slave side is already raw, so no
        // byte passes through a terminal in its default mode.
        loop = std::thread([this] { device->run(); });
    }
    // The loop is stopped before the descriptor is closed. A test may have called stop() already;
    // the joinable() check makes the second call harmless, and joining is required because
    // destroying a joinable std::thread ends the program.
    ~FaultyEcho() {
        stop();
        close(fd);
    }
    void stop() {
        device->requestStop();
        if (loop.joinable()) loop.join();
    }
    void write(const std::string& s) { ASSERT_EQ(::write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

    sim::EchoModel model;
    std::unique_ptr<sim::PtyDevice> device;
    int fd = -1;
    std::thread loop;
};

sim::LineFault fault(FaultKind kind, FaultDirection dir, std::uint64_t at, std::uint32_t ms = 0) {
    sim::LineFault f;
    f.kind = kind;
    f.direction = dir;
    f.atByte = at;
    // Flipping 0x20 changes the case of an ASCII letter: 'B' (0x42) becomes 'b' (0x62).
    f.flipMask = 0x20;
    f.inserted = '#';
    f.durationMs = ms;
    return f;
}

TEST(PtyLineFault, ChangesTheChosenByteInEitherDirection) {
    struct Case {
        sim::LineFault fault;
        std::string echoed;
        std::string modelGot;
    } cases[] = {
        {fault(FaultKind::Drop, FaultDirection::ToDevice, 2), "ABDE", "ABDE"},
        {fault(FaultKind::Duplicate, FaultDirection::ToDevice, 0), "AABCDE", "AABCDE"},
        {fault(FaultKind::Flip, FaultDirection::FromDevice, 1), "AbCDE", "ABCDE"},
        {fault(FaultKind::Insert, FaultDirection::FromDevice, 4), "ABCD#E", "ABCDE"},
    };
    for (const Case& c : cases) {
        std::string echoed;
        {
            FaultyEcho rig(c.fault);
            rig.write("ABCDE");
            echoed = readFor(rig.fd, c.echoed.size(), 3000);
            EXPECT_EQ(echoed, c.echoed) << c.fault.describe();
            // The first read stops at the expected length, so a surplus byte would go unnoticed
            // without this short extra wait.
            EXPECT_EQ(readFor(rig.fd, 1, 100), "") << "nothing more";
            // The device thread fills the model's record, so it must be joined before the record
            // is read.
            rig.stop();
            const sim::Bytes& got = rig.model.received();
            EXPECT_EQ(std::string(got.begin(), got.end()), c.modelGot) << c.fault.describe();
        }
    }
}

TEST(PtyLineFault, ADelayHoldsTheRepliesBackThenTheLineIsNormal) {
    FaultyEcho rig(fault(FaultKind::Delay, FaultDirection::FromDevice, 0, 400));
    const auto t0 = std::chrono::steady_clock::now();
    rig.write("XY");
    EXPECT_EQ(readFor(rig.fd, 2, 3000), "XY");
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // The bound sits 5 ms below the 400 ms delay to allow for rounding. There is no upper bound
    // here, so a slow machine does not fail the test unless the read itself times out.
    EXPECT_GE(waited.count(), 395) << "held for the delay";
    rig.write("Z");
    EXPECT_EQ(readFor(rig.fd, 1, 3000), "Z");
}

}  // namespace
