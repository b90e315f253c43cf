#include "kassin/link/RegisterLink.h"

#include "kassin/link/BaudRates.h"
#include "kassin/link/LinkLine.h"
#include "kassin/link/UnsolicitedMessage.h"
#include "platform/MessagePump.h"

namespace kassin {

RegisterLink::RegisterLink(platform::System& system, LinkAlerts& alerts)
    : system_(system), alerts_(alerts), port_(system.createSerialPort()) {}

RegisterLink::~RegisterLink() = default;

// ---- port and address ----

bool RegisterLink::OpenPort(int portNumber, std::uint32_t baudRate) {
    if (portNumber < 1 || portNumber > 99) return false;
    // SerialPort::open applies queues, line and time-outs, then purges both queues.
    return port_->open(portNumber, RegisterLineSettings(baudRate));
}

int RegisterLink::OpenLink(int portNumber, int baudIndex) {
    if (portNumber < 1 || portNumber > 9) portNumber = 1;
    if (!ValidBaudIndex(baudIndex)) baudIndex = 0;
    port_->close();
    return OpenPort(portNumber, BaudRateTable[static_cast<std::size_t>(baudIndex)]) ? 0 : -1;
}

int RegisterLink::CloseLink() {
    if (!port_->isOpen()) return -1;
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

void RegisterLink::PurgePort() { port_->purge(true, true); }

bool RegisterLink::PortOpen() const { return port_->isOpen(); }

int RegisterLink::PortNumber() const { return port_->portNumber(); }

// ---- byte transfer ----

bool RegisterLink::WriteAll(const std::uint8_t* bytes, std::size_t count) {
    return port_->write(bytes, count) == count;
}

bool RegisterLink::ReadOneByte(std::uint8_t& byte) { return port_->read(&byte, 1) == 1; }

void RegisterLink::PumpWait(std::uint32_t ms) { platform::pumpFor(system_.pump(), system_.clock(), ms); }

void RegisterLink::Pause(std::uint32_t ms) { system_.clock().sleep(ms); }

// ---- primitives ----

bool RegisterLink::HeaderAttempts(std::uint8_t command, std::uint16_t address, std::uint8_t count, int attempts,
                                  bool pumped) {
    const HeaderFrame header = BuildHeader(deviceAddress_, command, address, count);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (pumped && attempt >= kFirstPumpedAttempt) PumpWait(static_cast<std::uint32_t>(attempt) * 50);
        PurgePort();
        if (!WriteAll(header.data(), header.size())) continue;
        std::uint8_t echo = 0;
        if (ReadOneByte(echo) && echo == header[7]) return true;
    }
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
        if (ExecuteOnce(code, data) == ExecuteSent::Acknowledged) return true;
    return false;
}

RegisterLink::ExecuteSent RegisterLink::ExecuteOnce(std::uint8_t code, const ExecuteData& data) {
    lastExecuteEcho_ = -1;
    if (!SendHeaderNoWait(kExecutePrefixCommand, 0, 0)) return ExecuteSent::NotSent;
    const ExecuteFrame block = BuildExecuteBlock(code, data);
    PurgePort();
    const std::size_t written = port_->write(block.data(), block.size());
    if (written == 0) return ExecuteSent::NotSent;
    std::uint8_t ack = 0;
    if (written != block.size() || !ReadOneByte(ack)) return ExecuteSent::Unacknowledged;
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
    return ReadOneByte(result) ? result : 0;
}

bool RegisterLink::ReadResult(std::uint8_t& result) { return ReadOneByte(result); }

bool RegisterLink::ReceiveBlock(int count) {
    received_ = 0;
    if (count < 0 || count > 256) return false;   // more than the buffer holds
    const std::size_t data = static_cast<std::size_t>(BlockBytes(count));
    received_ = port_->read(replyBuffer_.data(), data + 1);
    if (received_ != data + 1) return false;
    return InvertedSum(replyBuffer_.data(), data) == replyBuffer_[data];
}

bool RegisterLink::WaitForByte(int polls) {
    for (int poll = 0; poll < polls; ++poll) {
        Pause(kWaitForBytePauseMs);
        if (ReadOneByte(replyBuffer_[0])) return true;
    }
    return false;
}

bool RegisterLink::ReadCycles(std::uint8_t command, std::uint16_t address, std::uint8_t countField, int blockCount) {
    for (int cycle = 1; cycle <= kReadCycles; ++cycle) {
        if (!SendHeader(command, address, countField)) return false;   // no message for a silent register
        if (ReceiveBlock(blockCount)) return true;
    }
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
    for (int cycle = 1; cycle <= kWriteCycles; ++cycle) {
        if (!SendHeader(space, address, value)) return false;
        std::uint8_t ack = 0;
        if (ReadOneByte(ack) && ack == value) return true;
    }
    alerts_.Show(LinkAlert::WriteError);
    return false;
}

bool RegisterLink::WriteMemoryBlock(std::uint8_t space, std::uint16_t address, int count) {
    if (count < 1 || count > 256) return false;   // the check byte must fit behind the data
    const auto n = static_cast<std::size_t>(count);
    const auto countField = static_cast<std::uint8_t>(count & 0xFF);
    for (int cycle = 1; cycle <= kWriteCycles; ++cycle) {
        if (!SendHeader(space, address, countField)) return false;
        replyBuffer_[n] = InvertedSum(replyBuffer_.data(), n);
        PurgePort();
        if (!WriteAll(replyBuffer_.data(), n + 1)) return false;
        std::uint8_t ack = 0;
        if (ReadOneByte(ack) && ack == countField) return true;
    }
    alerts_.Show(LinkAlert::WriteError);
    return false;
}

RegisterLink::BlockSent RegisterLink::SendDataBlock(int count) {
    if (count <= 0 || count > 256 || !PortOpen()) return BlockSent::NotSent;
    const auto n = static_cast<std::size_t>(count);
    replyBuffer_[n] = PlainSum(replyBuffer_.data(), n);
    PurgePort();
    if (!WriteAll(replyBuffer_.data(), n)) return BlockSent::NotSent;
    const std::uint32_t baud = port_->lineSettings().baud;
    const std::uint32_t wireMs = baud ? static_cast<std::uint32_t>((n + 1) * 10000 / baud + 1) : 0;
    const bool early = port_->waitForInput(1, wireMs + kEarlyAnswerWaitMs) > 0;
    const bool sumSent = WriteAll(&replyBuffer_[n], 1);
    if (early) return BlockSent::AnsweredEarly;
    return sumSent ? BlockSent::Sent : BlockSent::NotSent;
}

// ---- unsolicited messages ----

std::string RegisterLink::PollUnsolicited() {
    if (BytesWaiting() == 0) return std::string();
    if (ReceiveBlock(static_cast<int>(kUnsolicitedBlockBytes))) {
        // Another device's message, and noise that is not decimal, are taken
        // off the line and nothing else happens.
        if (!AcceptsSender(replyBuffer_.data(), deviceAddress_)) return std::string();
        if (!HasDecimalDigits(replyBuffer_.data())) return std::string();
        std::string barcode = BarcodeFromMessage(replyBuffer_.data());
        PurgePort();
        return barcode;
    }
    if (received_ > 0 && replyBuffer_[0] == 0xFF) return kPrintRequestText;
    return std::string();
}

}  // namespace kassin
