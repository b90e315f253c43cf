/*
 * Moves bytes between a Linux tty and its caller and adds the timing the tty lacks. Input takes
 * two steps: pull() empties the tty into input_, stamping each byte with the time it becomes
 * readable, and the reading calls then count or hand out only bytes whose time has come. Output
 * goes through writeAll(), with write() sleeping before or after it to match the wire. A failing
 * call may find the other end gone and close the port on the spot, so isOpen() is checked again
 * after pull() before the descriptor is used.
 */
#include "platform/posix/PosixSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/posix/PosixClock.h"

namespace platform {

namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

speed_t speedCode(std::uint32_t baud) {
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B38400;  // a rate such as 10416 has no code; Wine sets 38400 for it too
    }
}

}  // namespace

PosixSerialPort::~PosixSerialPort() { close(); }

bool PosixSerialPort::open(int portNumber, const LineSettings& settings) {
    close();
    const std::string path = pathOf_ ? pathOf_(portNumber) : std::string();
    if (path.empty()) return false;
    // O_NONBLOCK lets pull() stop at an empty tty and writeAll() wait in poll() instead of in the
    // call. O_NOCTTY keeps the tty from becoming the controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    if (!apply(settings)) {
        close();
        return false;
    }
    number_ = portNumber;
    txFreeUs_ = 0;
    lastReadableUs_ = 0;
    purge(true, true);
    return true;
}

void PosixSerialPort::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    number_ = 0;
    input_.clear();
    gone_ = false;
}

bool PosixSerialPort::goneAfter(bool endOfFile) {
    // errno must still be that of the failed call, so nothing that could change it may run in
    // between.
    if (!endOfFile && errno != EIO && errno != ENXIO && errno != ENODEV && errno != EBADF) return false;
    close();
    // close() resets gone_, so the flag has to be set after it.
    gone_ = true;
    return true;
}

bool PosixSerialPort::apply(const LineSettings& settings) {
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= static_cast<tcflag_t>(~CSTOPB);
    // With software flow control off, the bytes 0x11 and 0x13 pass as plain data.
    tio.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
    cfsetispeed(&tio, speedCode(settings.baud));
    cfsetospeed(&tio, speedCode(settings.baud));
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
    // Kept only once the tty has accepted them, so a failure leaves the former settings in force.
    // The requested rate is stored: for 10416 the tty is set to B38400, but settings_.baud stays
    // 10416.
    settings_ = settings;
    return true;
}

bool PosixSerialPort::setLineSettings(const LineSettings& settings) {
    if (!isOpen()) return false;
    if (apply(settings)) return true;
    goneAfter(false);
    return false;
}

bool PosixSerialPort::purge(bool rx, bool tx) {
    if (!isOpen()) return false;
    if (rx) {
        pull();
        if (!isOpen()) return false;
        // Received bytes can sit both here and in the tty's queue, so a purge has to empty both.
        input_.clear();
        if (tcflush(fd_, TCIFLUSH) != 0 && goneAfter(false)) return false;
    }
    // A wire-timed write returns when its bytes have left: nothing of it is
    // still queued to discard.
    if (tx && !wireTimed() && tcflush(fd_, TCOFLUSH) != 0 && goneAfter(false)) return false;
    return true;
}

void PosixSerialPort::pull() {
    std::uint8_t buf[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        // A raw tty without input answers EAGAIN; end-of-file is a hang-up.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) goneAfter(n == 0);
        if (n <= 0) return;
        const std::uint64_t now = monotonicUs();
        const bool pace = timing_.paceInput && settings_.baud != 0;
        for (ssize_t i = 0; i < n; ++i) {
            // Each byte follows the one before it, or starts now if the line was idle. With a byte
            // time of 1000 us, three bytes pulled at 5000 become readable at 6000, 7000 and 8000;
            // one pulled at 6500 follows at 9000.
            if (pace) lastReadableUs_ = std::max(now, lastReadableUs_) + static_cast<std::uint64_t>(settings_.byteTimeUs());
            input_.push_back({buf[i], pace ? lastReadableUs_ : now});
        }
    }
}

std::size_t PosixSerialPort::readable(std::uint64_t nowUs) const {
    // Counting stops at the first byte still on its way, so a later byte cannot overtake it.
    std::size_t k = 0;
    while (k < input_.size() && input_[k].readableUs <= nowUs) ++k;
    return k;
}

std::size_t PosixSerialPort::take(std::uint8_t* buffer, std::size_t n, std::uint64_t nowUs) {
    std::size_t got = 0;
    while (got < n && !input_.empty() && input_.front().readableUs <= nowUs) {
        buffer[got++] = input_.front().byte;
        input_.pop_front();
    }
    return got;
}

std::size_t PosixSerialPort::inputQueued() {
    if (!isOpen()) return 0;
    pull();
    return readable(monotonicUs());
}

std::size_t PosixSerialPort::outputQueued() {
    if (!isOpen()) return 0;
    int n = 0;
    if (ioctl(fd_, TIOCOUTQ, &n) != 0) return goneAfter(false), 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t PosixSerialPort::read(std::uint8_t* buffer, std::size_t n) {
    if (!isOpen() || n == 0) return 0;
    const CommTimeouts& t = settings_.timeouts;
    const std::uint64_t start = monotonicUs();
    const bool intervalMax = t.readInterval == CommTimeouts::kMaxDword;
    std::uint64_t deadline = kNever;
    bool firstByteEnds = false;  // the read returns with the first bytes there are
    // This combination asks for no waiting: one pass over the tty, and 0 bytes is a normal result.
    if (intervalMax && t.readTotalMultiplier == 0 && t.readTotalConstant == 0) {
        pull();
        return take(buffer, n, start);
    }
    if (intervalMax && t.readTotalMultiplier == CommTimeouts::kMaxDword && t.readTotalConstant != 0 &&
        t.readTotalConstant != CommTimeouts::kMaxDword) {
        // Here the constant limits the wait for the first byte; whatever is readable then ends the
        // read, even if it is less than n.
        firstByteEnds = true;
        deadline = start + std::uint64_t(t.readTotalConstant) * 1000;
    } else if (t.readTotalMultiplier != 0 || t.readTotalConstant != 0) {
        // A multiplier of 2 and a constant of 100 give a read of 10 bytes 120 ms in total. With
        // both at zero the deadline stays kNever.
        deadline = start + (std::uint64_t(t.readTotalMultiplier) * n + t.readTotalConstant) * 1000;
    }
    const bool useInterval = t.readInterval != 0 && !intervalMax;

    std::size_t got = 0;
    std::uint64_t lastByteUs = start;
    for (;;) {
        pull();
        // Bytes already copied to the caller still count when the port closes in mid-read.
        if (!isOpen()) return got;
        const std::uint64_t now = monotonicUs();
        const std::size_t k = take(buffer + got, n - got, now);
        if (k) {
            got += k;
            lastByteUs = now;
        }
        if (got == n || (firstByteEnds && got > 0)) return got;
        std::uint64_t wake = deadline;
        // The interval runs only from the first byte on. With an interval of 20 ms and a last byte
        // at 50 ms, the read ends at 70 ms even if the total would allow 120.
        if (useInterval && got > 0) wake = std::min(wake, lastByteUs + std::uint64_t(t.readInterval) * 1000);
        if (wake != kNever && now >= wake) return got;
        if (!input_.empty()) {  // a paced byte is on its way
            sleepUntilUs(std::min(wake, input_.front().readableUs));
            continue;
        }
        // An endless wait is cut into slices of one second, because kNever would not fit poll()'s
        // int of milliseconds.
        waitReadable(wake == kNever ? now + 1000000 : wake);
    }
}

std::size_t PosixSerialPort::waitForInput(std::size_t count, std::uint32_t timeoutMs) {
    if (!isOpen()) return 0;
    const std::uint64_t deadline = monotonicUs() + std::uint64_t(timeoutMs) * 1000;
    for (;;) {
        pull();
        if (!isOpen()) return 0;
        const std::uint64_t now = monotonicUs();
        const std::size_t queued = readable(now);
        // The bytes stay in input_ for a later read(). The result may exceed count, or fall short
        // of it at the deadline.
        if (queued >= count || now >= deadline) return queued;
        if (input_.size() > queued) {  // a paced byte is on its way
            // queued is also the index of the first byte not yet readable, so this sleeps just
            // until the count can grow.
            sleepUntilUs(std::min(deadline, input_[queued].readableUs));
            continue;
        }
        waitReadable(deadline);
    }
}

void PosixSerialPort::waitReadable(std::uint64_t untilUs) {
    const std::uint64_t now = monotonicUs();
    if (now >= untilUs) return;
    pollfd p{fd_, POLLIN, 0};
    // Rounded up to whole milliseconds: 1500 us left waits 2 ms, and 1 us left waits 1 ms, where a
    // time-out of 0 would make the caller's loop spin.
    const int r = ::poll(&p, 1, static_cast<int>((untilUs - now + 999) / 1000));
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // A hung-up peer makes poll() return at once; its read of
        // end-of-file closes the port as gone. Anything else that wakes
        // poll() without input costs a short sleep, not a spin.
        const std::size_t before = input_.size();
        pull();
        if (isOpen() && input_.size() == before) sleepUntilUs(std::min(untilUs, monotonicUs() + 10000));
    }
}

std::size_t PosixSerialPort::writeAll(const std::uint8_t* data, std::size_t n) {
    std::size_t put = 0;
    while (put < n) {
        const ssize_t w = ::write(fd_, data + put, n - put);
        if (w > 0) {
            put += static_cast<std::size_t>(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The tty's queue is full: wait for room, at most 10 ms before the next try.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            if (w < 0) goneAfter(false);
            break;
        }
    }
    return put;
}

std::size_t PosixSerialPort::write(const std::uint8_t* data, std::size_t n) {
    if (!isOpen() || n == 0) return 0;
    if (!wireTimed()) return writeAll(data, n);
    // The bytes leave behind the earlier ones, one character time each.
    const std::uint64_t begin = std::max(monotonicUs(), txFreeUs_);
    // Adding 0.5 rounds to the nearest microsecond. With a byte time of 1000 us, 10 bytes begun at
    // 5000 keep the wire busy until 15000.
    txFreeUs_ = begin + static_cast<std::uint64_t>(settings_.byteTimeUs() * double(n) + 0.5);
    if (timing_.write == WireTiming::Write::DeliverAfterWire) {
        sleepUntilUs(txFreeUs_);
        return writeAll(data, n);
    }
    const std::size_t put = writeAll(data, n);
    // A port that closed during the write has no wire left to wait for.
    if (isOpen()) sleepUntilUs(txFreeUs_);
    return put;
}

}  // namespace platform
