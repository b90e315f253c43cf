/*
 * Paces a pty like a serial line by working out, for each direction, when bytes would finish
 * crossing the wire. open() sets the line up through apply() and discards old input. From then on
 * inputQueued() and read() call pull(), which moves what the pty holds into input_ with a time
 * stamp on each byte, and they count or hand out only bytes whose time has come. write() sleeps
 * until its last byte is due, then passes the block on. The byte time comes from settings_, so
 * apply() must succeed before any transfer.
 */
#include "sim/zelvar15/bench/WireTimedPtyPort.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace bench {

std::uint64_t monotonicUs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void sleepUntilUs(std::uint64_t us) {
    for (;;) {
        // The clock is read again after each sleep, so a nanosleep cut short by a signal just
        // leads to another for the rest.
        const std::uint64_t now = monotonicUs();
        if (now >= us) return;
        const std::uint64_t left = us - now;
        // Splits the rest into seconds and nanoseconds: 2500000 us gives 2 s and 500000000 ns.
        timespec ts{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
        nanosleep(&ts, nullptr);
    }
}

namespace {

// Sets only the terminal's nominal speed. The pacing goes by settings_.byteTimeUs(), so a rate
// that falls to the default case here does not change the computed byte time.
speed_t speedCode(std::uint32_t baud) {
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B38400;   // what Wine sets for a custom rate, too
    }
}

}  // namespace

bool WireTimedPtyPort::open(int portNumber, const platform::LineSettings& settings) {
    close();
    // O_NONBLOCK is what lets pull() read until the pty is empty and return; a blocking descriptor
    // would hang there. O_NOCTTY keeps the pty from becoming the process's controlling terminal.
    fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    if (!apply(settings)) {
        close();
        return false;
    }
    // The number is only remembered for portNumber(); path_ decides what is opened.
    number_ = portNumber;
    purge(true, true);
    return true;
}

void WireTimedPtyPort::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    number_ = 0;
    input_.clear();
}

bool WireTimedPtyPort::apply(const platform::LineSettings& settings) {
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return false;
    // Raw mode turns off echo, line editing and CR/LF translation, which would alter binary data.
    cfmakeraw(&tio);
    cfsetispeed(&tio, speedCode(settings.baud));
    cfsetospeed(&tio, speedCode(settings.baud));
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= static_cast<tcflag_t>(~CSTOPB);
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
    // Stored only once the terminal has accepted them, so after a failure the old timeouts and
    // byte time stay in force.
    settings_ = settings;
    return true;
}

bool WireTimedPtyPort::setLineSettings(const platform::LineSettings& settings) {
    return isOpen() && apply(settings);
}

bool WireTimedPtyPort::purge(bool rx, bool /*tx: writes are synchronous*/) {
    if (!isOpen()) return false;
    if (rx) {
        // Takes in the bytes still in the pty first, so they are dropped with the queue.
        // lastReadableUs_ is kept, so later bytes are still stamped after the dropped ones.
        pull();
        input_.clear();
        tcflush(fd_, TCIFLUSH);
    }
    return true;
}

void WireTimedPtyPort::pull() {
    std::uint8_t buf[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) return;
        const std::uint64_t now = monotonicUs();
        for (ssize_t i = 0; i < n; ++i) {
            // Each byte follows the previous one or the present moment, whichever is later, by one
            // byte time. With a byte time of 260 us, three bytes found at 5000 are stamped 5260,
            // 5520 and 5780.
            lastReadableUs_ = std::max(now, lastReadableUs_) + static_cast<std::uint64_t>(byteUs());
            input_.push_back({buf[i], lastReadableUs_});
        }
        stats_.bytesIn += static_cast<std::uint64_t>(n);
    }
}

std::size_t WireTimedPtyPort::readable(std::uint64_t nowUs) const {
    // Stamps never decrease along the queue, so the count can stop at the first byte not yet due.
    std::size_t k = 0;
    while (k < input_.size() && input_[k].readableUs <= nowUs) ++k;
    return k;
}

std::size_t WireTimedPtyPort::inputQueued() {
    if (!isOpen()) return 0;
    pull();
    return readable(monotonicUs());
}

std::size_t WireTimedPtyPort::read(std::uint8_t* buffer, std::size_t n) {
    if (!isOpen() || n == 0) return 0;
    const platform::CommTimeouts& t = settings_.timeouts;
    const std::uint64_t start = monotonicUs();
    const bool totalUsed = t.readTotalMultiplier || t.readTotalConstant;
    // The total limit grows with the request: multiplier 10, constant 100 and n = 8 give 180 ms.
    // If both are zero, this value is not used.
    const std::uint64_t totalDeadline =
        start + (std::uint64_t(t.readTotalMultiplier) * n + t.readTotalConstant) * 1000;
    std::size_t got = 0;
    std::uint64_t lastByteUs = 0;
    for (;;) {
        pull();
        const std::uint64_t now = monotonicUs();
        while (got < n && !input_.empty() && input_.front().readableUs <= now) {
            buffer[got++] = input_.front().byte;
            input_.pop_front();
            lastByteUs = now;
        }
        if (got == n) return got;
        // Without a total limit the 60 s are counted anew on each pass, so they only bound one
        // wait and never end the read.
        std::uint64_t wake = totalUsed ? totalDeadline : now + 60000000ull;
        // The interval limit starts with the first byte taken; until then only the total limit can
        // end the read.
        if (got > 0 && t.readInterval) wake = std::min(wake, lastByteUs + std::uint64_t(t.readInterval) * 1000);
        if (now >= wake) return got;
        if (!input_.empty()) wake = std::min(wake, input_.front().readableUs);
        const std::uint64_t waitUs = wake > now ? wake - now : 0;
        // The next byte is already queued and due before the limit, so poll() would not report it;
        // sleep until its stamp instead.
        if (!input_.empty() && input_.front().readableUs <= wake) {
            sleepUntilUs(std::min(wake, input_.front().readableUs));
            continue;
        }
        // Nothing queued will be due in time, so wait for the pty. The wait is rounded up to whole
        // milliseconds (250 us becomes 1 ms), since a zero timeout would make the loop spin.
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>((waitUs + 999) / 1000));
    }
}

std::size_t WireTimedPtyPort::write(const std::uint8_t* data, std::size_t n) {
    if (!isOpen() || n == 0) return 0;
    // The device gets the bytes when the last one has crossed the wire.
    const std::uint64_t begin = std::max(monotonicUs(), txFreeUs_);
    // Books the wire for the whole block: 8 bytes at 260 us each take 2080 us. The device then
    // gets them in one burst, not spread over that time.
    txFreeUs_ = begin + static_cast<std::uint64_t>(byteUs() * static_cast<double>(n));
    sleepUntilUs(txFreeUs_);
    std::size_t put = 0;
    // The pty may take only part of the block or be full; the loop goes on with the rest. Any
    // other error ends it, and the caller sees a short count.
    while (put < n) {
        const ssize_t w = ::write(fd_, data + put, n - put);
        if (w > 0) put += static_cast<std::size_t>(w);
        else if (w < 0 && errno != EAGAIN && errno != EINTR) break;
        else {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
    stats_.bytesOut += put;
    ++stats_.writes;
    if (n == 8) {
        unsigned sum = 0;
        for (int i = 0; i < 7; ++i) sum += data[i];
        // The check byte is the complement of the low byte of the sum: a sum of 0x123 needs 0xDC.
        // A header counts only if it is written by itself in one call.
        if (static_cast<std::uint8_t>(~sum) == data[7]) ++stats_.headers;
    }
    return put;
}

}  // namespace bench
