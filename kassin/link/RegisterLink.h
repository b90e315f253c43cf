// The serial link to cash register "ЗЕЛВАР-15": the port, the device
// address, the reply buffer and the request primitives with their attempts,
// pauses and purges, and the exchange log of what crosses the wire. One
// instance per process (the extension object and its settings page share
// it, and so its log). Every call runs on the host's thread; nothing throws.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <vector>
#include <cstdint>
#include <memory>
#include <string>

#include "common/ExchangeLog.h"
#include "kassin/link/Bcd.h"
#include "kassin/link/LinkAlerts.h"
#include "kassin/link/LinkDescriber.h"
#include "kassin/link/LinkFrames.h"
#include "platform/System.h"

namespace kassin {

class RegisterLink {
public:
    static constexpr std::size_t kReplyBufferBytes = 257;   // 256 data bytes and a check byte
    using ReplyBufferBytes = std::array<std::uint8_t, kReplyBufferBytes>;

    // Attempts and waits of the primitives.
    static constexpr int kHeaderAttempts = 10;
    static constexpr int kHeaderNoWaitAttempts = 3;
    static constexpr int kFirstPumpedAttempt = 8;      // attempts 8, 9, 10 wait i * 50 ms first
    static constexpr int kExecuteCycles = 5;
    static constexpr int kReadCycles = 5;
    static constexpr int kWriteCycles = 10;
    static constexpr std::uint32_t kWaitForBytePauseMs = 10;

    RegisterLink(platform::System& system, LinkAlerts& alerts);
    ~RegisterLink();
    RegisterLink(const RegisterLink&) = delete;
    RegisterLink& operator=(const RegisterLink&) = delete;

    // ---- port and address ----
    // Port 1 ... 99 at the given rate with the link's line; false otherwise.
    bool OpenPort(int portNumber, std::uint32_t baudRate);
    // Port outside 1 ... 9 -> 1, index outside 0 ... 5 -> 0; closes first. 0 or -1.
    int OpenLink(int portNumber, int baudIndex);
    // 0 when an open port was closed, -1 when there was none.
    int CloseLink();
    // A port whose device went away (SerialPort::deviceGone: the adapter was
    // pulled) is lost until a port opens or CloseLink: true then. The first
    // call that sees the loss logs it.
    bool PortLost();
    // OpenLink for a lost port's next attempt (the poll tries every tick): a
    // failure is logged only the first time after the loss, and the log's
    // switch is not read again. 0 or -1.
    int ReopenLink(int portNumber, int baudIndex);
    // DeviceAddress from the decimal digits of the number. Always 0.
    int SetDeviceAddress(int number);
    // The register's program version as read (GetStatus), for the log's header.
    void NoteFirmware(std::string version) { firmware_ = std::move(version); }
    // Tells the register its new speed (count = 0xFF - index in its low byte,
    // for any index, sent as given), then reopens as OpenLink does. 0 or -1.
    int SwitchBaudRate(int portNumber, int baudIndex);
    // A link-check header: 0 when echoed, -1 otherwise.
    int CheckLink();
    int BytesWaiting();
    // After an answer that should have been the last byte: whether anything
    // else came within ms. A whole message the register sends by itself (a
    // barcode, a print request) is no part of the answer: it is kept for
    // PollUnsolicited and does not count.
    bool SomethingTrails(std::uint32_t ms);
    // Empties both driver queues: what waits in the input is read out (the
    // driver's own purge of it only when bytes are still queued after that),
    // a whole barcode message for this link among it kept for
    // PollUnsolicited, the rest dropped; the output queue is purged.
    void PurgePort();

    // ---- primitives ----
    bool SendHeader(std::uint8_t command, std::uint16_t address, std::uint8_t count);
    bool SendHeaderNoWait(std::uint8_t command, std::uint16_t address, std::uint8_t count);
    bool Execute(std::uint8_t code, const ExecuteData& data);
    // The log line of an execute block that no cycle got acknowledged.
    void NoteUnacknowledged(std::uint8_t code, const ExecuteData& data);
    // One execute cycle, for the commands that must not run twice: the
    // prefix header (with its own attempts), then the block once.
    enum class ExecuteSent {
        Acknowledged,     // the register echoed the block's sum
        NotSent,          // the prefix was never echoed: the block did not leave
        Unacknowledged,   // the block left, its echo was missing or wrong: it may have run
    };
    // `cycle`: the caller's cycle number, for the log (0: none).
    ExecuteSent ExecuteOnce(std::uint8_t code, const ExecuteData& data, int cycle = 0);
    // The byte that came back for the last execute block, right or wrong;
    // false when none came. A register that took a block shifted by a stray
    // byte echoes the byte that was sent before the sum.
    bool LastExecuteEcho(std::uint8_t& echo) const;
    std::uint8_t ReadResultByte();                 // 0 when no byte arrives
    bool ReadResult(std::uint8_t& result);         // false when no byte arrives
    // One byte that came after a wrong execute echo (logged as such); false when none.
    bool ReadLateByte(std::uint8_t& byte);
    // count 0 means 256. A block that came with whole barcode messages
    // inside (or between the header's echo and it) reads right: they are
    // taken out and kept for PollUnsolicited.
    bool ReceiveBlock(int count);
    bool WaitForByte(int polls);                   // into ReplyBuffer()[0]
    bool ReadMemory(std::uint8_t space, std::uint16_t address, int count);
    bool ReadByteReply(std::uint8_t command, std::uint16_t address, std::uint8_t countField);
    bool WriteMemoryByte(std::uint8_t space, std::uint16_t address, std::uint8_t value);
    bool WriteMemoryBlock(std::uint8_t space, std::uint16_t address, int count);   // from ReplyBuffer()
    // The first count bytes of ReplyBuffer() and their plain sum, watched:
    // the data bytes go first, and the sum only once the line has stayed
    // silent for their wire time and the register's answer time. The
    // register answers once it has the whole block, so an answer before the
    // sum means a stray byte on the way made the block up early: the register
    // took a block that was not the one sent.
    enum class BlockSent { Sent, AnsweredEarly, NotSent };
    BlockSent SendDataBlock(int count);
    // What the watch waits beyond the data bytes' wire time: the register's
    // answer and a UART's receive latency. Kept short, since it is a pause
    // inside the block; an answer slower than that (a USB adapter's
    // latency) goes unseen as before.
    static constexpr std::uint32_t kEarlyAnswerWaitMs = 10;

    // Processes the host's window messages until ms have passed.
    void PumpWait(std::uint32_t ms);
    // A plain sleep (dispatches nothing).
    void Pause(std::uint32_t ms);
    // The link's clock, in milliseconds.
    std::uint64_t NowMs();

    // "" (nothing / not for us), a barcode text, or "FF" (print request).
    // Messages kept during the requests come first, in the order they came.
    std::string PollUnsolicited();
    // How many messages are kept for it.
    std::size_t KeptMessages() const { return heldUnsolicited_.size(); }

    // ---- state ----
    bool PortOpen() const;
    int PortNumber() const;
    const DeviceAddressBytes& DeviceAddress() const { return deviceAddress_; }
    ReplyBufferBytes& ReplyBuffer() { return replyBuffer_; }
    const ReplyBufferBytes& ReplyBuffer() const { return replyBuffer_; }
    // Bytes the last ReceiveBlock got (data and check byte).
    std::size_t ReceivedCount() const { return received_; }

    // ---- exchange log ----
    // Opened at creation and read again at every port open, so that a log
    // switched on meanwhile starts without restarting the host. The command
    // layer adds its own lines (what a verification found) while it is on.
    common::ExchangeLog& Log() { return log_; }
    // What the log calls the frames; the command layer installs its own.
    void SetDescriber(const LinkDescriber& describer) { describer_ = &describer; }
    const LinkDescriber& Describer() const { return *describer_; }

private:
    class CycleScope;
    struct Request {
        std::uint8_t command = 0;
        std::uint16_t address = 0;
        std::uint8_t count = 0;
    };

    // OpenPort and OpenLink without reading the log's switch again;
    // `logFailure`: whether a port that cannot be opened gets a log line.
    bool OpenPortLogged(int portNumber, std::uint32_t baudRate, bool logFailure);
    int OpenLinkLogged(int portNumber, int baudIndex, bool logFailure);
    // `secretValue`: the count byte is a byte written into secret memory.
    // `dataFollows`: a data block follows the echo (a message before the
    // echo is then found in the block, so a right echo is taken at once).
    bool HeaderAttempts(std::uint8_t command, std::uint16_t address, std::uint8_t count, int attempts, bool pumped,
                        bool secretValue = false, bool dataFollows = false);
    bool ReadOneByte(std::uint8_t& byte);
    bool ReceiveQuietly(int count);

    // ---- barcode messages amid the replies ----
    // The bytes taken off the line ahead of their turn (to look whether a
    // message is among them) come first in every read.
    std::size_t TakeAhead(std::uint8_t* into, std::size_t n);
    void PutBack(const std::vector<std::uint8_t>& bytes, std::size_t from);
    // Appends what comes until the line has been quiet for MessageGapMs
    // (a message's bytes follow each other closely), at most up to `limit`.
    void CollectUntilQuiet(std::vector<std::uint8_t>& bytes, std::size_t limit);
    std::uint32_t MessageGapMs() const;
    // One answer byte (an echo, an acknowledgement, a result or status
    // byte). When it may begin a message, what follows closely is looked at:
    // whole messages in front of the answer are kept and the byte after them
    // is the answer. With an `expected` byte (-1: any) they count only when
    // the byte after them is that one; `lookWhenRight`: also when the first
    // byte is already the one expected (a message's first byte may equal it).
    bool ReadAnswerByte(std::uint8_t& byte, int expected, bool lookWhenRight);
    // A bad block: whether it reads right once whole messages among it and
    // what follows closely are taken out (also one that began with the byte
    // taken for the header's echo).
    bool TakeMessagesOutOfBlock(int count, std::vector<std::vector<std::uint8_t>>& messages);
    // `secret`: found among secret data, so neither bytes nor code are logged.
    void KeepMessages(const std::vector<std::vector<std::uint8_t>>& messages, const char* where,
                      bool secret = false);
    static constexpr std::size_t kLookaheadBytes = 42;      // four messages and two answer bytes
    static constexpr std::size_t kPurgeScanBytes = 512;     // the driver's input queue
    static constexpr int kMostMessageRounds = 4;            // answers awaited after messages
    bool ReadCycles(std::uint8_t command, std::uint16_t address, std::uint8_t countField, int blockCount);
    // After a bad block: drops what still comes until the line has been
    // quiet for kQuietMs.
    void DrainLine();
    static constexpr std::uint32_t kQuietMs = 5;
    static constexpr std::size_t kTrailLimit = 32;   // bytes looked at after an answer
    static constexpr int kDrainRounds = 64;
    static int BlockBytes(int count) { return count == 0 ? 256 : count; }

    // The byte that answers a header or an execute block (its echo) and the
    // one that answers a write (its acknowledgement), logged. ReadEcho:
    // false when none came; `lost`: what a missing or wrong echo means, for
    // the log. ReadAcknowledgement: true when it is the one expected.
    bool ReadEcho(std::uint8_t& echo, std::uint8_t expected, bool secret, const char* lost, bool dataFollows = false);
    bool ReadAcknowledgement(std::uint8_t expected, bool secret);
    // A request whose cycles ran out: logs `why` and the alert, shows the
    // alert. Always false.
    bool GiveUp(LinkAlert alert, const std::string& why);

    // Log lines; their texts are built only while the log is on.
    // Closes the port, with its line in the log, when it is open.
    void ClosePort();
    std::string CycleText() const;
    void LogHeader(const HeaderFrame& header, int attempt, int attempts, std::uint32_t waited, std::size_t written,
                   bool secretValue);
    void LogDataBlock(int count, bool ok, std::uint64_t since);
    void LogUnsolicited(bool complete);

    platform::System& system_;
    LinkAlerts& alerts_;
    std::unique_ptr<platform::SerialPort> port_;   // the COM port to the register (OpenPort opens it)
    DeviceAddressBytes deviceAddress_{0, 0, 0};
    int portNumber_ = 0;           // as last opened, for the log's header
    std::uint32_t baudRate_ = 0;
    std::string firmware_;
    ReplyBufferBytes replyBuffer_{};
    std::size_t received_ = 0;
    int lastExecuteEcho_ = -1;   // -1: none came
    // Messages the register sent by itself after an answer, for the poll.
    std::deque<std::vector<std::uint8_t>> heldUnsolicited_;
    std::deque<std::uint8_t> ahead_;   // taken off the line, not used yet
    int lastEcho_ = -1;                // the last header's right echo (-1: none)
    Request lastHeader_;         // what the next data block answers
    int cycle_ = 0;              // the cycle of the request in progress, for the log
    int openedPort_ = 0;         // the port last opened, for the log's line of its loss
    bool lost_ = false;          // its device went away; no port opened or closed since
    bool reopenFailed_ = false;  // a reopen of the lost port failed and said so
    common::ExchangeLog log_;
    const LinkDescriber* describer_ = &PlainLinkDescriber();
};

}  // namespace kassin
