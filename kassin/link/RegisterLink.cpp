#include "kassin/link/RegisterLink.h"

#include "common/Cp1251.h"
#include "kassin/link/BaudRates.h"
#include "kassin/link/DeviceCharset.h"
#include "kassin/link/LinkLine.h"
#include "kassin/link/UnsolicitedMessage.h"
#include "platform/MessagePump.h"

namespace kassin {
namespace {

constexpr const char* kDriverName = "kassin";

std::string PortName(int number) { return "COM" + std::to_string(number); }

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The 3 address bytes as their 6 digits (packed BCD: one hex pair a byte).
std::string AddressDigits(const std::uint8_t* bytes) {
    return common::hexByte(bytes[0]) + common::hexByte(bytes[1]) + common::hexByte(bytes[2]);
}

}  // namespace

// Marks the cycle of a primitive for the log lines of its exchanges.
class RegisterLink::CycleScope {
public:
    CycleScope(RegisterLink& link, int cycle) : link_(link), saved_(link.cycle_) { link.cycle_ = cycle; }
    ~CycleScope() { link_.cycle_ = saved_; }
    CycleScope(const CycleScope&) = delete;
    CycleScope& operator=(const CycleScope&) = delete;

private:
    RegisterLink& link_;
    int saved_;
};

RegisterLink::RegisterLink(platform::System& system, LinkAlerts& alerts)
    : system_(system),
      alerts_(alerts),
      port_(system.createSerialPort()),
      log_([&system] { return system.openExchangeLog(kDriverName); }) {}

RegisterLink::~RegisterLink() = default;

// ---- port and address ----

bool RegisterLink::OpenPort(int portNumber, std::uint32_t baudRate) {
    log_.reopen();
    if (portNumber < 1 || portNumber > 99) {
        if (log_.on()) log_.note(PortName(portNumber) + ": no such port");
        return false;
    }
    // SerialPort::open applies queues, line and time-outs, then purges both queues.
    const bool opened = port_->open(portNumber, RegisterLineSettings(baudRate));
    if (log_.on())
        log_.note(PortName(portNumber) +
                  (opened ? " opened at " + std::to_string(baudRate) + " baud" : " cannot be opened"));
    return opened;
}

int RegisterLink::OpenLink(int portNumber, int baudIndex) {
    if (portNumber < 1 || portNumber > 9) portNumber = 1;
    if (!ValidBaudIndex(baudIndex)) baudIndex = 0;
    port_->close();
    return OpenPort(portNumber, BaudRateTable[static_cast<std::size_t>(baudIndex)]) ? 0 : -1;
}

int RegisterLink::CloseLink() {
    if (!port_->isOpen()) return -1;
    if (log_.on()) log_.note(PortName(port_->portNumber()) + " closed");
    port_->close();
    return 0;
}

int RegisterLink::SetDeviceAddress(int number) {
    deviceAddress_ = DeviceAddressFor(number);
    return 0;
}

int RegisterLink::SwitchBaudRate(int portNumber, int baudIndex) {
    const auto count = static_cast<std::uint8_t>(0xFF - baudIndex);
    SendHeaderNoWait(kSwitchBaudCommand, 0, count);   // the outcome does not matter
    port_->close();
    return OpenLink(portNumber, baudIndex);
}

int RegisterLink::CheckLink() { return SendHeaderNoWait(kLinkCheckCommand, 0, 0) ? 0 : -1; }

int RegisterLink::BytesWaiting() { return static_cast<int>(port_->inputQueued()); }

void RegisterLink::PurgePort() {
    if (log_.on()) {
        // Counted for the log only: what a late answer or noise left behind.
        const std::size_t stray = port_->inputQueued();
        if (stray > 0) log_.note("purged " + Plural(stray, "stray byte", "stray bytes"));
    }
    port_->purge(true, true);
}

bool RegisterLink::SomethingTrails(std::uint32_t ms) {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < kTrailLimit && PortOpen() && port_->waitForInput(1, bytes.empty() ? ms : kQuietMs) > 0) {
        std::uint8_t byte = 0;
        if (port_->read(&byte, 1) != 1) break;
        bytes.push_back(byte);
    }
    if (bytes.empty()) return false;
    // What came apart from the answer: whole unsolicited messages only?
    constexpr std::size_t kMessage = kUnsolicitedBlockBytes + 1;
    std::vector<std::vector<std::uint8_t>> messages;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == 0xFF) {
            messages.push_back({0xFF});
            ++i;
        } else if (i + kMessage <= bytes.size() &&
                   InvertedSum(&bytes[i], kUnsolicitedBlockBytes) == bytes[i + kUnsolicitedBlockBytes]) {
            messages.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(i + kMessage));
            i += kMessage;
        } else {
            break;
        }
    }
    if (i < bytes.size()) {
        if (log_.on()) log_.received(bytes.data(), bytes.size(), "came after the answer");
        return true;
    }
    for (auto& m : messages) heldUnsolicited_.push_back(std::move(m));
    if (log_.on()) log_.received(bytes.data(), bytes.size(), "sent by the register itself after the answer: kept for the poll");
    return false;
}

void RegisterLink::DrainLine() {
    // A block a stray byte lengthened ends after the read gave up on it: its
    // last byte, left for the next header, would pass for that header's echo
    // when the header is the same, and shift the block after it.
    for (int i = 0; i < kDrainRounds && PortOpen() && port_->waitForInput(1, kQuietMs) > 0; ++i) PurgePort();
}

bool RegisterLink::PortOpen() const { return port_->isOpen(); }

int RegisterLink::PortNumber() const { return port_->portNumber(); }

// ---- byte transfer ----

bool RegisterLink::ReadOneByte(std::uint8_t& byte) { return port_->read(&byte, 1) == 1; }

void RegisterLink::PumpWait(std::uint32_t ms) { platform::pumpFor(system_.pump(), system_.clock(), ms); }

void RegisterLink::Pause(std::uint32_t ms) { system_.clock().sleep(ms); }

std::uint64_t RegisterLink::NowMs() { return system_.clock().now(); }

// ---- primitives ----

bool RegisterLink::HeaderAttempts(std::uint8_t command, std::uint16_t address, std::uint8_t count, int attempts,
                                  bool pumped, bool secretValue) {
    const HeaderFrame header = BuildHeader(deviceAddress_, command, address, count);
    lastHeader_ = Request{command, address, count};
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        std::uint32_t waited = 0;
        if (pumped && attempt >= kFirstPumpedAttempt) {
            waited = static_cast<std::uint32_t>(attempt) * 50;
            PumpWait(waited);
        }
        PurgePort();
        const std::size_t written = port_->write(header.data(), header.size());
        if (log_.on()) LogHeader(header, attempt, attempts, waited, written, secretValue);
        if (written != header.size()) continue;
        const std::uint64_t since = LogClock();
        std::uint8_t echo = 0;
        const bool got = ReadOneByte(echo);
        if (log_.on()) LogEcho(got, echo, header[7], since, secretValue, nullptr);
        if (got && echo == header[7]) return true;
    }
    if (log_.on()) log_.note(describer_->Header(command, address, count) + ": given up after " +
                             Plural(static_cast<std::size_t>(attempts), "attempt", "attempts"));
    return false;
}

bool RegisterLink::SendHeader(std::uint8_t command, std::uint16_t address, std::uint8_t count) {
    return HeaderAttempts(command, address, count, kHeaderAttempts, true);
}

bool RegisterLink::SendHeaderNoWait(std::uint8_t command, std::uint16_t address, std::uint8_t count) {
    return HeaderAttempts(command, address, count, kHeaderNoWaitAttempts, false);
}

bool RegisterLink::Execute(std::uint8_t code, const ExecuteData& data) {
    for (int cycle = 1; cycle <= kExecuteCycles; ++cycle)
        if (ExecuteOnce(code, data, cycle) == ExecuteSent::Acknowledged) return true;
    if (log_.on())
        log_.note(describer_->Execute(code, data) + ": not acknowledged in " + std::to_string(kExecuteCycles) +
                  " cycles");
    return false;
}

RegisterLink::ExecuteSent RegisterLink::ExecuteOnce(std::uint8_t code, const ExecuteData& data, int cycle) {
    const CycleScope scope(*this, cycle);
    lastExecuteEcho_ = -1;
    if (!SendHeaderNoWait(kExecutePrefixCommand, 0, 0)) return ExecuteSent::NotSent;
    const ExecuteFrame block = BuildExecuteBlock(code, data);
    PurgePort();
    const std::size_t written = port_->write(block.data(), block.size());
    const bool secret = log_.on() && describer_->SecretExecute(code);
    if (log_.on()) {
        std::string what = describer_->Execute(code, data) + CycleText();
        if (written != block.size()) what += ", only " + std::to_string(written) + " of 8 bytes written";
        if (secret)
            log_.sentHiding(block.data(), block.size(), 1, 7, what);
        else
            log_.sent(block.data(), block.size(), what);
    }
    if (written == 0) return ExecuteSent::NotSent;
    if (written != block.size()) return ExecuteSent::Unacknowledged;
    const std::uint64_t since = LogClock();
    std::uint8_t ack = 0;
    const bool got = ReadOneByte(ack);
    if (log_.on()) LogEcho(got, ack, block[7], since, secret, "the block may have run");
    if (!got) return ExecuteSent::Unacknowledged;
    lastExecuteEcho_ = ack;
    return ack == block[7] ? ExecuteSent::Acknowledged : ExecuteSent::Unacknowledged;
}

bool RegisterLink::LastExecuteEcho(std::uint8_t& echo) const {
    if (lastExecuteEcho_ < 0) return false;
    echo = static_cast<std::uint8_t>(lastExecuteEcho_);
    return true;
}

std::uint8_t RegisterLink::ReadResultByte() {
    std::uint8_t result = 0;
    return ReadResult(result) ? result : 0;
}

bool RegisterLink::ReadResult(std::uint8_t& result) {
    const std::uint64_t since = LogClock();
    const bool got = ReadOneByte(result);
    if (log_.on()) {
        if (got)
            log_.received(&result, 1, describer_->Result(result));
        else
            log_.note(describer_->MissingResult(Elapsed(since)));
    }
    return got;
}

bool RegisterLink::ReadLateByte(std::uint8_t& byte) {
    const bool got = ReadOneByte(byte);
    if (got && log_.on()) log_.received(&byte, 1, "came after the wrong echo");
    return got;
}

bool RegisterLink::ReceiveQuietly(int count) {
    received_ = 0;
    if (count < 0 || count > 256) return false;   // more than the buffer holds
    const std::size_t data = static_cast<std::size_t>(BlockBytes(count));
    received_ = port_->read(replyBuffer_.data(), data + 1);
    if (received_ != data + 1) return false;
    return InvertedSum(replyBuffer_.data(), data) == replyBuffer_[data];
}

bool RegisterLink::ReceiveBlock(int count) {
    const std::uint64_t since = LogClock();
    const bool ok = ReceiveQuietly(count);
    if (log_.on()) LogDataBlock(count, ok, since);
    return ok;
}

bool RegisterLink::WaitForByte(int polls) {
    const std::uint64_t since = LogClock();
    for (int poll = 0; poll < polls; ++poll) {
        Pause(kWaitForBytePauseMs);
        if (ReadOneByte(replyBuffer_[0])) {
            if (log_.on())
                log_.received(replyBuffer_.data(), 1,
                              "status byte, after " + Plural(static_cast<std::size_t>(poll + 1), "poll", "polls"));
            return true;
        }
    }
    if (log_.on())
        log_.note("no status byte in " + Plural(static_cast<std::size_t>(polls), "poll", "polls") + " (" +
                  Elapsed(since) + ")");
    return false;
}

bool RegisterLink::ReadCycles(std::uint8_t command, std::uint16_t address, std::uint8_t countField, int blockCount) {
    for (int cycle = 1; cycle <= kReadCycles; ++cycle) {
        const CycleScope scope(*this, cycle);
        if (!SendHeader(command, address, countField)) return false;   // no message for a silent register
        if (ReceiveBlock(blockCount)) return true;
        DrainLine();
    }
    if (log_.on())
        log_.note(std::to_string(kReadCycles) + " bad data blocks: message box \"" +
                  text::cp1251ToUtf8(LinkAlertText(LinkAlert::InterfaceError)) + "\"");
    alerts_.Show(LinkAlert::InterfaceError);
    return false;
}

bool RegisterLink::ReadMemory(std::uint8_t space, std::uint16_t address, int count) {
    if (count < 0 || count > 256) return false;
    return ReadCycles(space, address, static_cast<std::uint8_t>(count & 0xFF), count);
}

bool RegisterLink::ReadByteReply(std::uint8_t command, std::uint16_t address, std::uint8_t countField) {
    return ReadCycles(command, address, countField, 1);
}

bool RegisterLink::WriteMemoryByte(std::uint8_t space, std::uint16_t address, std::uint8_t value) {
    const bool secret = log_.on() && describer_->SecretMemory(space, address, 1);
    for (int cycle = 1; cycle <= kWriteCycles; ++cycle) {
        const CycleScope scope(*this, cycle);
        if (!HeaderAttempts(space, address, value, kHeaderAttempts, true, secret)) return false;
        const std::uint64_t since = LogClock();
        std::uint8_t ack = 0;
        const bool got = ReadOneByte(ack);
        if (log_.on()) LogAcknowledgement(got, ack, value, since, secret);
        if (got && ack == value) return true;
    }
    if (log_.on())
        log_.note(std::to_string(kWriteCycles) + " writes not acknowledged: message box \"" +
                  text::cp1251ToUtf8(LinkAlertText(LinkAlert::WriteError)) + "\"");
    alerts_.Show(LinkAlert::WriteError);
    return false;
}

bool RegisterLink::WriteMemoryBlock(std::uint8_t space, std::uint16_t address, int count) {
    if (count < 1 || count > 256) return false;   // the check byte must fit behind the data
    const auto n = static_cast<std::size_t>(count);
    const auto countField = static_cast<std::uint8_t>(count & 0xFF);
    const bool secret = log_.on() && describer_->SecretMemory(space, address, count);
    for (int cycle = 1; cycle <= kWriteCycles; ++cycle) {
        const CycleScope scope(*this, cycle);
        if (!SendHeader(space, address, countField)) return false;
        replyBuffer_[n] = InvertedSum(replyBuffer_.data(), n);
        PurgePort();
        const std::size_t written = port_->write(replyBuffer_.data(), n + 1);
        if (log_.on()) {
            std::string what = secret ? "data not shown" : describer_->Data(space, address, replyBuffer_.data(), n);
            if (what.empty()) what = "data";
            what += " and check byte";
            if (written != n + 1)
                what += ", only " + std::to_string(written) + " of " + std::to_string(n + 1) + " written";
            if (secret)
                log_.sentHiding(replyBuffer_.data(), n + 1, 0, n + 1, what);
            else
                log_.sent(replyBuffer_.data(), n + 1, what);
        }
        if (written != n + 1) return false;
        const std::uint64_t since = LogClock();
        std::uint8_t ack = 0;
        const bool got = ReadOneByte(ack);
        if (log_.on()) LogAcknowledgement(got, ack, countField, since, false);
        if (got && ack == countField) return true;
    }
    if (log_.on())
        log_.note(std::to_string(kWriteCycles) + " writes not acknowledged: message box \"" +
                  text::cp1251ToUtf8(LinkAlertText(LinkAlert::WriteError)) + "\"");
    alerts_.Show(LinkAlert::WriteError);
    return false;
}

RegisterLink::BlockSent RegisterLink::SendDataBlock(int count) {
    if (count <= 0 || count > 256 || !PortOpen()) return BlockSent::NotSent;
    const auto n = static_cast<std::size_t>(count);
    replyBuffer_[n] = PlainSum(replyBuffer_.data(), n);
    PurgePort();
    const std::size_t written = port_->write(replyBuffer_.data(), n);
    if (log_.on()) {
        std::string shown = FromDeviceText(replyBuffer_.data(), n);
        shown.erase(shown.find_last_not_of(' ') + 1);
        std::string what = "text \"" + text::cp1251ToUtf8(shown) + "\"";
        if (written != n) what += ", only " + std::to_string(written) + " of " + std::to_string(n) + " written";
        log_.sent(replyBuffer_.data(), n, what);
    }
    if (written != n) return BlockSent::NotSent;
    const std::uint32_t baud = port_->lineSettings().baud;
    const std::uint32_t wireMs = baud ? static_cast<std::uint32_t>((n + 1) * 10000 / baud + 1) : 0;
    const bool early = port_->waitForInput(1, wireMs + kEarlyAnswerWaitMs) > 0;
    const bool sumSent = port_->write(&replyBuffer_[n], 1) == 1;
    if (log_.on()) {
        log_.sent(&replyBuffer_[n], 1, std::string("sum of the text") + (sumSent ? "" : ", not written") +
                                           (early ? ", after an early answer: a stray byte made the block up" : ""));
    }
    if (early) return BlockSent::AnsweredEarly;
    return sumSent ? BlockSent::Sent : BlockSent::NotSent;
}

// ---- unsolicited messages ----

std::string RegisterLink::PollUnsolicited() {
    bool complete = false;
    const bool held = !heldUnsolicited_.empty();
    if (held) {   // came after an answer
        const std::vector<std::uint8_t> message = std::move(heldUnsolicited_.front());
        heldUnsolicited_.pop_front();
        std::copy(message.begin(), message.end(), replyBuffer_.begin());
        received_ = message.size();
        complete = received_ == kUnsolicitedBlockBytes + 1;
    } else {
        if (BytesWaiting() == 0) return std::string();
        complete = ReceiveQuietly(static_cast<int>(kUnsolicitedBlockBytes));
    }
    if (log_.on()) LogUnsolicited(complete);
    if (complete) {
        // Another device's message, and noise that is not decimal, are taken
        // off the line and nothing else happens.
        if (!AcceptsSender(replyBuffer_.data(), deviceAddress_)) return std::string();
        if (!HasDecimalDigits(replyBuffer_.data())) return std::string();
        std::string barcode = BarcodeFromMessage(replyBuffer_.data());
        if (!held) PurgePort();
        return barcode;
    }
    if (received_ > 0 && replyBuffer_[0] == 0xFF) return kPrintRequestText;
    return std::string();
}

// ---- log lines ----

std::uint64_t RegisterLink::LogClock() { return log_.on() ? system_.clock().now() : 0; }

std::string RegisterLink::Elapsed(std::uint64_t since) {
    return std::to_string(system_.clock().now() - since) + " ms";
}

std::string RegisterLink::CycleText() const { return cycle_ > 1 ? ", cycle " + std::to_string(cycle_) : ""; }

void RegisterLink::LogHeader(const HeaderFrame& header, int attempt, int attempts, std::uint32_t waited,
                             std::size_t written, bool secretValue) {
    std::string what = describer_->Header(header[3], static_cast<std::uint16_t>(header[4] << 8 | header[5]),
                                          header[6]) +
                       CycleText() + ", attempt " + std::to_string(attempt) + "/" + std::to_string(attempts);
    if (waited > 0) what += ", after a pumped wait of " + std::to_string(waited) + " ms";
    if (written != header.size()) what += ", only " + std::to_string(written) + " of 8 bytes written";
    // A byte written into secret memory travels in the count byte; the
    // check byte would give it away too.
    if (secretValue)
        log_.sentHiding(header.data(), header.size(), 6, 2, what);
    else
        log_.sent(header.data(), header.size(), what);
}

void RegisterLink::LogEcho(bool got, std::uint8_t echo, std::uint8_t expected, std::uint64_t since, bool secret,
                           const char* lost) {
    const std::string after = lost ? std::string(": ") + lost : std::string();
    if (!got) {
        log_.note("no echo in " + Elapsed(since) + after);
        return;
    }
    if (secret) {
        // The echo repeats a check byte that depends on the secret.
        log_.received(&echo, 0, echo == expected ? "echo right (not shown)" : "echo wrong (not shown)" + after);
        return;
    }
    log_.received(&echo, 1,
                  echo == expected ? "echo right" : "echo wrong, expected " + common::hexByte(expected) + after);
}

void RegisterLink::LogAcknowledgement(bool got, std::uint8_t ack, std::uint8_t expected, std::uint64_t since,
                                      bool secret) {
    if (!got) {
        log_.note("no acknowledgement in " + Elapsed(since));
        return;
    }
    if (secret) {
        log_.received(&ack, 0, ack == expected ? "acknowledged (not shown)" : "wrong acknowledgement (not shown)");
        return;
    }
    log_.received(&ack, 1,
                  ack == expected ? "acknowledged" : "wrong acknowledgement, expected " + common::hexByte(expected));
}

void RegisterLink::LogDataBlock(int count, bool ok, std::uint64_t since) {
    if (count < 0 || count > 256) return;
    const Request& h = lastHeader_;
    const std::size_t data = static_cast<std::size_t>(BlockBytes(count));
    if (received_ == 0) {
        log_.note("no data in " + Elapsed(since));
        return;
    }
    if (describer_->SecretMemory(h.command, h.address, static_cast<int>(data))) {
        // Neither the data nor the check byte that depends on it.
        log_.received(replyBuffer_.data(), 0,
                      Plural(received_, "byte", "bytes") + " not shown (secret)" +
                          (ok ? ", check byte right" : received_ == data + 1 ? ", wrong check byte" : ", short block"));
        return;
    }
    std::string what;
    if (received_ != data + 1) {
        what = "short block: " + std::to_string(received_) + " of " + std::to_string(data + 1) + " bytes in " +
               Elapsed(since);
    } else if (!ok) {
        what = "wrong check byte, expected " + common::hexByte(InvertedSum(replyBuffer_.data(), data));
    } else {
        what = describer_->Data(h.command, h.address, replyBuffer_.data(), data);
        if (what.empty()) what = "data, check byte right";
    }
    log_.received(replyBuffer_.data(), received_, what);
}

void RegisterLink::LogUnsolicited(bool complete) {
    const std::uint8_t* b = replyBuffer_.data();
    if (received_ == 0) return;
    std::string what;
    if (complete) {
        const std::string sender = AddressDigits(b);
        if (!AcceptsSender(b, deviceAddress_))
            what = "barcode message for device " + sender + ": not this one, ignored";
        else if (!HasDecimalDigits(b))
            what = "message with digits that are not decimal: noise, ignored";
        else
            what = "barcode " + BarcodeFromMessage(b) + " scanned at the register";
    } else if (b[0] == 0xFF) {
        what = received_ == 1 ? "print request"
                              : "print request (and " + Plural(received_ - 1, "more byte", "more bytes") + ")";
    } else if (received_ == kUnsolicitedBlockBytes + 1) {
        what = "message with a wrong check byte: ignored";
    } else {
        what = Plural(received_, "stray byte", "stray bytes") + ", not a message: taken off the line";
    }
    log_.received(b, received_, what);
}

}  // namespace kassin
