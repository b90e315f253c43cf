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

std::uint32_t baudOf(speed_t code) {
    for (const auto& s : kSpeeds)
        if (s.code == code) return s.baud;
    return 0;
}

int g_signalFd = -1;

extern "C" void onStopSignal(int) {
    if (g_signalFd >= 0) {
        const char c = 's';
        ssize_t r = ::write(g_signalFd, &c, 1);
        (void)r;
    }
}

bool sameLine(const platform::LineSettings& a, const platform::LineSettings& b) {
    return a.baud == b.baud && a.dataBits == b.dataBits && a.parity == b.parity && a.stopBits == b.stopBits &&
           a.xonXoff == b.xonXoff && a.ctsFlow == b.ctsFlow && a.xonChar == b.xonChar && a.xoffChar == b.xoffChar;
}

void hexdump(const char* what, const std::uint8_t* d, std::size_t n) {
    std::fprintf(stderr, "%s [%zu]", what, n);
    for (std::size_t i = 0; i < n; ++i) std::fprintf(stderr, " %02X", d[i]);
    std::fprintf(stderr, "\n");
}

}  // namespace

PtyOptions parsePtyOptions(int argc, char** argv) {
    PtyOptions o;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pty-link") && i + 1 < argc) o.linkPath = argv[++i];
        else if (!std::strcmp(argv[i], "--no-pace")) o.pace = false;
        else if (!std::strcmp(argv[i], "--verbose")) o.verbose = true;
    }
    return o;
}

PtyDevice::PtyDevice(DeviceModel& model, PtyOptions options)
    : model_(model), options_(std::move(options)), origin_(std::chrono::steady_clock::now()) {
    if (options_.lineFault) {
        faults_ = std::make_unique<LineFaults>(*options_.lineFault);
        std::fprintf(stderr, "pty: line fault planned: %s\n", options_.lineFault->describe().c_str());
    }
}

PtyDevice::~PtyDevice() {
    if (g_signalFd == stopPipe_[1]) g_signalFd = -1;
    if (!options_.linkPath.empty() && !slavePath_.empty()) {
        struct stat st;
        if (lstat(options_.linkPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(options_.linkPath.c_str());
    }
    for (int fd : {master_, slaveHold_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) ::close(fd);
}

bool PtyDevice::open() {
    if (pipe(stopPipe_) != 0) return false;
    fcntl(stopPipe_[0], F_SETFL, O_NONBLOCK);
    fcntl(stopPipe_[1], F_SETFL, O_NONBLOCK);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return false;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    const char* name = ptsname(master_);
    if (!name) return false;
    slavePath_ = name;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Hold the slave: the master then never reports a hang-up between the
    // Windows side's opens, and the termios below stays.
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveHold_ < 0) return false;
    struct termios tio;
    if (tcgetattr(slaveHold_, &tio) != 0) return false;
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
        if (symlink(name, options_.linkPath.c_str()) != 0)
            std::fprintf(stderr, "pty: cannot link %s: %s\n", options_.linkPath.c_str(), std::strerror(errno));
    }
    refreshSettings(false);
    model_.onAttach(*this);
    model_.onLineSettings(settings_, *this);
    return true;
}

std::uint64_t PtyDevice::nowUs() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin_).count());
}

std::uint64_t PtyDevice::now() const { return nowUs() / 1000; }

void PtyDevice::refreshSettings(bool notify) {
    struct termios tio;
    if (master_ < 0 || tcgetattr(master_, &tio) != 0) return;
    platform::LineSettings s = settings_;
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
    const bool changed = !haveSettings_ || !sameLine(s, settings_);
    settings_ = s;
    haveSettings_ = true;
    if (changed && notify) {
        if (options_.verbose) std::fprintf(stderr, "pty: line %s\n", settings_.describe().c_str());
        model_.onLineSettings(settings_, *this);
    }
}

void PtyDevice::send(const std::uint8_t* data, std::size_t n, std::uint32_t delayMs) {
    if (!n) return;
    std::uint64_t due = nowUs() + std::uint64_t(delayMs) * 1000;
    if (options_.pace && linkFreeUs_ > due) due = linkFreeUs_;
    if (options_.pace) linkFreeUs_ = due + static_cast<std::uint64_t>(settings_.byteTimeUs() * double(n));
    // Sends leave in order: one queued behind a later-due one waits for it.
    if (!outgoing_.empty() && outgoing_.back().dueUs > due) due = outgoing_.back().dueUs;
    outgoing_.push_back({due, Bytes(data, data + n)});
}

DeviceLink::ActionId PtyDevice::schedule(std::uint32_t delayMs, Action action) {
    const ActionId id = nextAction_++;
    const std::uint64_t due = nowUs() + std::uint64_t(delayMs) * 1000;
    actions_.emplace(std::make_pair(due, id), std::move(action));
    actionTimes_.emplace(id, due);
    return id;
}

bool PtyDevice::cancel(ActionId id) {
    auto it = actionTimes_.find(id);
    if (it == actionTimes_.end()) return false;
    actions_.erase(std::make_pair(it->second, id));
    actionTimes_.erase(it);
    return true;
}

void PtyDevice::runDueActions() {
    while (!actions_.empty() && actions_.begin()->first.first <= nowUs()) {
        Action a = std::move(actions_.begin()->second);
        actionTimes_.erase(actions_.begin()->first.second);
        actions_.erase(actions_.begin());
        if (a) a();
    }
}

void PtyDevice::tellFaultEvents() {
    const auto& events = faults_->events();
    for (; faultEventsTold_ < events.size(); ++faultEventsTold_)
        std::fprintf(stderr, "pty: line fault: %s\n", events[faultEventsTold_].c_str());
}

// Bytes from the computer through the fault to the model.
void PtyDevice::toModel(const std::uint8_t* data, std::size_t n) {
    if (!faults_) {
        model_.onReceive(data, n, *this);
        return;
    }
    Bytes out;
    const std::uint64_t now = nowUs();
    for (std::size_t i = 0; i < n; ++i) faults_->pass(FaultDirection::ToDevice, data[i], now, out);
    tellFaultEvents();
    if (!out.empty()) model_.onReceive(out.data(), out.size(), *this);
}

void PtyDevice::releaseHeld() {
    if (!faults_) return;
    const std::uint64_t now = nowUs();
    const Bytes toDevice = faults_->release(FaultDirection::ToDevice, now);
    const Bytes fromDevice = faults_->release(FaultDirection::FromDevice, now);
    tellFaultEvents();
    if (!toDevice.empty()) model_.onReceive(toDevice.data(), toDevice.size(), *this);
    filtered_.insert(filtered_.end(), fromDevice.begin(), fromDevice.end());
}

// With a fault: each due send passes it whole, then goes out as far as the pty takes it.
void PtyDevice::writeFiltered() {
    while (!outgoing_.empty() && outgoing_.front().dueUs <= nowUs()) {
        const Bytes& b = outgoing_.front().bytes;
        const std::uint64_t now = nowUs();
        for (std::uint8_t x : b) faults_->pass(FaultDirection::FromDevice, x, now, filtered_);
        outgoing_.pop_front();
    }
    tellFaultEvents();
    while (!filtered_.empty()) {
        const ssize_t w = ::write(master_, filtered_.data(), filtered_.size());
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                std::fprintf(stderr, "pty: write: %s\n", std::strerror(errno));
                filtered_.clear();
            }
            return;   // retried on POLLOUT
        }
        if (options_.verbose) hexdump("pty: <-dev", filtered_.data(), static_cast<std::size_t>(w));
        filtered_.erase(filtered_.begin(), filtered_.begin() + w);
    }
}

void PtyDevice::flushSends() {
    if (faults_) return writeFiltered();
    while (!outgoing_.empty() && outgoing_.front().dueUs <= nowUs()) {
        Outgoing& o = outgoing_.front();
        const std::size_t left = o.bytes.size() - outgoingSent_;
        ssize_t w = ::write(master_, o.bytes.data() + outgoingSent_, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // retried on POLLOUT
            std::fprintf(stderr, "pty: write: %s\n", std::strerror(errno));
            outgoing_.pop_front();
            outgoingSent_ = 0;
            continue;
        }
        if (options_.verbose) hexdump("pty: <-dev", o.bytes.data() + outgoingSent_, static_cast<std::size_t>(w));
        outgoingSent_ += static_cast<std::size_t>(w);
        if (outgoingSent_ < o.bytes.size()) return;
        outgoing_.pop_front();
        outgoingSent_ = 0;
    }
}

int PtyDevice::timeoutMs(int maxWaitMs) const {
    std::uint64_t next = ~0ull;
    if (!actions_.empty()) next = actions_.begin()->first.first;
    if (!outgoing_.empty() && outgoing_.front().dueUs < next) next = outgoing_.front().dueUs;
    if (faults_) {
        for (FaultDirection d : {FaultDirection::ToDevice, FaultDirection::FromDevice})
            if (const auto held = faults_->heldUntilUs(d); held && *held < next) next = *held;
    }
    if (next == ~0ull) return maxWaitMs;
    const std::uint64_t now = nowUs();
    if (next <= now) return 0;
    const std::uint64_t ms = (next - now + 999) / 1000;
    return ms < static_cast<std::uint64_t>(maxWaitMs) ? static_cast<int>(ms) : maxWaitMs;
}

void PtyDevice::step(int maxWaitMs) {
    struct pollfd fds[2];
    fds[0].fd = master_;
    fds[0].events = POLLIN;
    if ((!outgoing_.empty() && outgoing_.front().dueUs <= nowUs()) || !filtered_.empty()) fds[0].events |= POLLOUT;
    fds[1].fd = stopPipe_[0];
    fds[1].events = POLLIN;
    fds[0].revents = fds[1].revents = 0;
    const int r = poll(fds, 2, timeoutMs(maxWaitMs));
    if (r < 0 && errno != EINTR) {
        std::fprintf(stderr, "pty: poll: %s\n", std::strerror(errno));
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
            refreshSettings(true);
            if (options_.verbose) hexdump("pty: ->dev", buf, static_cast<std::size_t>(n));
            toModel(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EIO) {
            usleep(10000);  // no slave open (cannot happen while we hold one)
        }
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
        usleep(10000);
    }
    refreshSettings(true);
    releaseHeld();
    runDueActions();
    flushSends();
}

void PtyDevice::run() {
    while (!stop_) step(50);
}

void PtyDevice::requestStop() {
    const char c = 's';
    if (stopPipe_[1] >= 0) {
        ssize_t r = ::write(stopPipe_[1], &c, 1);
        (void)r;
    }
}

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
    device.installSignalHandlers();
    std::printf("PTY %s\n", device.slavePath().c_str());
    std::fflush(stdout);
    device.run();
    return 0;
}

int runDeviceOnPty(DeviceModel& model, int argc, char** argv) {
    return runDeviceOnPty(model, parsePtyOptions(argc, argv));
}

}  // namespace sim
