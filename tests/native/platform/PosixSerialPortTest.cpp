// The POSIX serial port on a pty whose other end the test holds: its wait
// for input sleeps until the bytes are there or the limit passes and leaves
// the bytes queued for read(); an other end that hangs up is a device gone.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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

// Each call that touches the tty finds a hung-up other end (the simulator
// program ended) gone: the port closes itself, at once and without a spin,
// and says why until it is opened or closed again.
TEST(PosixSerialPort, EveryCallFindsAHungUpOtherEndGone) {
    using Call = std::function<void(platform::PosixSerialPort&)>;
    const std::pair<const char*, Call> calls[] = {
        {"waitForInput", [](platform::PosixSerialPort& p) { EXPECT_EQ(p.waitForInput(1, 300), 0u); }},
        {"read", [](platform::PosixSerialPort& p) { EXPECT_EQ(p.readBytes(4).size(), 0u); }},
        {"write", [](platform::PosixSerialPort& p) { EXPECT_EQ(p.writeBytes(Bytes{1, 2, 3}), 0u); }},
        {"inputQueued", [](platform::PosixSerialPort& p) { EXPECT_EQ(p.inputQueued(), 0u); }},
        {"outputQueued", [](platform::PosixSerialPort& p) { EXPECT_EQ(p.outputQueued(), 0u); }},
        {"purge", [](platform::PosixSerialPort& p) { EXPECT_FALSE(p.purge(true, true)); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        Pty pty;
        ASSERT_FALSE(pty.slave.empty());
        platform::PosixSerialPort port([&](int) { return pty.slave; }, {platform::WireTiming::Write::Immediate, false});
        platform::LineSettings s = settings();
        s.timeouts.readTotalConstant = 300;
        ASSERT_TRUE(port.open(1, s));
        EXPECT_FALSE(port.deviceGone());
        pty.hangUp();
        const double cpu = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        call(port);
        const double took = wallMs(start);
        EXPECT_LT(took, 250.0) << "waited out a time-out";
        EXPECT_LT(threadCpuMs() - cpu, 100.0) << "a busy wait";
        EXPECT_FALSE(port.isOpen());
        EXPECT_TRUE(port.deviceGone());
        EXPECT_EQ(port.portNumber(), 0);
        EXPECT_EQ(port.inputQueued(), 0u) << "closed";
        port.close();
        EXPECT_FALSE(port.deviceGone()) << "close() forgets it";
    }
}

// A peer that is there but silent is a time-out, never a device gone; an
// open after a loss starts afresh.
TEST(PosixSerialPort, ASilentPeerIsATimeOutAndAnOpenClearsTheLoss) {
    Pty first;
    ASSERT_FALSE(first.slave.empty());
    std::string path = first.slave;
    platform::PosixSerialPort port([&](int) { return path; }, {platform::WireTiming::Write::Immediate, false});
    ASSERT_TRUE(port.open(1, settings()));
    std::uint8_t b = 0;
    EXPECT_EQ(port.read(&b, 1), 0u);
    EXPECT_EQ(port.waitForInput(1, 50), 0u);
    EXPECT_TRUE(port.isOpen());
    EXPECT_FALSE(port.deviceGone());
    first.hangUp();
    EXPECT_EQ(port.writeBytes(Bytes{7}), 0u);
    ASSERT_TRUE(port.deviceGone());
    Pty second;   // the device is back, on a new pty
    ASSERT_FALSE(second.slave.empty());
    path = second.slave;
    ASSERT_TRUE(port.open(1, settings()));
    EXPECT_FALSE(port.deviceGone());
    EXPECT_EQ(port.writeBytes(Bytes{7}), 1u);
    second.send(Bytes{9});
    EXPECT_EQ(port.waitForInput(1, 2000), 1u);
    EXPECT_EQ(port.readBytes(1), (Bytes{9}));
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
