/*
 * Drives a raw, non-blocking tty as a serial port. Opening configures the descriptor and keeps the
 * line settings, whose timeouts bound reading and whose byte time paces writing. Reading
 * alternates non-blocking reads with poll() until the request is filled or a deadline passes;
 * writing queues the bytes first and then accounts for their time on the wire. A negative fd_
 * means closed, and the data and queue calls then return zero or false.
 */
#include "sim/zelvar12/posix/PosixSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace sim {

std::uint64_t monotonicUs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

PosixSerialPort::~PosixSerialPort() { close(); }

bool PosixSerialPort::open(int portNumber, const platform::LineSettings& settings) {
    close();
    const std::string path = pathOf_ ? pathOf_(portNumber) : std::string();
    if (path.empty()) return false;
    // O_NONBLOCK makes an empty line return EAGAIN at once, which leaves the waiting to poll() and
    // its deadlines; O_NOCTTY keeps the tty from becoming the controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct termios tio;
    if (tcgetattr(fd_, &tio) != 0) {
        close();
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With software flow control left on, data bytes 0x11 and 0x13 would be taken as XON and XOFF
    // instead of reaching the reader.
    tio.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
    cfsetispeed(&tio, B38400);  // a pty has no speed; 10416 is kept in the settings
    cfsetospeed(&tio, B38400);
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
        close();
        return false;
    }
    number_ = portNumber;
    settings_ = settings;
    txFreeUs_ = 0;
    purge(true, true);
    return true;
}

void PosixSerialPort::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    number_ = 0;
}

bool PosixSerialPort::setLineSettings(const platform::LineSettings& settings) {
    if (fd_ < 0) return false;
    // Only the stored copy changes, so new timeouts and a new byte time apply from the next read
    // or write without touching the tty.
    settings_ = settings;
    return true;
}

bool PosixSerialPort::purge(bool rx, bool tx) {
    if (fd_ < 0) return false;
    if (rx && tx) return tcflush(fd_, TCIOFLUSH) == 0;
    if (rx) return tcflush(fd_, TCIFLUSH) == 0;
    if (tx) return tcflush(fd_, TCOFLUSH) == 0;
    return true;
}

std::size_t PosixSerialPort::inputQueued() {
    if (fd_ < 0) return 0;
    int n = 0;
    if (ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t PosixSerialPort::outputQueued() {
    if (fd_ < 0) return 0;
    int n = 0;
    if (ioctl(fd_, TIOCOUTQ, &n) != 0) return 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t PosixSerialPort::read(std::uint8_t* buffer, std::size_t n) {
    if (fd_ < 0 || n == 0) return 0;
    const platform::CommTimeouts& t = settings_.timeouts;
    const bool useTotal = t.readTotalMultiplier != 0 || t.readTotalConstant != 0;
    const std::uint64_t start = monotonicUs();
    // All ones stands for no total limit. A multiplier of 2, a constant of 50 and a request for 10
    // bytes allow 70 ms, so the deadline is start + 70000 us.
    const std::uint64_t totalDeadline =
        useTotal ? start + (std::uint64_t(t.readTotalMultiplier) * n + t.readTotalConstant) * 1000 : ~0ull;
    std::size_t got = 0;
    std::uint64_t lastByte = start;
    for (;;) {
        const ssize_t r = ::read(fd_, buffer + got, n - got);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
            lastByte = monotonicUs();
            if (got == n) return got;
        } else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return got;
        }
        std::uint64_t deadline = totalDeadline;
        // The gap limit counts from the last byte and starts only once something has arrived, so a
        // silent line is bounded by the total timeout alone.
        if (t.readInterval && got > 0) deadline = std::min(deadline, lastByte + std::uint64_t(t.readInterval) * 1000);
        const std::uint64_t now = monotonicUs();
        if (deadline != ~0ull && now >= deadline) return got;
        struct pollfd p = {fd_, POLLIN, 0};
        // Rounding up keeps the last fraction of a millisecond from becoming a zero wait and a
        // busy loop: 1 us left still polls for 1 ms.
        const int waitMs = deadline == ~0ull ? 1000 : static_cast<int>((deadline - now + 999) / 1000);
        ::poll(&p, 1, waitMs);
    }
}

std::size_t PosixSerialPort::write(const std::uint8_t* data, std::size_t n) {
    if (fd_ < 0 || n == 0) return 0;
    std::size_t put = 0;
    while (put < n) {
        const ssize_t w = ::write(fd_, data + put, n - put);
        if (w > 0) {
            put += static_cast<std::size_t>(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            struct pollfd p = {fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else {
            break;
        }
    }
    if (writeWaitsForWire_ && settings_.baud) {
        // The bytes leave behind the earlier ones, one character time each.
        const double byteUs = settings_.byteTimeUs();
        const std::uint64_t now = monotonicUs();
        const std::uint64_t start = txFreeUs_ > now ? txFreeUs_ : now;
        // With the wire free at 10000 us, 5 bytes of 960 us each set this to 14800.
        txFreeUs_ = start + static_cast<std::uint64_t>(byteUs * double(put) + 0.5);
        while (monotonicUs() < txFreeUs_) {
            const std::uint64_t left = txFreeUs_ - monotonicUs();
            if (left > 2000) std::this_thread::sleep_for(std::chrono::microseconds(left - 1000));
        }
    }
    return put;
}

}  // namespace sim
