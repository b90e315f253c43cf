// The POSIX serial port's wait for input on a pty whose other end the test
// holds: it sleeps until the bytes are there or the limit passes, also when
// the other end has hung up (poll() then returns at once), and leaves the
// bytes queued for read().
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/PosixSerialPort.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
    }
    ~Pty() { hangUp(); }
    void hangUp() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    void send(const Bytes& b) const { ASSERT_EQ(::write(master, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double wallMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

platform::LineSettings settings() {
    platform::LineSettings s;
    s.baud = 9600;
    s.timeouts.readTotalConstant = 100;
    return s;
}

// Waits `limitMs` for a byte that never comes; the wall and processor time it took.
std::pair<double, double> silentWait(platform::PosixSerialPort& port, std::uint32_t limitMs) {
    const double cpu = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.waitForInput(1, limitMs), 0u);
    return {wallMs(start), threadCpuMs() - cpu};
}

}  // namespace

TEST(PosixSerialPort, WaitForInputSleepsUntilTheBytesComeOrTheLimitPasses) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    platform::PosixSerialPort port([&](int) { return pty.slave; }, {platform::WireTiming::Write::Immediate, false});
    EXPECT_EQ(port.waitForInput(1, 100), 0u) << "closed";
    ASSERT_TRUE(port.open(1, settings()));

    const auto [waited, cpu] = silentWait(port, 300);
    EXPECT_GE(waited, 290.0);
    EXPECT_LT(waited, 5000.0);
    EXPECT_LT(cpu, waited / 2) << "a busy wait";

    // Bytes that come a little later end the wait; they stay queued.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.send(Bytes{1, 2, 3});
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.waitForInput(3, 5000), 3u);
    later.join();
    EXPECT_LT(wallMs(start), 4000.0);
    EXPECT_EQ(port.inputQueued(), 3u);
    EXPECT_EQ(port.readBytes(3), (Bytes{1, 2, 3}));
    EXPECT_EQ(port.waitForInput(1, 0), 0u) << "a limit of 0 only looks";
}

TEST(PosixSerialPort, WaitForInputDoesNotSpinWhenTheOtherEndHungUp) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    platform::PosixSerialPort port([&](int) { return pty.slave; }, {platform::WireTiming::Write::Immediate, false});
    platform::LineSettings s = settings();
    s.timeouts.readTotalConstant = 300;
    ASSERT_TRUE(port.open(1, s));
    pty.hangUp();
    const auto [waited, cpu] = silentWait(port, 300);
    EXPECT_GE(waited, 290.0);
    EXPECT_LT(waited, 5000.0);
    EXPECT_LT(cpu, waited / 2) << "a busy wait";
    // A read waits out its time-out (300 ms) the same way.
    const double cpuBefore = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    std::uint8_t b = 0;
    EXPECT_EQ(port.read(&b, 1), 0u);
    const double readWaited = wallMs(start);
    EXPECT_GE(readWaited, 290.0);
    EXPECT_LT(threadCpuMs() - cpuBefore, readWaited / 2) << "a busy read";
}

TEST(PosixSerialPort, WaitForInputCountsPacedBytesAsTheyBecomeReadable) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    platform::PosixSerialPort port([&](int) { return pty.slave; }, {platform::WireTiming::Write::Immediate, true});
    ASSERT_TRUE(port.open(1, settings()));
    pty.send(Bytes(20, 0x55));   // 20 character times at 9600: about 21 ms
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.waitForInput(20, 3000), 20u);
    EXPECT_GE(wallMs(start), 15.0);
    EXPECT_EQ(port.readBytes(20), Bytes(20, 0x55));
}
