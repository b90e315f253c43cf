#include "kassin/link/RegisterLink.h"

#include "common/Cp1251.h"
#include "kassin/link/BaudRates.h"
#include "kassin/link/DeviceCharset.h"
#include "kassin/link/LinkLine.h"
#include "kassin/link/UnsolicitedMessage.h"
#include "kassin/link/UnsolicitedScan.h"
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
    // Puts the earlier number back instead of clearing it, and does so on every return path out of
    // a cycle.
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
    return OpenPortLogged(portNumber, baudRate, true);
}

bool RegisterLink::OpenPortLogged(int portNumber, std::uint32_t baudRate, bool logFailure) {
    ahead_.clear();
    if (portNumber < 1 || portNumber > 99) {
        if (logFailure) log_.note([&] { return PortName(portNumber) + ": no such port"; });
        return false;
    }
    portNumber_ = portNumber;
    baudRate_ = baudRate;
    // SerialPort::open applies queues, line and time-outs, then purges both queues.
    const bool opened = port_->open(portNumber, RegisterLineSettings(baudRate));
    if (opened || logFailure)
        log_.note([&] {
            return PortName(portNumber) +
                   (opened ? " opened at " + std::to_string(baudRate) + " baud" : " cannot be opened");
        });
    if (opened) {
        openedPort_ = portNumber;
        lost_ = false;
    }
    return opened;
}

int RegisterLink::OpenLink(int portNumber, int baudIndex) {
    ClosePort();   // its line goes where the log was, before the log is looked up again
    log_.reopen();
    return OpenLinkLogged(portNumber, baudIndex, true);
}

int RegisterLink::OpenLinkLogged(int portNumber, int baudIndex, bool logFailure) {
    if (portNumber < 1 || portNumber > 9) portNumber = 1;
    if (!ValidBaudIndex(baudIndex)) baudIndex = 0;
    ClosePort();
    return OpenPortLogged(portNumber, BaudRateTable[static_cast<std::size_t>(baudIndex)], logFailure) ? 0 : -1;
}

int RegisterLink::CloseLink() {
    lost_ = false;
    if (!port_->isOpen()) {
        port_->close();   // forgets a device gone
        return -1;
    }
    ClosePort();
    return 0;
}

void RegisterLink::ClosePort() {
    if (!port_->isOpen()) return;
    log_.note([&] { return PortName(port_->portNumber()) + " closed"; });
    port_->close();
}

bool RegisterLink::PortLost() {
    if (!lost_ && !port_->isOpen() && port_->deviceGone()) {
        lost_ = true;
        reopenFailed_ = false;
        log_.note([&] { return PortName(openedPort_) + ": the device is gone, port closed (opened again at the next call)"; });
    }
    return lost_;
}

int RegisterLink::ReopenLink(int portNumber, int baudIndex) {
    const int opened = OpenLinkLogged(portNumber, baudIndex, !reopenFailed_);
    reopenFailed_ = opened != 0;
    return opened;
}

int RegisterLink::SetDeviceAddress(int number) {
    // Counts from the next header on, and also decides which senders PollUnsolicited accepts.
    // Number 15 becomes 00 00 15.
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

// Only the header's echo is checked; no data block follows, and a silent register costs three
// attempts.
int RegisterLink::CheckLink() { return SendHeaderNoWait(kLinkCheckCommand, 0, 0) ? 0 : -1; }

int RegisterLink::BytesWaiting() { return static_cast<int>(ahead_.size() + port_->inputQueued()); }

void RegisterLink::PurgePort() {
    // A whole message among what waits is the register's own, not a late
    // answer: kept. What a late answer or noise left behind goes.
    // The queue is asked once more after what was collected, whether the
    // log is on or not, so that logging does not change the exchange.
    std::vector<std::uint8_t> waiting;
    std::size_t queued = port_->inputQueued();
    if (queued > 0 || !ahead_.empty()) {
        CollectUntilQuiet(waiting, kPurgeScanBytes);
        queued = port_->inputQueued();
    }
    const StraySplit split = SplitStray(waiting, deviceAddress_);
    KeepMessages(split.messages, "before the purge");
    log_.note([&] {
        const std::size_t stray = split.rest.size() + queued;
        return stray > 0 ? "purged " + common::plural(stray, "stray byte") : std::string();
    });
    // The input was read out: a driver's purge of it now would only drop
    // what came since, which may be the first bytes of a message.
    port_->purge(queued > 0, true);
}

bool RegisterLink::SomethingTrails(std::uint32_t ms) {
    std::vector<std::uint8_t> bytes(ahead_.begin(), ahead_.end());
    ahead_.clear();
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

bool RegisterLink::ReadOneByte(std::uint8_t& byte) { return TakeAhead(&byte, 1) == 1 || port_->read(&byte, 1) == 1; }

// Window messages are dispatched meanwhile, so host code can run in the middle of a request; use
// Pause where that must not happen.
void RegisterLink::PumpWait(std::uint32_t ms) { platform::pumpFor(system_.pump(), system_.clock(), ms); }

void RegisterLink::Pause(std::uint32_t ms) { system_.clock().sleep(ms); }

std::uint64_t RegisterLink::NowMs() { return system_.clock().now(); }

// ---- primitives ----

bool RegisterLink::HeaderAttempts(std::uint8_t command, std::uint16_t address, std::uint8_t count, int attempts,
                                  bool pumped, bool secretValue, bool dataFollows) {
    const HeaderFrame header = BuildHeader(deviceAddress_, command, address, count);
    lastHeader_ = Request{command, address, count};
    lastEcho_ = -1;
    int made = 0;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        std::uint32_t waited = 0;
        if (pumped && attempt >= kFirstPumpedAttempt) {
            waited = static_cast<std::uint32_t>(attempt) * 50;
            PumpWait(waited);
        }
        PurgePort();
        const std::size_t written = port_->write(header.data(), header.size());
        LogHeader(header, attempt, attempts, waited, written, secretValue);
        made = attempt;
        if (written != header.size()) {
            if (PortLost()) break;   // the device went away: no attempt can reach it
            continue;
        }
        std::uint8_t echo = 0;
        if (ReadEcho(echo, header[7], secretValue, nullptr, dataFollows) && echo == header[7]) {
            lastEcho_ = echo;
            return true;
        }
    }
    log_.note([&] {
        return describer_->Header(command, address, count) + ": given up after " +
               common::plural(static_cast<std::size_t>(made), "attempt");
    });
    return false;
}

bool RegisterLink::SendHeader(std::uint8_t command, std::uint16_t address, std::uint8_t count) {
    return HeaderAttempts(command, address, count, kHeaderAttempts, true);
}

// Without pumped waits no window message is dispatched here, which keeps the steps of an execute
// cycle together.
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
    // The field is an int so that -1 can mean "none came" while 0x00 remains a possible echo.
    if (lastExecuteEcho_ < 0) return false;
    echo = static_cast<std::uint8_t>(lastExecuteEcho_);
    return true;
}

std::uint8_t RegisterLink::ReadResultByte() {
    std::uint8_t result = 0;
    // A result of 0 and a missing byte look the same here; a caller that must tell them apart uses
    // ReadResult.
    return ReadResult(result) ? result : 0;
}

bool RegisterLink::ReadResult(std::uint8_t& result) {
    const std::uint64_t since = NowMs();
    const bool got = ReadAnswerByte(result, -1, true);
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
    received_ = TakeAhead(replyBuffer_.data(), data + 1);
    if (received_ < data + 1) received_ += port_->read(replyBuffer_.data() + received_, data + 1 - received_);
    if (received_ != data + 1) return false;
    return InvertedSum(replyBuffer_.data(), data) == replyBuffer_[data];
}

bool RegisterLink::ReceiveBlock(int count) {
    const std::uint64_t since = NowMs();
    bool ok = ReceiveQuietly(count);
    std::vector<std::vector<std::uint8_t>> messages;
    // A whole message inside a block leaves its check byte right when the
    // data around it is zeros, and one that begins in its last bytes may
    // leave it right too (data FF, then an address byte 00): a right block
    // that may hold one is looked at too, by what follows it.
    if (received_ > 0 &&
        (!ok || MayHoldMessage(std::vector<std::uint8_t>(replyBuffer_.begin(),
                                                         replyBuffer_.begin() + static_cast<std::ptrdiff_t>(received_)),
                               deviceAddress_)))
        ok = TakeMessagesOutOfBlock(count, messages) || ok;
    // Frames found among secret data are not shown: one may be made of it.
    const Request& h = lastHeader_;
    KeepMessages(messages, "amid the reply",
                 describer_->SecretMemory(h.command, h.address, static_cast<int>(BlockBytes(count))));
    LogDataBlock(count, ok, since);
    return ok;
}

bool RegisterLink::WaitForByte(int polls) {
    const std::uint64_t since = NowMs();
    for (int poll = 0; poll < polls; ++poll) {
        Pause(kWaitForBytePauseMs);
        if (ReadAnswerByte(replyBuffer_[0], -1, true)) {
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
        if (!HeaderAttempts(command, address, countField, kHeaderAttempts, true, false, true))
            return false;   // no message for a silent register
        if (ReceiveBlock(blockCount)) return true;
        DrainLine();
    }
    return GiveUp(LinkAlert::InterfaceError, std::to_string(kReadCycles) + " bad data blocks");
}

bool RegisterLink::ReadMemory(std::uint8_t space, std::uint16_t address, int count) {
    if (count < 0 || count > 256) return false;
    // The field is one byte wide, so 256 travels as 0, and a count of 0 reads 256 bytes as well.
    return ReadCycles(space, address, static_cast<std::uint8_t>(count & 0xFF), count);
}

bool RegisterLink::ReadByteReply(std::uint8_t command, std::uint16_t address, std::uint8_t countField) {
    // The reply is one data byte and its check byte, whatever countField says.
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
    bool early = port_->waitForInput(1, wireMs + kEarlyAnswerWaitMs) > 0;
    if (early) {   // a barcode message that came meanwhile is not the answer
        std::vector<std::uint8_t> came;
        CollectUntilQuiet(came, kLookaheadBytes);
        std::vector<std::vector<std::uint8_t>> messages;
        if (LeadingMessages(came, deviceAddress_, messages) == came.size()) {
            KeepMessages(messages, "before the sum of the text");
            early = false;
        } else {
            PutBack(came, 0);
        }
    }
    const bool sumSent = port_->write(&replyBuffer_[n], 1) == 1;
    log_.sent(&replyBuffer_[n], 1, [&] {
        return std::string("sum of the text") + (sumSent ? "" : ", not written") +
               (early ? ", after an early answer: a stray byte made the block up" : "");
    });
    if (early) return BlockSent::AnsweredEarly;
    return sumSent ? BlockSent::Sent : BlockSent::NotSent;
}

// ---- barcode messages amid the replies ----
//
// What is decidable: a message is told apart by its own frame (address
// accepted, packed-decimal digits, check byte) and by what the reply around
// it must be. Before a purge: every whole frame among the waiting bytes. At
// an echo or an acknowledgement: frames in front of it, when the byte after
// them is the one expected. At a result or status byte (any value): frames
// in front of it. In a data block, also between the header's echo and it:
// frames anywhere, when what is left is the block with a right check byte.
// Not decidable: with device number 0 (any sender), a frame made of an
// answer byte and a message's first nine bytes is as valid as the message
// when the answer byte equals the message's check byte, and it is followed by
// the same answer; when both frames name one sender the answer reads right
// and the barcode is dropped, never guessed. In a data block a frame shifted
// over data bytes can be as valid as the message, and the block without it
// checks right as well: readings that leave different data spoil the block
// (it is read again), never a guess at the data. A print request (a lone 0xFF) amid a reply is a byte
// like any other; a message that begins just as stray bytes are purged is lost.

std::size_t RegisterLink::TakeAhead(std::uint8_t* into, std::size_t n) {
    std::size_t taken = 0;
    for (; taken < n && !ahead_.empty(); ++taken) {
        into[taken] = ahead_.front();
        ahead_.pop_front();
    }
    return taken;
}

void RegisterLink::PutBack(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    if (from < bytes.size()) ahead_.insert(ahead_.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
}

std::uint32_t RegisterLink::MessageGapMs() const {
    // Two character times and a millisecond: a message's bytes come back to
    // back, so a longer silence ends it. Short, since every answer byte that
    // may begin a message waits it once.
    const std::uint32_t baud = port_->lineSettings().baud;
    return (baud ? 20000 / baud : 0) + 1;
}

void RegisterLink::CollectUntilQuiet(std::vector<std::uint8_t>& bytes, std::size_t limit) {
    while (!ahead_.empty() && bytes.size() < limit) {
        bytes.push_back(ahead_.front());
        ahead_.pop_front();
    }
    while (bytes.size() < limit && PortOpen()) {
        std::size_t queued = port_->inputQueued();
        if (queued == 0) queued = port_->waitForInput(1, MessageGapMs());
        if (queued == 0) break;
        const std::size_t start = bytes.size();
        bytes.resize(start + std::min(queued, limit - start));
        const std::size_t got = port_->read(bytes.data() + start, bytes.size() - start);
        bytes.resize(start + got);
        if (got == 0) break;
    }
}

bool RegisterLink::ReadAnswerByte(std::uint8_t& byte, int expected, bool lookWhenRight) {
    if (!ReadOneByte(byte)) return false;
    if (!CouldStartOwnMessage(byte, deviceAddress_)) return true;
    if (expected >= 0 && byte == expected && !lookWhenRight) return true;
    std::vector<std::uint8_t> left{byte};   // what is left once messages are out
    std::vector<std::vector<std::uint8_t>> messages;
    CollectUntilQuiet(left, kLookaheadBytes);
    std::vector<std::uint8_t> came = left;   // everything looked at, in order
    for (int round = 0; round < kMostMessageRounds; ++round) {
        const std::size_t lead = LeadingMessages(left, deviceAddress_, messages);
        if (lead == 0) break;
        left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(lead));
        if (!left.empty()) break;
        // The answer after them has not come yet: wait for it as for any answer.
        std::uint8_t next = 0;
        if (!ReadOneByte(next)) break;
        left.push_back(next);
        came.push_back(next);
        if (!CouldStartOwnMessage(next, deviceAddress_)) break;
        CollectUntilQuiet(left, kLookaheadBytes);
        came.insert(came.end(), left.begin() + 1, left.end());
    }
    const bool answered = !left.empty() && (expected < 0 || left[0] == expected);
    if (messages.empty() || (expected >= 0 && !answered)) {
        // No message, or one not followed by the answer: the bytes as they came.
        PutBack(came, 1);
        byte = came[0];
        return true;
    }
    if (messages.size() == 1 && came.size() > kUnsolicitedMessageBytes && came[0] == left[0] && came[0] == came[1] &&
        came[1] == came[2] && came[2] == came[3] && IsOwnMessageAt(came, 1, deviceAddress_)) {
        // The answer may as well have come first and a message from the same
        // sender after it: the answer is the same either way, the barcode is
        // not, so none is kept. (Another sender's message would be another
        // register's; the one before the answer is taken.)
        log_.note([] { return std::string("a barcode next to the answer could be read two ways: dropped"); });
        messages.clear();
    }
    KeepMessages(messages, "before the answer");
    if (left.empty()) return false;
    byte = left[0];
    PutBack(left, 1);
    return true;
}

bool RegisterLink::TakeMessagesOutOfBlock(int count, std::vector<std::vector<std::uint8_t>>& messages) {
    const std::size_t block = static_cast<std::size_t>(BlockBytes(count)) + 1;
    std::vector<std::uint8_t> got(replyBuffer_.begin(), replyBuffer_.begin() + static_cast<std::ptrdiff_t>(received_));
    const std::size_t read = got.size();
    CollectUntilQuiet(got, block + 4 * kUnsolicitedMessageBytes);
    if (got.size() == block) return false;   // nothing more came: the block is what it is
    std::vector<std::uint8_t> reply;
    const auto fits = [block](const std::vector<std::uint8_t>& b) {
        return InvertedSum(b.data(), block - 1) == b[block - 1];
    };
    bool ok = TakeMessagesOutOfReply(got, block, deviceAddress_, fits, reply, messages);
    if (!ok && lastEcho_ >= 0 && CouldStartOwnMessage(static_cast<std::uint8_t>(lastEcho_), deviceAddress_)) {
        // The byte taken for the echo began a message; the echo came after it.
        const auto echo = static_cast<std::uint8_t>(lastEcho_);
        std::vector<std::uint8_t> withEcho(got.size() + 1, echo);
        std::copy(got.begin(), got.end(), withEcho.begin() + 1);
        const auto fitsAfterEcho = [block, echo](const std::vector<std::uint8_t>& b) {
            return b[0] == echo && InvertedSum(b.data() + 1, block - 1) == b[block];
        };
        ok = TakeMessagesOutOfReply(withEcho, block + 1, deviceAddress_, fitsAfterEcho, reply, messages);
        if (ok) reply.erase(reply.begin());
    }
    if (!ok) {
        PutBack(got, read);   // what came after the block stays as it came
        return false;
    }
    std::copy(reply.begin(), reply.end(), replyBuffer_.begin());
    received_ = block;
    return true;
}

void RegisterLink::KeepMessages(const std::vector<std::vector<std::uint8_t>>& messages, const char* where,
                                bool secret) {
    for (const std::vector<std::uint8_t>& m : messages) {
        log_.received(m.data(), secret ? 0 : m.size(), [&] {
            return "barcode " + (secret ? std::string("(not shown)") : BarcodeFromMessage(m.data())) +
                   " scanned at the register " + where + ": kept for the poll";
        });
        heldUnsolicited_.push_back(m);
    }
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

bool RegisterLink::ReadEcho(std::uint8_t& echo, std::uint8_t expected, bool secret, const char* lost,
                            bool dataFollows) {
    const std::uint64_t since = NowMs();
    const bool got = ReadAnswerByte(echo, expected, !dataFollows);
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
    if (!ReadAnswerByte(ack, expected, true)) {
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

// Cycle 1 and the 0 outside any cycle add nothing, so only repeats stand out in the log.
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
