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
      log_([&system] { return system.openExchangeLog(kDriverName); }) {
    log_.describeSettings([this] {
        return PortName(portNumber_) + ", " + std::to_string(baudRate_) + " baud, device " +
               AddressDigits(deviceAddress_.data()) + (firmware_.empty() ? "" : ", firmware " + firmware_);
    });
}

RegisterLink::~RegisterLink() { ClosePort(); }

// ---- port and address ----

bool RegisterLink::OpenPort(int portNumber, std::uint32_t baudRate) {
    log_.reopen();
    if (portNumber < 1 || portNumber > 99) {
        log_.note([&] { return PortName(portNumber) + ": no such port"; });
        return false;
    }
    portNumber_ = portNumber;
    baudRate_ = baudRate;
    // SerialPort::open applies queues, line and time-outs, then purges both queues.
    const bool opened = port_->open(portNumber, RegisterLineSettings(baudRate));
    log_.note([&] {
        return PortName(portNumber) +
               (opened ? " opened at " + std::to_string(baudRate) + " baud" : " cannot be opened");
    });
    return opened;
}

int RegisterLink::OpenLink(int portNumber, int baudIndex) {
    if (portNumber < 1 || portNumber > 9) portNumber = 1;
    if (!ValidBaudIndex(baudIndex)) baudIndex = 0;
    ClosePort();
    return OpenPort(portNumber, BaudRateTable[static_cast<std::size_t>(baudIndex)]) ? 0 : -1;
}

int RegisterLink::CloseLink() {
    if (!port_->isOpen()) return -1;
    ClosePort();
    return 0;
}

void RegisterLink::ClosePort() {
    if (!port_->isOpen()) return;
    log_.note([&] { return PortName(port_->portNumber()) + " closed"; });
    port_->close();
}

int RegisterLink::SetDeviceAddress(int number) {
    deviceAddress_ = DeviceAddressFor(number);
    return 0;
}

int RegisterLink::SwitchBaudRate(int portNumber, int baudIndex) {
    // 0xFF - index in one byte; unsigned, so that no index overflows.
    const auto count = static_cast<std::uint8_t>(0xFFu - static_cast<unsigned>(baudIndex));
    SendHeaderNoWait(kSwitchBaudCommand, 0, count);   // the outcome does not matter
    ClosePort();
    return OpenLink(portNumber, baudIndex);
}

int RegisterLink::CheckLink() { return SendHeaderNoWait(kLinkCheckCommand, 0, 0) ? 0 : -1; }

int RegisterLink::BytesWaiting() { return static_cast<int>(port_->inputQueued()); }

void RegisterLink::PurgePort() {
    log_.note([&] {
        // Counted for the log only: what a late answer or noise left behind.
        const std::size_t stray = port_->inputQueued();
        return stray > 0 ? "purged " + common::plural(stray, "stray byte") : std::string();
    });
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
        log_.received(bytes, "came after the answer");
        return true;
    }
    for (auto& m : messages) heldUnsolicited_.push_back(std::move(m));
    log_.received(bytes, "sent by the register itself after the answer: kept for the poll");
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
        LogHeader(header, attempt, attempts, waited, written, secretValue);
        if (written != header.size()) continue;
        std::uint8_t echo = 0;
        if (ReadEcho(echo, header[7], secretValue, nullptr) && echo == header[7]) return true;
    }
    log_.note([&] {
        return describer_->Header(command, address, count) + ": given up after " +
               common::plural(static_cast<std::size_t>(attempts), "attempt");
    });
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
    NoteUnacknowledged(code, data);
    return false;
}

void RegisterLink::NoteUnacknowledged(std::uint8_t code, const ExecuteData& data) {
    log_.note([&] {
        return describer_->Execute(code, data) + ": not acknowledged in " + std::to_string(kExecuteCycles) + " cycles";
    });
}

RegisterLink::ExecuteSent RegisterLink::ExecuteOnce(std::uint8_t code, const ExecuteData& data, int cycle) {
    const CycleScope scope(*this, cycle);
    lastExecuteEcho_ = -1;
    if (!SendHeaderNoWait(kExecutePrefixCommand, 0, 0)) return ExecuteSent::NotSent;
    const ExecuteFrame block = BuildExecuteBlock(code, data);
    PurgePort();
    const std::size_t written = port_->write(block.data(), block.size());
    const bool secret = describer_->SecretExecute(code);
    log_.sentHiding(block.data(), block.size(), 1, secret ? 7 : 0, [&] {
        std::string what = describer_->Execute(code, data) + CycleText();
        if (written != block.size())
            what += ", only " + std::to_string(written) + " of " + common::plural(block.size(), "byte") + " written";
        return what;
    });
    if (written == 0) return ExecuteSent::NotSent;
    if (written != block.size()) return ExecuteSent::Unacknowledged;
    std::uint8_t ack = 0;
    if (!ReadEcho(ack, block[7], secret, "the block may have run")) return ExecuteSent::Unacknowledged;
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
    const std::uint64_t since = NowMs();
    const bool got = ReadOneByte(result);
    if (got)
        log_.received(&result, 1, [&] { return describer_->Result(result); });
    else
        log_.note([&] { return describer_->MissingResult(common::milliseconds(NowMs() - since)); });
    return got;
}

bool RegisterLink::ReadLateByte(std::uint8_t& byte) {
    const bool got = ReadOneByte(byte);
    if (got) log_.received(&byte, 1, "came after the wrong echo");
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
    const std::uint64_t since = NowMs();
    const bool ok = ReceiveQuietly(count);
    LogDataBlock(count, ok, since);
    return ok;
}

bool RegisterLink::WaitForByte(int polls) {
    const std::uint64_t since = NowMs();
    for (int poll = 0; poll < polls; ++poll) {
        Pause(kWaitForBytePauseMs);
        if (ReadOneByte(replyBuffer_[0])) {
            log_.received(replyBuffer_.data(), 1, [&] {
                return "status byte, after " + common::plural(static_cast<std::size_t>(poll + 1), "poll");
            });
            return true;
        }
    }
    log_.note([&] {
        return "no status byte in " + common::plural(static_cast<std::size_t>(polls), "poll") + " (" +
               common::milliseconds(NowMs() - since) + ")";
    });
    return false;
}

bool RegisterLink::ReadCycles(std::uint8_t command, std::uint16_t address, std::uint8_t countField, int blockCount) {
    for (int cycle = 1; cycle <= kReadCycles; ++cycle) {
        const CycleScope scope(*this, cycle);
        if (!SendHeader(command, address, countField)) return false;   // no message for a silent register
        if (ReceiveBlock(blockCount)) return true;
        DrainLine();
    }
    return GiveUp(LinkAlert::InterfaceError, std::to_string(kReadCycles) + " bad data blocks");
}

bool RegisterLink::ReadMemory(std::uint8_t space, std::uint16_t address, int count) {
    if (count < 0 || count > 256) return false;
    return ReadCycles(space, address, static_cast<std::uint8_t>(count & 0xFF), count);
}

bool RegisterLink::ReadByteReply(std::uint8_t command, std::uint16_t address, std::uint8_t countField) {
    return ReadCycles(command, address, countField, 1);
}

bool RegisterLink::WriteMemoryByte(std::uint8_t space, std::uint16_t address, std::uint8_t value) {
    const bool secret = describer_->SecretMemory(space, address, 1);
    for (int cycle = 1; cycle <= kWriteCycles; ++cycle) {
        const CycleScope scope(*this, cycle);
        if (!HeaderAttempts(space, address, value, kHeaderAttempts, true, secret)) return false;
        if (ReadAcknowledgement(value, secret)) return true;
    }
    return GiveUp(LinkAlert::WriteError, std::to_string(kWriteCycles) + " writes not acknowledged");
}

bool RegisterLink::WriteMemoryBlock(std::uint8_t space, std::uint16_t address, int count) {
    if (count < 1 || count > 256) return false;   // the check byte must fit behind the data
    const auto n = static_cast<std::size_t>(count);
    const auto countField = static_cast<std::uint8_t>(count & 0xFF);
    const bool secret = describer_->SecretMemory(space, address, count);
    for (int cycle = 1; cycle <= kWriteCycles; ++cycle) {
        const CycleScope scope(*this, cycle);
        if (!SendHeader(space, address, countField)) return false;
        replyBuffer_[n] = InvertedSum(replyBuffer_.data(), n);
        PurgePort();
        const std::size_t written = port_->write(replyBuffer_.data(), n + 1);
        log_.sentHiding(replyBuffer_.data(), n + 1, 0, secret ? n + 1 : 0, [&] {
            std::string what = secret ? "data not shown" : describer_->Data(space, address, replyBuffer_.data(), n);
            if (what.empty()) what = "data";
            what += " and check byte";
            if (written != n + 1)
                what += ", only " + std::to_string(written) + " of " + std::to_string(n + 1) + " written";
            return what;
        });
        if (written != n + 1) return false;
        if (ReadAcknowledgement(countField, false)) return true;
    }
    return GiveUp(LinkAlert::WriteError, std::to_string(kWriteCycles) + " writes not acknowledged");
}

RegisterLink::BlockSent RegisterLink::SendDataBlock(int count) {
    if (count <= 0 || count > 256 || !PortOpen()) return BlockSent::NotSent;
    const auto n = static_cast<std::size_t>(count);
    replyBuffer_[n] = PlainSum(replyBuffer_.data(), n);
    PurgePort();
    const std::size_t written = port_->write(replyBuffer_.data(), n);
    log_.sent(replyBuffer_.data(), n, [&] {
        std::string shown = FromDeviceText(replyBuffer_.data(), n);
        shown.erase(shown.find_last_not_of(' ') + 1);
        std::string what = "text \"" + text::cp1251ToUtf8(shown) + "\"";
        if (written != n) what += ", only " + std::to_string(written) + " of " + std::to_string(n) + " written";
        return what;
    });
    if (written != n) return BlockSent::NotSent;
    const std::uint32_t baud = port_->lineSettings().baud;
    const std::uint32_t wireMs = baud ? static_cast<std::uint32_t>((n + 1) * 10000 / baud + 1) : 0;
    const bool early = port_->waitForInput(1, wireMs + kEarlyAnswerWaitMs) > 0;
    const bool sumSent = port_->write(&replyBuffer_[n], 1) == 1;
    log_.sent(&replyBuffer_[n], 1, [&] {
        return std::string("sum of the text") + (sumSent ? "" : ", not written") +
               (early ? ", after an early answer: a stray byte made the block up" : "");
    });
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
    LogUnsolicited(complete);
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

// ---- answer bytes and log lines ----

bool RegisterLink::GiveUp(LinkAlert alert, const std::string& why) {
    log_.note([&] { return why + ": message box \"" + text::cp1251ToUtf8(LinkAlertText(alert)) + "\""; });
    alerts_.Show(alert);
    return false;
}

bool RegisterLink::ReadEcho(std::uint8_t& echo, std::uint8_t expected, bool secret, const char* lost) {
    const std::uint64_t since = NowMs();
    const bool got = ReadOneByte(echo);
    const auto after = [lost] { return lost ? std::string(": ") + lost : std::string(); };
    if (!got) {
        log_.note([&] { return "no echo in " + common::milliseconds(NowMs() - since) + after(); });
        return false;
    }
    // The echo of a secret repeats a check byte that depends on it: not shown.
    log_.received(&echo, secret ? 0 : 1, [&] {
        if (secret)
            return echo == expected ? std::string("echo right (not shown)") : "echo wrong (not shown)" + after();
        return echo == expected ? std::string("echo right")
                                : "echo wrong, expected " + common::hexByte(expected) + after();
    });
    return true;
}

bool RegisterLink::ReadAcknowledgement(std::uint8_t expected, bool secret) {
    const std::uint64_t since = NowMs();
    std::uint8_t ack = 0;
    if (!ReadOneByte(ack)) {
        log_.note([&] { return "no acknowledgement in " + common::milliseconds(NowMs() - since); });
        return false;
    }
    log_.received(&ack, secret ? 0 : 1, [&] {
        if (secret)
            return std::string(ack == expected ? "acknowledged (not shown)" : "wrong acknowledgement (not shown)");
        return ack == expected ? std::string("acknowledged")
                               : "wrong acknowledgement, expected " + common::hexByte(expected);
    });
    return ack == expected;
}

std::string RegisterLink::CycleText() const { return cycle_ > 1 ? ", cycle " + std::to_string(cycle_) : ""; }

void RegisterLink::LogHeader(const HeaderFrame& header, int attempt, int attempts, std::uint32_t waited,
                             std::size_t written, bool secretValue) {
    // A byte written into secret memory travels in the count byte; the
    // check byte would give it away too.
    log_.sentHiding(header.data(), header.size(), 6, secretValue ? 2 : 0, [&] {
        std::string what = describer_->Header(header[3], static_cast<std::uint16_t>(header[4] << 8 | header[5]),
                                              header[6]) +
                           CycleText() + ", attempt " + std::to_string(attempt) + "/" + std::to_string(attempts);
        if (waited > 0) what += ", after a pumped wait of " + common::milliseconds(waited);
        if (written != header.size())
            what += ", only " + std::to_string(written) + " of " + common::plural(header.size(), "byte") + " written";
        return what;
    });
}

void RegisterLink::LogDataBlock(int count, bool ok, std::uint64_t since) {
    if (count < 0 || count > 256) return;
    if (received_ == 0) {
        log_.note([&] { return "no data in " + common::milliseconds(NowMs() - since); });
        return;
    }
    const Request& h = lastHeader_;
    const std::size_t data = static_cast<std::size_t>(BlockBytes(count));
    if (describer_->SecretMemory(h.command, h.address, static_cast<int>(data))) {
        // Neither the data nor the check byte that depends on it.
        log_.received(replyBuffer_.data(), 0, [&] {
            return common::plural(received_, "byte") + " not shown (secret)" +
                   (ok ? ", check byte right" : received_ == data + 1 ? ", wrong check byte" : ", short block");
        });
        return;
    }
    log_.received(replyBuffer_.data(), received_, [&] {
        if (received_ != data + 1)
            return "short block: " + std::to_string(received_) + " of " + std::to_string(data + 1) + " bytes in " +
                   common::milliseconds(NowMs() - since);
        if (!ok) return "wrong check byte, expected " + common::hexByte(InvertedSum(replyBuffer_.data(), data));
        const std::string what = describer_->Data(h.command, h.address, replyBuffer_.data(), data);
        return what.empty() ? std::string("data, check byte right") : what;
    });
}

void RegisterLink::LogUnsolicited(bool complete) {
    if (received_ == 0) return;
    const std::uint8_t* b = replyBuffer_.data();
    log_.received(b, received_, [&]() -> std::string {
        if (complete) {
            if (!AcceptsSender(b, deviceAddress_))
                return "barcode message for device " + AddressDigits(b) + ": not this one, ignored";
            if (!HasDecimalDigits(b)) return "message with digits that are not decimal: noise, ignored";
            return "barcode " + BarcodeFromMessage(b) + " scanned at the register";
        }
        if (b[0] == 0xFF)
            return received_ == 1 ? "print request"
                                  : "print request (and " + common::plural(received_ - 1, "more byte") + ")";
        if (received_ == kUnsolicitedBlockBytes + 1) return "message with a wrong check byte: ignored";
        return common::plural(received_, "stray byte") + ", not a message: taken off the line";
    });
}

}  // namespace kassin
