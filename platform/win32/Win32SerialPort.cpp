/*
 * Runs one COM port with blocking calls on a single handle. open() and setLineSettings() share
 * apply(); a failed transfer or queue call goes through failIo() to closeIfGone(), which can close
 * the port in the middle of the calling method. That is why inputQueued() and waitForInput() test
 * isOpen() again after such a step. waitForInput() waits by really reading, and parks those bytes
 * in ahead_, which read() hands out before it turns to the driver.
 */
#include "platform/win32/Win32SerialPort.h"

#include <windows.h>

#include "platform/win32/Win32SerialErrors.h"

#include <algorithm>
#include <vector>

namespace platform {

Win32SerialPort::~Win32SerialPort() { close(); }

std::wstring Win32SerialPort::deviceName(int portNumber) {
    return L"\\\\.\\COM" + std::to_wstring(portNumber);
}

bool Win32SerialPort::isOpen() const { return static_cast<bool>(handle_); }

bool Win32SerialPort::fail() {
    // Must run straight after the failed call, before another Win32 call can replace the error.
    lastError_ = GetLastError();
    return false;
}

bool Win32SerialPort::failIo() {
    fail();
    return closeIfGone();
}

// Returns false on every path, so callers can return it as their own failure. It judges
// lastError_, which must be set before.
bool Win32SerialPort::closeIfGone() {
    SerialFailure failure = classifySerialError(lastError_);
    if (failure == SerialFailure::Aborted) {
        // A line error clears; a device that is gone fails this too.
        DWORD errors = 0;
        COMSTAT stat;
        ZeroMemory(&stat, sizeof stat);
        if (ClearCommError(handle_.get(), &errors, &stat)) return false;
        // Here a second abort counts as a lost device; only an error classed as Other keeps the
        // port.
        failure = classifySerialError(GetLastError()) == SerialFailure::Other ? SerialFailure::Other
                                                                                : SerialFailure::DeviceGone;
    }
    if (failure != SerialFailure::DeviceGone) return false;
    close();
    // Set after close(), which resets it.
    gone_ = true;
    return false;
}

bool Win32SerialPort::open(int portNumber, const LineSettings& settings) {
    // The port is opened without sharing, so a handle still held here would make reopening the
    // same port fail.
    close();
    if (portNumber < 1) return false;
    handle_.reset(CreateFileW(deviceName(portNumber).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    if (!handle_) return fail();
    if (!apply(settings)) {
        const unsigned long err = lastError_;
        close();
        lastError_ = err;
        return false;
    }
    PurgeComm(handle_.get(), PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    number_ = portNumber;
    settings_ = settings;
    return true;
}

void Win32SerialPort::close() {
    handle_.reset();
    number_ = 0;
    ahead_.clear();
    gone_ = false;
}

bool Win32SerialPort::apply(const LineSettings& s) {
    HANDLE port = handle_.get();
    if (s.inQueue || s.outQueue) {
        // SetupComm takes both sizes together, so one left at 0 becomes 4096: 16384 and 0 ask for
        // 16384 and 4096. With both 0 the driver keeps its own.
        if (!SetupComm(port, s.inQueue ? s.inQueue : 4096, s.outQueue ? s.outQueue : 4096)) return fail();
    }
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    // Starting from the driver's current state lets each optional setting that is absent stay as
    // it is.
    if (!GetCommState(port, &dcb)) return fail();
    dcb.BaudRate = s.baud;  // any integer: 10416 and 11520 are passed as they are
    dcb.ByteSize = s.dataBits;
    dcb.Parity = static_cast<BYTE>(s.parity);      // NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY
    dcb.StopBits = static_cast<BYTE>(s.stopBits);  // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
    dcb.fBinary = TRUE;
    dcb.fParity = s.parity != Parity::None;
    if (s.dtr) dcb.fDtrControl = *s.dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (s.ctsFlow) {
        dcb.fOutxCtsFlow = *s.ctsFlow;
        dcb.fOutxDsrFlow = *s.ctsFlow;
        // The flow setting picks the RTS mode only when rts is absent; an explicit rts wins, even
        // with CTS flow on.
        if (!s.rts) dcb.fRtsControl = *s.ctsFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    }
    if (s.rts) dcb.fRtsControl = *s.rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    if (s.xonXoff) {
        dcb.fOutX = *s.xonXoff;
        dcb.fInX = *s.xonXoff;
    }
    if (s.xonLim) dcb.XonLim = *s.xonLim;
    if (s.xoffLim) dcb.XoffLim = *s.xoffLim;
    if (s.xonChar) dcb.XonChar = static_cast<char>(*s.xonChar);
    if (s.xoffChar) dcb.XoffChar = static_cast<char>(*s.xoffChar);
    if (!SetCommState(port, &dcb)) return fail();

    return applyTimeouts(s.timeouts);
}

// Leaves settings_ untouched, so waitForInput() can set its own limits and then go back to the
// stored ones.
bool Win32SerialPort::applyTimeouts(const CommTimeouts& c) {
    COMMTIMEOUTS t;
    t.ReadIntervalTimeout = c.readInterval;
    t.ReadTotalTimeoutMultiplier = c.readTotalMultiplier;
    t.ReadTotalTimeoutConstant = c.readTotalConstant;
    t.WriteTotalTimeoutMultiplier = c.writeTotalMultiplier;
    t.WriteTotalTimeoutConstant = c.writeTotalConstant;
    return SetCommTimeouts(handle_.get(), &t) ? true : fail();
}

bool Win32SerialPort::setLineSettings(const LineSettings& settings) {
    if (!isOpen()) return false;
    // apply() has already recorded the error; failIo() would read the last error afresh.
    if (!apply(settings)) return closeIfGone();
    settings_ = settings;
    return true;
}

std::uint32_t Win32SerialPort::reportedBaud() const {
    if (!isOpen()) return 0;
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    return GetCommState(handle_.get(), &dcb) ? dcb.BaudRate : 0;
}

bool Win32SerialPort::purge(bool rx, bool tx) {
    if (!isOpen()) return false;
    DWORD flags = 0;
    if (rx) {
        flags |= PURGE_RXABORT | PURGE_RXCLEAR;
        // Bytes already taken from the driver are out of PurgeComm's reach and would otherwise
        // outlive the purge.
        ahead_.clear();
    }
    if (tx) flags |= PURGE_TXABORT | PURGE_TXCLEAR;
    if (!flags) return true;
    return PurgeComm(handle_.get(), flags) ? true : failIo();
}

std::size_t Win32SerialPort::inputQueued() {
    if (!isOpen()) return 0;
    // This call may close the port and empty ahead_, so it comes before the sum. With 3 bytes
    // parked and 5 in the driver the result is 8.
    const std::size_t queued = driverQueued();
    return isOpen() ? ahead_.size() + queued : 0;
}

std::size_t Win32SerialPort::driverQueued() {
    DWORD errors = 0;
    COMSTAT stat;
    ZeroMemory(&stat, sizeof stat);
    if (!ClearCommError(handle_.get(), &errors, &stat)) return failIo(), 0;
    return stat.cbInQue;
}

std::size_t Win32SerialPort::outputQueued() {
    if (!isOpen()) return 0;
    DWORD errors = 0;
    COMSTAT stat;
    ZeroMemory(&stat, sizeof stat);
    if (!ClearCommError(handle_.get(), &errors, &stat)) return failIo(), 0;
    return stat.cbOutQue;
}

std::size_t Win32SerialPort::read(std::uint8_t* buffer, std::size_t n) {
    if (!isOpen() || n == 0) return 0;
    // With 4 bytes parked and n = 10, those 4 are copied and the driver is asked for 6. When the
    // parked bytes suffice, the driver is not called and nothing blocks.
    const std::size_t early = std::min(n, ahead_.size());
    std::copy(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(early), buffer);
    ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(early));
    if (early == n) return n;
    DWORD got = 0;
    if (!ReadFile(handle_.get(), buffer + early, static_cast<DWORD>(n - early), &got, nullptr)) failIo();
    // Parked bytes are already in the caller's buffer, so they count even if the read failed and
    // closed the port.
    return early + got;
}

std::size_t Win32SerialPort::waitForInput(std::size_t count, std::uint32_t timeoutMs) {
    if (!isOpen()) return 0;
    std::size_t queued = inputQueued();
    if (!isOpen() || queued >= count || timeoutMs == 0) return queued;
    // A read of the bytes still missing whose only time-out is the limit
    // (interval and multiplier 0) returns when they are all there or the
    // limit has passed; the thread sleeps in the driver meanwhile.
    CommTimeouts wait = settings_.timeouts;
    wait.readInterval = 0;
    wait.readTotalMultiplier = 0;
    wait.readTotalConstant = std::min<std::uint32_t>(timeoutMs, CommTimeouts::kMaxDword - 1);
    if (!applyTimeouts(wait)) {
        closeIfGone();
        return isOpen() ? queued : 0;
    }
    // Cannot underflow: queued includes ahead_ and is below count here. For count 10 with 4 parked
    // and 2 in the driver, 8 are read, since those 2 are fetched as well.
    std::vector<std::uint8_t> bytes(count - ahead_.size());
    DWORD got = 0;
    if (!ReadFile(handle_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
        failIo();
        if (!isOpen()) return 0;
    }
    // Only the bytes that arrived are kept, behind the older ones, so the order holds. A failed
    // read that left the port open also passes here.
    ahead_.insert(ahead_.end(), bytes.begin(), bytes.begin() + got);
    // Without this, later reads would keep the waiting limit instead of the configured time-outs.
    applyTimeouts(settings_.timeouts);
    return inputQueued();
}

std::size_t Win32SerialPort::write(const std::uint8_t* data, std::size_t n) {
    if (!isOpen() || n == 0) return 0;
    DWORD put = 0;
    if (!WriteFile(handle_.get(), data, static_cast<DWORD>(n), &put, nullptr)) failIo();
    // May be less than n when the write time-out ends the call early.
    return put;
}

bool Win32SerialPort::setDtr(bool on) {
    if (!isOpen()) return false;
    // A failure is only recorded through fail(); unlike a failed transfer, it does not close the
    // port.
    return EscapeCommFunction(handle_.get(), on ? SETDTR : CLRDTR) ? true : fail();
}

bool Win32SerialPort::setRts(bool on) {
    if (!isOpen()) return false;
    return EscapeCommFunction(handle_.get(), on ? SETRTS : CLRRTS) ? true : fail();
}

}  // namespace platform
