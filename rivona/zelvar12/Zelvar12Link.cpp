// Zelvar12Device: construction, the port settings, the request frame
// and its acknowledgement, the seven request kinds with the 25-attempt rule,
// Open (firmware identification and the two register settings) and Close.
#include <algorithm>

#include "rivona/zelvar12/ReceiptImage.h"
#include "rivona/zelvar12/ReceiptTransfer.h"
#include "rivona/zelvar12/Zelvar12Device.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Zelvar12Describer.h"

namespace rivona {

Zelvar12Device::Zelvar12Device(platform::System& system)
    : system_(system),
      log_([&system] { return system.openExchangeLog("rivona"); }),
      port_(system.createSerialPort()),
      pollTimer_(system.createTimer()),
      receipt_(std::make_unique<ReceiptImage>(*this)),
      transfer_(std::make_unique<ReceiptTransfer>(*this, *receipt_)) {
    log_.describeSettings([this] {
        const std::string firmware =
            version_ == 0 ? "unknown" : std::to_string(version_ / 10) + "." + std::to_string(version_ % 10);
        return "COM" + std::to_string(portNumber_) + ", " + std::to_string(LinkSettings().baud) + " baud, firmware " +
               firmware;
    });
}

Zelvar12Device::~Zelvar12Device() {
    if (pollTimer_) pollTimer_->stop();
    pollTimer_.reset();
    transfer_.reset();
    receipt_.reset();
    Close();
}

bool Zelvar12Device::IsOpen() const { return port_ && port_->isOpen(); }

platform::LineSettings Zelvar12Device::LinkSettings() {
    platform::LineSettings s;
    s.inQueue = 512;
    s.outQueue = 512;
    s.baud = 10416;
    s.dataBits = 8;
    s.parity = platform::Parity::None;
    s.stopBits = platform::StopBits::One;
    s.xonLim = 1;
    s.xoffLim = 1;
    // Every other line setting (DTR, RTS, flow control, XON/XOFF characters)
    // stays as the port reports it: the optionals are left empty.
    s.timeouts.readInterval = 1;
    s.timeouts.readTotalMultiplier = 3;
    s.timeouts.readTotalConstant = 20;
    s.timeouts.writeTotalMultiplier = 3;
    s.timeouts.writeTotalConstant = 20;
    return s;
}

void Zelvar12Device::Close() {
    lost_ = false;
    if (!port_) return;
    if (port_->isOpen()) {
        port_->close();
        log_.note([&] { return "COM" + std::to_string(portNumber_) + " closed"; });
    } else {
        port_->close();   // forgets a device gone
    }
}

bool Zelvar12Device::PortLost() {
    if (!lost_ && port_ && !port_->isOpen() && port_->deviceGone()) {
        lost_ = true;
        reopenFailed_ = false;
        log_.note([&] {
            return "COM" + std::to_string(portNumber_) +
                   ": the device is gone, port closed (opened again at the next request)";
        });
    }
    return lost_;
}

bool Zelvar12Device::ReopenIfLost() {
    if (IsOpen() || !PortLost()) return IsOpen();
    const std::string port = "COM" + std::to_string(portNumber_);
    if (!port_->open(portNumber_, LinkSettings())) {
        if (!reopenFailed_) log_.note([&] { return port + " is gone and cannot be opened again"; });
        reopenFailed_ = true;
        return false;
    }
    lost_ = false;
    runByte_.reset();       // the cashier may have run keys meanwhile
    settleFirst_ = false;   // a fresh port holds nothing of the old exchanges
    log_.note([&] {
        return port + " opened again at " + std::to_string(LinkSettings().baud) + " baud, 8N1 (firmware " +
               (version_ == 22 ? "2.2" : version_ == 23 ? "2.3" : "not identified") + " as before)";
    });
    return true;
}

Outcome Zelvar12Device::Open() {
    lost_ = false;
    // A log switched on (or off) since the last Open takes effect now.
    log_.reopen();
    runByte_.reset();  // perhaps another register now
    const std::string port = "COM" + std::to_string(portNumber_);
    // SerialPort::open applies the settings (queues, DCB, time-outs) and then
    // empties both queues.
    if (!port_->open(portNumber_, LinkSettings())) return Fail(kErrPortInit, port + " cannot be opened", ": ");
    log_.note([&] { return port + " opened at " + std::to_string(LinkSettings().baud) + " baud, 8N1"; });
    // The identity area holds the firmware version and the byte after it.
    std::uint8_t identity[2] = {0, 0};
    if (const Outcome read = ReadIdentity(kIdentityVersionAddress, 2, identity); !read) {
        Close();
        return read;
    }
    // One decimal digit a nibble: 0x22 is 2.2, 0x23 is 2.3; anything else is
    // kept as a version that is neither, and every firmware-dependent step
    // then takes the unidentified map.
    const std::uint8_t v = identity[0];
    if (v != 0x22 && v != 0x23) {
        const bool decimal = (v >> 4) <= 9 && (v & 0x0F) <= 9;
        version_ = decimal ? FromBcdByte(v) : 0;  // never 22 or 23 here
        map_ = &AddressMapFor(version_);
        const Outcome unsupported =
            Fail(kErrVersion, [&] { return "version byte " + common::hexByte(v) + " is not firmware 2.2 or 2.3"; }, ": ");
        Close();
        return unsupported;
    }
    version_ = v == 0x22 ? 22 : 23;
    map_ = &AddressMapFor(version_);
    // Mode "С запятой" off means sums in whole units.
    std::uint8_t b = 0;
    if (const Outcome read = ReadBlock(map_->CommaModeByte, 1, &b); !read) {
        Close();
        return read;
    }
    integerMode_ = b != 1;
    // Parameter "Разрешение скидки": on when the high nibble is 1.
    if (const Outcome read = ReadBlock(map_->DiscountModeByte, 1, &b); !read) {
        Close();
        return read;
    }
    discountMode_ = (b >> 4) == 1;
    // Discounts need sums with kopecks.
    if (discountMode_ && integerMode_) {
        const Outcome refused = Fail(kErrDiscountMode, "discounts on while mode \"С запятой\" is off", ": ");
        Close();
        return refused;
    }
    log_.note([&] {
        return port + ": firmware " + (version_ == 22 ? "2.2" : "2.3") +
               (integerMode_ ? ", sums in whole units" : ", sums with kopecks") +
               (discountMode_ ? ", discounts on" : ", discounts off");
    });
    return kErrOk;
}

std::size_t Zelvar12Device::ReadBytes(std::uint8_t* buffer, std::size_t n) {
    const std::size_t got = port_->read(buffer, n);
    stats_.bytesIn += got;
    if (got) NoteReceived();
    return got;
}

void Zelvar12Device::NoteReceived() { lastActivityMs_ = system_.clock().now(); }

// The bytes are on the wire until `before` plus their wire time, whether the
// port's write waited for them (serial.sys) or returned at once (a pty).
void Zelvar12Device::NoteWritten(std::uint64_t before, std::size_t n) {
    const std::uint64_t wireMs = (std::uint64_t(n) * 10000 + LinkSettings().baud - 1) / LinkSettings().baud;
    lastActivityMs_ = std::max(system_.clock().now(), before + wireMs);
}

// Waits until nothing has arrived for kQuietMs since the last byte either
// way, dropping whatever comes meanwhile. Purging alone only drops what has
// already arrived; an answer held back on the way would turn up during the
// next attempt and be taken for its acknowledgement or echo. Between checks
// the thread sleeps in the port until a byte arrives or the line would be
// quiet (or the limit reached).
void Zelvar12Device::SettleLine() {
    platform::Clock& clock = system_.clock();
    const std::uint64_t start = clock.now();
    std::size_t dropped = 0;
    for (;;) {
        if (const std::size_t queued = port_->inputQueued(); queued > 0) {
            port_->purge(true, false);
            NoteReceived();
            dropped += queued;
        }
        const std::uint64_t now = clock.now();
        if (!port_->isOpen()) break;   // its device went away: nothing more can come
        if (now - lastActivityMs_ >= kQuietMs || now - start >= kSettleLimitMs) {
            log_.note([&] {
                const bool quiet = now - lastActivityMs_ >= kQuietMs;
                return (quiet ? "line quiet after " : "line not quiet in ") + common::milliseconds(now - start) +
                       (dropped ? ", " + common::plural(dropped, "stray byte") + " discarded" : std::string());
            });
            break;
        }
        // Both ends lie ahead of now here (the checks above failed).
        const std::uint64_t until = std::min(lastActivityMs_ + kQuietMs, start + kSettleLimitMs);
        port_->waitForInput(1, static_cast<std::uint32_t>(until - now));
    }
}

int Zelvar12Device::WaitForBytes(std::size_t count, std::uint32_t limitMs) {
    if (!port_->isOpen()) return 0;  // a closed port never fills
    platform::Clock& clock = system_.clock();
    const std::uint64_t start = clock.now();
    // Asleep in the port until the next byte is queued, so that each arrival
    // is noted when it comes (SettleLine counts the quiet from the last one);
    // the wait ends once more than the limit has passed, as a count against
    // the clock would.
    std::size_t seen = port_->inputQueued();
    std::size_t before = 0;
    for (;;) {
        if (seen > before) {
            before = seen;
            NoteReceived();
        }
        if (seen >= count) break;
        const std::uint64_t elapsed = clock.now() - start;
        if (elapsed > limitMs) break;
        seen = port_->waitForInput(seen + 1, static_cast<std::uint32_t>(limitMs + 1 - elapsed));
    }
    return static_cast<int>(seen);
}

bool Zelvar12Device::SendRequest(std::uint8_t command, std::uint8_t addressLow, std::uint8_t addressHigh,
                            std::uint8_t length) {
    command_ = command;
    addressLow_ = addressLow;
    addressHigh_ = addressHigh;
    length_ = length;
    // A lost port is tried again once per request, at its first attempt.
    if (!port_->isOpen() && attempt_ <= 1) ReopenIfLost();
    if (!port_->isOpen()) {
        if (attempt_ <= 1 && !(lost_ && reopenFailed_))   // a lost port's failed reopen has said it
            log_.note([&] {
                return describer::Request(*map_, command, addressLow, addressHigh, length, 0) + ": the port is not open";
            });
        return false;
    }
    const Frame frame = BuildFrame(command, addressLow, addressHigh, length);
    if (settleFirst_) SettleLine();
    settleFirst_ = true;  // until the exchange ends cleanly
    port_->purge(true, true);
    ++stats_.frames;
    const std::uint64_t before = system_.clock().now();
    const std::size_t written = port_->write(frame.data(), frame.size());
    NoteWritten(before, written);
    stats_.bytesOut += written;
    LogRequest(frame, written);
    if (written != frame.size()) {
        PortLost();   // logs a device gone where the write found it
        return false;
    }
    WaitForBytes(1, kAckLimitMs);
    std::uint8_t ack = 0;
    const std::size_t got = ReadBytes(&ack, 1);
    LogAcknowledgement(&ack, got, frame[12]);
    return got == 1 && ack == frame[12];
}

template <typename Attempt>
Outcome Zelvar12Device::Attempts(Attempt attempt) {
    const bool done = Repeat(kAttempts, [&] {
        if (attempt()) return true;
        ++stats_.failedAttempts;
        return false;
    });
    nextData_ = nullptr;
    if (done) {
        settleFirst_ = false;
        return kErrOk;
    }
    // A lost port that could not be opened again has said so once; a wait
    // that keeps asking (the keys' 240 s, the poll) adds no line a request.
    if (lost_ && reopenFailed_) return kErrInterface;
    return Fail(kErrInterface, [&] {
        return describer::Request(*map_, command_, addressLow_, addressHigh_, length_, 0) + ": given up after " +
               std::to_string(kAttempts) + " attempts";
    });
}

bool Zelvar12Device::ReadAttempt(std::uint8_t command, std::uint16_t address, std::uint8_t n, std::uint8_t* buffer) {
    if (!SendRequest(command, static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8), n))
        return false;
    WaitForBytes(std::size_t(n) + 1, kReadLimitMs);
    const std::size_t got = ReadBytes(buffer, n);
    if (got != n) {
        LogReply(buffer, got, n, nullptr, 0, kReadLimitMs);
        return false;
    }
    std::uint8_t check = 0;
    const bool checkRead = ReadBytes(&check, 1) == 1;
    const std::uint8_t expected = SumLow(buffer, n);
    LogReply(buffer, n, n, checkRead ? &check : nullptr, expected, kReadLimitMs);
    return checkRead && check == expected;
}

bool Zelvar12Device::WriteAttempt(std::uint8_t command, std::uint8_t addressLow, std::uint8_t addressHigh, std::uint8_t n,
                             const std::uint8_t* bytes, std::uint32_t limitMs) {
    dataSent_ = false;
    if (!SendRequest(command, addressLow, addressHigh, n)) return false;
    const std::uint64_t before = system_.clock().now();
    const std::size_t written = port_->write(bytes, n);
    dataSent_ = written > 0;
    NoteWritten(before, written);
    stats_.bytesOut += written;
    log_.sent(bytes, written, [&] {
        return DataMeaning(bytes, n) + (written != n ? " (only " + std::to_string(written) + " written)" : "");
    });
    if (written != n) return false;
    WaitForBytes(1, limitMs);
    std::uint8_t echo = 0;
    const std::size_t got = ReadBytes(&echo, 1);
    const std::uint8_t expected = SumLow(bytes, n);  // only the low byte of the sum counts
    LogEcho(&echo, got, expected, limitMs);
    return got == 1 && echo == expected;
}

// ---- log lines ----

void Zelvar12Device::LogRequest(const Frame& frame, std::size_t written) {
    log_.sent(frame.data(), written, [&] {
        std::string what = describer::Request(*map_, frame[6], frame[7], frame[8], frame[9], attempt_);
        if (written != frame.size())
            what += " (only " + std::to_string(written) + " of " + std::to_string(frame.size()) + " bytes written)";
        return what;
    });
}

// One received byte (or none) checked against the byte expected: an
// acknowledgement or an echo.
void Zelvar12Device::LogCheckByte(const char* what, const std::uint8_t* byte, std::size_t got, std::uint8_t expected,
                                  std::uint32_t limitMs) {
    if (got == 0)
        log_.note([&] { return std::string("no ") + what + " in " + common::milliseconds(limitMs); });
    else if (*byte == expected)
        log_.received(byte, 1, [&] { return std::string(what) + " right"; });
    else
        log_.received(byte, 1, [&] { return std::string(what) + " wrong, expected " + common::hexByte(expected); });
}

void Zelvar12Device::LogAcknowledgement(const std::uint8_t* ack, std::size_t got, std::uint8_t expected) {
    LogCheckByte("acknowledgement", ack, got, expected, kAckLimitMs);
}

// A reply of n data bytes and a check byte; `got` data bytes came, and the
// check byte when `check` is not null.
void Zelvar12Device::LogReply(const std::uint8_t* data, std::size_t got, std::size_t n, const std::uint8_t* check,
                              std::uint8_t expected, std::uint32_t limitMs) {
    if (got == 0) {
        log_.note([&] { return "no reply in " + common::milliseconds(limitMs); });
        return;
    }
    if (got < n) {
        log_.received(data, got, [&] {
            return "only " + std::to_string(got) + " of " + std::to_string(n + 1) + " bytes in " +
                   common::milliseconds(limitMs);
        });
        return;
    }
    if (check == nullptr) {
        log_.received(data, n, [&] { return "no check byte in " + common::milliseconds(limitMs); });
        return;
    }
    // The data and the check byte on one line (a copy of at most 256 bytes).
    Bytes all(data, data + n);
    all.push_back(*check);
    if (*check != expected) {
        log_.received(all, [&] { return "check wrong, expected " + common::hexByte(expected); });
        return;
    }
    log_.received(all, [&] {
        const std::string meaning = ReplyMeaning(data, n);
        return meaning.empty() ? std::string("check right") : "check right: " + meaning;
    });
}

void Zelvar12Device::LogEcho(const std::uint8_t* echo, std::size_t got, std::uint8_t expected, std::uint32_t limitMs) {
    LogCheckByte("echo", echo, got, expected, limitMs);
}

std::string Zelvar12Device::ReplyMeaning(const std::uint8_t* data, std::size_t n) const {
    if (nextData_ != nullptr) return nextData_;
    const auto address = static_cast<std::uint16_t>(addressLow_ | (addressHigh_ << 8));
    switch (command_) {
    case kCmdReadIdentity: return describer::IdentityValue(address, data, n);
    case kCmdReadBlock: return describer::ReadBlockValue(*map_, address, data, n);
    case kCmdReadPaymentMemory: return describer::PaymentMemoryValue(address, data, n);
    default: return {};
    }
}

std::string Zelvar12Device::DataMeaning(const std::uint8_t* bytes, std::size_t n) const {
    if (nextData_ != nullptr) return nextData_;
    const auto address = static_cast<std::uint16_t>(addressLow_ | (addressHigh_ << 8));
    if (command_ == kCmdInternal) return describer::WrittenInternal(addressLow_, bytes, n);
    return describer::WrittenBlock(*map_, address, bytes, n, receipt_ ? receipt_->NameLines() : 0, integerMode_);
}

Outcome Zelvar12Device::ReadIdentity(std::uint16_t address, std::uint8_t n, std::uint8_t* buffer) {
    return Attempts([&] { return ReadAttempt(kCmdReadIdentity, address, n, buffer); });
}

Outcome Zelvar12Device::ReadBlock(std::uint16_t address, std::uint8_t n, std::uint8_t* buffer) {
    return Attempts([&] { return ReadAttempt(kCmdReadBlock, address, n, buffer); });
}

Outcome Zelvar12Device::ReadPaymentMemory(std::uint16_t address, std::uint8_t n, std::uint8_t* buffer) {
    return Attempts([&] { return ReadAttempt(kCmdReadPaymentMemory, address, n, buffer); });
}

Outcome Zelvar12Device::WriteBlock(std::uint16_t address, std::uint8_t n, const std::uint8_t* bytes) {
    if (journalOn_)
        for (std::uint8_t i = 0; i < n; ++i) journal_[static_cast<std::uint16_t>(address + i)] = bytes[i];
    const auto low = static_cast<std::uint8_t>(address & 0xFF);
    const auto high = static_cast<std::uint8_t>(address >> 8);
    return Attempts([&] { return WriteAttempt(kCmdWriteBlock, low, high, n, bytes, kWriteBlockLimitMs); });
}

Outcome Zelvar12Device::WriteBlock(std::uint16_t address, const Bytes& bytes) {
    return WriteBlock(address, static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size(), 255)), bytes.data());
}

Outcome Zelvar12Device::WriteInternal(std::uint8_t address, std::uint8_t n, const std::uint8_t* bytes) {
    return Attempts([&] { return WriteAttempt(kCmdInternal, address, 0x01, n, bytes, kWriteInternalLimitMs); });
}

Outcome Zelvar12Device::ReadInternal(std::uint8_t address, std::uint8_t& value) {
    return Attempts([&] {
        if (!SendRequest(kCmdInternal, address, 0x00, 1)) return false;
        std::uint8_t data = 0, check = 0;
        if (WaitForBytes(1, kInternalByteLimitMs) < 1 || ReadBytes(&data, 1) != 1) {
            log_.note([] { return "no data byte in " + common::milliseconds(kInternalByteLimitMs); });
            return false;
        }
        if (WaitForBytes(1, kInternalByteLimitMs) < 1 || ReadBytes(&check, 1) != 1) {
            log_.received(&data, 1, [] { return "no check byte in " + common::milliseconds(kInternalByteLimitMs); });
            return false;
        }
        const std::uint8_t both[2] = {data, check};
        log_.received(both, 2, [&] {
            return data == check ? "check right: " + describer::InternalValue(address, data)
                                 : "check wrong, expected " + common::hexByte(data);
        });
        if (data != check) return false;
        value = data;
        return true;
    });
}

bool Zelvar12Device::RunService(std::uint16_t service) {
    return SendRequest(kCmdRunService, static_cast<std::uint8_t>(service & 0xFF), static_cast<std::uint8_t>(service >> 8),
                       0);
}

}  // namespace rivona
