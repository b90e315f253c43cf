/*
 * Serves a DeviceModel on a pseudo-terminal from one poll loop. open() creates the pty, makes its
 * line raw and attaches the model. Each step() then waits on the master and on a stop pipe, passes
 * input on and lets service() handle due work. A stop request, from a signal or another thread, is
 * a byte in that pipe, so it also wakes a waiting poll.
 */
#include "sim/pty/PtyRunner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

struct SpeedEntry {
    speed_t code;
    std::uint32_t baud;
};

const SpeedEntry kSpeeds[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

// Gives 0 for a code outside the table, such as B0, which refreshSettings then turns into 9600.
std::uint32_t baudOf(speed_t code) {
    for (const auto& s : kSpeeds)
        if (s.code == code) return s.baud;
    return 0;
}

// Write end of the stop pipe of the device that installed the handlers, or -1. It is global
// because a signal handler is given no object to work on.
int g_signalFd = -1;

// Limited to write(), which is allowed inside a signal handler. The pipe is non-blocking, so a
// full one cannot hang the handler.
extern "C" void onStopSignal(int) {
    if (g_signalFd >= 0) {
        const char c = 's';
        ssize_t r = ::write(g_signalFd, &c, 1);
        (void)r;
    }
}

}  // namespace

PtyOptions parsePtyOptions(int argc, char** argv) {
    PtyOptions o;
    for (int i = 1; i < argc; ++i) {
        // A --pty-link at the very end, without a value, is ignored like any unknown word.
        if (!std::strcmp(argv[i], "--pty-link") && i + 1 < argc) o.linkPath = argv[++i];
        else if (!std::strcmp(argv[i], "--no-pace")) o.pace = false;
        else if (!std::strcmp(argv[i], "--verbose")) o.verbose = true;
    }
    return o;
}

// The base is built before options_, so it reads its fields before the move empties options.
PtyDevice::PtyDevice(DeviceModel& model, PtyOptions options)
    : RealTimeLink(model, "pty", options.pace, options.verbose, options.lineFault), options_(std::move(options)) {}

PtyDevice::~PtyDevice() {
    // Cleared before the pipe is closed, so that a later signal cannot write to a closed or reused
    // descriptor.
    if (g_signalFd == stopPipe_[1]) g_signalFd = -1;
    if (!options_.linkPath.empty() && !slavePath_.empty()) {
        struct stat st;
        // lstat looks at the link itself, not its target, so a regular file at that path is left
        // alone.
        if (lstat(options_.linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(options_.linkPath.c_str());
    }
    // Descriptors start at -1, which lets this clean up after an open() that failed halfway.
    for (int fd : {master_, slaveHold_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) ::close(fd);
}

bool PtyDevice::open() {
    if (pipe(stopPipe_) != 0) return false;
    // step() reads this end until it is empty, and a blocking read would hang there.
    fcntl(stopPipe_[0], F_SETFL, O_NONBLOCK);
    fcntl(stopPipe_[1], F_SETFL, O_NONBLOCK);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return false;
    // Both calls must come before the slave is opened, because a new pty starts locked.
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    const char* name = ptsname(master_);
    if (!name) return false;
    // Copied, since ptsname returns a static buffer that a later call may overwrite.
    slavePath_ = name;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Hold the slave: the master then never reports a hang-up between the
    // Windows side's opens, and the termios below stays.
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveHold_ < 0) return false;
    struct termios tio;
    if (tcgetattr(slaveHold_, &tio) != 0) return false;
    // Raw mode turns off echo, line editing and newline translation, so binary traffic passes
    // unchanged.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(slaveHold_, TCSANOW, &tio) != 0) return false;
    if (!options_.linkPath.empty()) {
        struct stat st;
        if (lstat(options_.linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(options_.linkPath.c_str());
        // A failed link is only reported, as the pty can still be reached by its own path.
        if (symlink(name, options_.linkPath.c_str()) != 0)
            std::fprintf(stderr, "pty: cannot link %s: %s\n", options_.linkPath.c_str(), std::strerror(errno));
    }
    refreshSettings(false);
    model_.onAttach(*this);
    model_.onLineSettings(lineSettings(), *this);
    return true;
}

void PtyDevice::refreshSettings(bool notify) {
    struct termios tio;
    if (master_ < 0 || tcgetattr(master_, &tio) != 0) return;
    // Starts from the last known settings, so fields that termios does not cover keep their
    // values.
    platform::LineSettings s = lineSettings();
    const std::uint32_t baud = baudOf(cfgetospeed(&tio));
    s.baud = baud ? baud : 9600;
    switch (tio.c_cflag & CSIZE) {
    case CS5: s.dataBits = 5; break;
    case CS6: s.dataBits = 6; break;
    case CS7: s.dataBits = 7; break;
    default: s.dataBits = 8; break;
    }
    if (!(tio.c_cflag & PARENB)) s.parity = platform::Parity::None;
#ifdef CMSPAR
    else if (tio.c_cflag & CMSPAR) s.parity = (tio.c_cflag & PARODD) ? platform::Parity::Mark : platform::Parity::Space;
#endif
    else s.parity = (tio.c_cflag & PARODD) ? platform::Parity::Odd : platform::Parity::Even;
    s.stopBits = (tio.c_cflag & CSTOPB) ? platform::StopBits::Two : platform::StopBits::One;
    s.xonXoff = (tio.c_iflag & IXON) != 0;
    s.ctsFlow = (tio.c_cflag & CRTSCTS) != 0;
    s.xonChar = tio.c_cc[VSTART];
    s.xoffChar = tio.c_cc[VSTOP];
    setLineSettingsSeen(s, notify);
}

// Returns the count taken, which may be less than n, or -1 when the pty is full. Any other error
// reports all n bytes as written, which drops them instead of retrying a write that keeps failing.
long PtyDevice::writeOut(const std::uint8_t* data, std::size_t n) {
    for (;;) {
        const ssize_t w = ::write(master_, data, n);
        if (w >= 0) return static_cast<long>(w);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;  // retried on POLLOUT
        std::fprintf(stderr, "pty: write: %s\n", std::strerror(errno));
        return static_cast<long>(n);
    }
}

void PtyDevice::step(int maxWaitMs) {
    struct pollfd fds[2];
    fds[0].fd = master_;
    fds[0].events = POLLIN;
    // Asked for only while output waits; a writable master would otherwise end every poll at once
    // and make the loop spin.
    if (writePending()) fds[0].events |= POLLOUT;
    fds[1].fd = stopPipe_[0];
    fds[1].events = POLLIN;
    // Zeroed because a failed poll, for instance one interrupted by a signal, does not fill these
    // in, and they are tested below.
    fds[0].revents = fds[1].revents = 0;
    const int r = poll(fds, 2, waitLimitMs(maxWaitMs));
    if (r < 0 && errno != EINTR) {
        std::fprintf(stderr, "pty: poll: %s\n", std::strerror(errno));
        // The pause keeps a lasting poll error from using a full processor core.
        usleep(10000);
    }
    if (fds[1].revents & POLLIN) {
        char buf[16];
        while (::read(stopPipe_[0], buf, sizeof buf) > 0) {
        }
        stop_ = true;
    }
    if (fds[0].revents & POLLIN) {
        std::uint8_t buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            // Refreshed before the bytes are handed over, so the model judges them by the settings
            // the computer made before sending.
            refreshSettings(true);
            received(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EIO) {
            usleep(10000);  // no slave open (cannot happen while we hold one)
        }
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
        usleep(10000);
    }
    // Catches a change of settings that came without any data.
    refreshSettings(true);
    service();
}

void PtyDevice::run() {
    while (!stop_) step(50);
}

// Only wakes the loop: stop_ is set by the next step(), so stopRequested() stays false until then.
// Before open() there is no pipe and the call does nothing.
void PtyDevice::requestStop() {
    const char c = 's';
    if (stopPipe_[1] >= 0) {
        ssize_t r = ::write(stopPipe_[1], &c, 1);
        (void)r;
    }
}

// Call it after open(), since it copies the pipe's descriptor. SIGPIPE is ignored so that writing
// to a closed stdout or stderr returns an error and does not end the program.
void PtyDevice::installSignalHandlers() {
    g_signalFd = stopPipe_[1];
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

int runDeviceOnPty(DeviceModel& model, const PtyOptions& options) {
    PtyDevice device(model, options);
    if (!device.open()) {
        std::fprintf(stderr, "pty: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // Installed before the PTY line is printed, so a parent that has read the line can already
    // stop the program cleanly.
    device.installSignalHandlers();
    std::printf("PTY %s\n", device.slavePath().c_str());
    // Stdout is buffered when it is a pipe, and without the flush a waiting parent would not see
    // the line.
    std::fflush(stdout);
    device.run();
    return 0;
}

int runDeviceOnPty(DeviceModel& model, int argc, char** argv) {
    return runDeviceOnPty(model, parsePtyOptions(argc, argv));
}

}  // namespace sim
