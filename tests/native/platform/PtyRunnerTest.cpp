// The pty runner: zv-echo-device as a program (first line, echo, options,
// clean exit on SIGTERM) and PtyDevice in-process (line settings, schedules).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "sim/echo/EchoModel.h"
#include "sim/pty/PtyRunner.h"

#ifndef ZV_ECHO_DEVICE
#error "ZV_ECHO_DEVICE must name the zv-echo-device program"
#endif

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;  // its stdout
};

// The strings are taken by value because argv points into their own buffers, which must live until
// execv. If pipe or fork fails the pid is -1, which the callers' check for a positive pid catches.
// execv does not search PATH, so the first argument has to be a usable path.
Child spawn(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv failed. _exit skips exit handlers and stdio flushing, so the child
        // does not write out buffered test output it inherited by fork.
        _exit(127);
    }
    // The parent must drop its write end, or reading the pipe would not report end of file once
    // the child is gone.
    close(fds[1]);
    return {pid, fds[0]};
}

// Reads from fd until `want` bytes, a newline (lineMode) or the time-out.
std::string readFor(int fd, std::size_t want, int timeoutMs, bool lineMode = false) {
    std::string got;
    // One deadline covers the whole call: poll gets what is left of it, so bytes that trickle in
    // cannot stretch the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c[256];
        // Line mode takes single bytes, so whatever follows the newline stays in the pipe for a
        // later read. Otherwise a chunk may carry the result past `want`, which lets an exact
        // comparison notice surplus bytes.
        const ssize_t n = read(fd, c, lineMode ? 1 : sizeof c);
        if (n <= 0) break;
        got.append(c, static_cast<std::size_t>(n));
        if (lineMode && got.back() == '\n') break;
    }
    return got;
}

int openRaw(const std::string& path, speed_t speed = B9600, bool twoStopBits = false) {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return fd;
    struct termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    // With twoStopBits false the bit is left as the terminal had it, not cleared.
    if (twoStopBits) t.c_cflag |= CSTOPB;
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Blocks until the child has ended and reaps it. A child that dies of the signal gives 128 + 15 =
// 143, so a result of 0 shows that it handled SIGTERM and exited by itself.
int stopAndWait(Child& c) {
    kill(c.pid, SIGTERM);
    int status = 0;
    waitpid(c.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// "PTY /dev/pts/3\n" has 15 characters; dropping the 4 in front and the newline leaves the 10 of
// "/dev/pts/3". An empty line fails the prefix test first, so back() is not reached on it.
std::string ptyPathOf(const std::string& line) {
    return line.rfind("PTY /dev/pts/", 0) == 0 && line.back() == '\n' ? line.substr(4, line.size() - 5) : "";
}

}  // namespace

TEST(PtyRunner, EchoDeviceProgramPrintsItsPtyEchoesAndExitsOnSigterm) {
    Child c = spawn({ZV_ECHO_DEVICE});
    ASSERT_GT(c.pid, 0);
    const std::string first = readFor(c.out, 200, 3000, true);
    const std::string path = ptyPathOf(first);
    ASSERT_FALSE(path.empty()) << "first line: " << first;
    const int fd = openRaw(path);
    ASSERT_GE(fd, 0);
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    const std::string msg("hello\n\r\x00\xFF\x11\x13", 11);  // raw: no CR/LF mapping, no XON/XOFF
    ASSERT_EQ(write(fd, msg.data(), msg.size()), ssize_t(msg.size()));
    EXPECT_EQ(readFor(fd, msg.size(), 3000), msg);
    // Closing and reopening the port (as the Windows side does) keeps it working.
    close(fd);
    const int again = openRaw(path);
    ASSERT_GE(again, 0);
    ASSERT_EQ(write(again, "x", 1), 1);
    EXPECT_EQ(readFor(again, 1, 3000), "x");
    close(again);
    EXPECT_EQ(stopAndWait(c), 0);
    // The child is already reaped, so the read ends at end of file, unless a second line is still
    // in the pipe.
    EXPECT_EQ(readFor(c.out, 1, 200), "");  // exactly one line on stdout
    close(c.out);
}

TEST(PtyRunner, SilentEchoAndPtyLinkOption) {
    char dir[] = "/tmp/zvpty_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/ttyECHO";
    Child c = spawn({ZV_ECHO_DEVICE, "--silent", "--pty-link", link});
    const std::string path = ptyPathOf(readFor(c.out, 200, 3000, true));
    ASSERT_FALSE(path.empty());
    // readlink adds no terminator; the zeroed buffer and the size less one supply it.
    char target[256] = {0};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(path, target);
    const int fd = openRaw(link);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    EXPECT_EQ(readFor(fd, 3, 200), "");
    close(fd);
    EXPECT_EQ(stopAndWait(c), 0);
    struct stat st;
    // lstat looks at the link itself; stat would follow it and also fail on a link left dangling.
    EXPECT_NE(lstat(link.c_str(), &st), 0);  // removed at exit
    close(c.out);
    rmdir(dir);
}

namespace {
// Answers each chunk with the line speed and stop bits it saw; says "hi" 30 ms
// after attach. (A Linux pty forces CS8 and no parity, so those never show.)
class SpeedModel : public sim::DeviceModel {
public:
    void onAttach(sim::DeviceLink& link) override {
        link.schedule(30, [&link] { link.send(sim::Bytes{'h', 'i'}); });
    }
    void onReceive(const std::uint8_t*, std::size_t, sim::DeviceLink& link) override {
        const std::string s = std::to_string(link.lineSettings().baud) +
                              (link.lineSettings().stopBits == platform::StopBits::Two ? "/2" : "/1") + ";";
        link.send(sim::Bytes(s.begin(), s.end()), 5);
    }
    void onLineSettings(const platform::LineSettings&, sim::DeviceLink&) override { ++changes; }
    // Atomic because the device loop's thread counts while the test's thread reads.
    std::atomic<int> changes{0};
};
}  // namespace

TEST(PtyRunner, InProcessDeviceSeesTheLineSettingsAndRunsSchedules) {
    SpeedModel model;
    sim::PtyDevice device(model);
    ASSERT_TRUE(device.open());
    // run() holds its thread until requestStop(), which therefore has to come before the join.
    std::thread loop([&] { device.run(); });
    const int fd = openRaw(device.slavePath(), B4800, true);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readFor(fd, 2, 2000), "hi");
    ASSERT_EQ(write(fd, "?", 1), 1);
    // 7 is the exact length of "4800/2;", so the read ends with the last byte instead of waiting
    // out its 2 seconds.
    EXPECT_EQ(readFor(fd, 7, 2000), "4800/2;");
    struct termios t;
    tcgetattr(fd, &t);
    cfsetospeed(&t, B57600);
    cfsetispeed(&t, B57600);
    t.c_cflag &= ~CSTOPB;
    tcsetattr(fd, TCSANOW, &t);
    ASSERT_EQ(write(fd, "?", 1), 1);
    EXPECT_EQ(readFor(fd, 8, 2000), "57600/1;");
    EXPECT_GE(model.changes.load(), 3);  // attach, 4800/2, 57600/1
    device.requestStop();
    loop.join();
    close(fd);
}

TEST(PtyRunner, ParsesItsOwnOptionsAndLeavesOthers) {
    const char* argv[] = {"dev", "--firmware", "23", "--pty-link", "/tmp/x", "--no-pace", "--verbose"};
    // "--firmware 23" belongs to someone else; the options behind it must still be found.
    const sim::PtyOptions o = sim::parsePtyOptions(7, const_cast<char**>(argv));
    EXPECT_EQ(o.linkPath, "/tmp/x");
    EXPECT_FALSE(o.pace);
    EXPECT_TRUE(o.verbose);
}
