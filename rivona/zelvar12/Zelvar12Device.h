// Zelvar12Device: the device object of `rivona`: the link to
// one ЗЕЛВАР-12 register, the register operations and the poll
// timer, and the receipt image it owns (ReceiptImage) with its transfer
// (ReceiptTransfer).
//
// Portable C++: it talks to the port, the clock and the timer through the
// platform seams only. Everything runs on the caller's thread, without locks;
// waits for input sleep in the port until the bytes are queued or the limit
// passes (SerialPort::waitForInput; WaitForBytes, SettleLine), the few plain
// pauses are Clock::sleep, and the 400 ms poll is a
// message-driven platform::PeriodicTimer that ticks while the thread pumps.
//
// Texts (key sequences) are code page 1251 bytes. Each operation returns its
// Outcome; the device keeps none of them, except the outcome of the transfer
// a poll tick ran (TransferOutcome), which no caller is there to take.
//
// The exchange log (Log()) gets one line per frame, acknowledgement, data
// phase, echo and reply, and a note for each attempt that ended without
// bytes; descriptions are built only while it is on, and nothing the device
// does depends on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "common/ExchangeLog.h"
#include "platform/LineSettings.h"
#include "platform/System.h"
#include "rivona/zelvar12/DateTime.h"
#include "rivona/zelvar12/Zelvar12Codec.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Zelvar12Map.h"

namespace rivona {

class ReceiptImage;
class ReceiptTransfer;

// What the link has moved since construction (or ResetStats): for the
// benchmark and for tests that count exchanges.
// How a key run went: the register took the run value (its echo, or RunByte
// or the payment records said so), may have taken it (the witnesses could not
// tell), or never got it (every attempt failed, and where the run value went
// out RunByte still held its value from before and no payment record came).
enum class KeyRun { Ran, MayHaveRun, NotReached };

struct LinkStats {
    std::uint64_t frames = 0;          // request frames written (one exchange each)
    std::uint64_t bytesOut = 0;        // bytes written: frames and data phases
    std::uint64_t bytesIn = 0;         // bytes read: acknowledgements, replies, echoes
    std::uint64_t failedAttempts = 0;  // failed attempts of the memory requests
};

class Zelvar12Device {
public:
    static constexpr int kAttempts = 25;                 // memory requests and services
    static constexpr int kPollAttempts = 3;              // PollStatus steps
    static constexpr std::uint32_t kAckLimitMs = 50;
    static constexpr std::uint32_t kReadLimitMs = 250;
    static constexpr std::uint32_t kWriteBlockLimitMs = 50;
    static constexpr std::uint32_t kWriteInternalLimitMs = 100;
    static constexpr std::uint32_t kInternalByteLimitMs = 50;
    static constexpr std::uint32_t kPaperStatusLimitMs = 50;   // PaperStatus read twice: both bytes queued by then
    static constexpr std::uint32_t kStatusByteLimitMs = 100;   // the status poll's state byte
    static constexpr std::uint32_t kStatusRestLimitMs = 150;   // the 11 bytes after it
    static constexpr std::uint32_t kReturnFlagLimitMs = 70;    // ReturnFlag read twice after the poll
    static constexpr std::uint32_t kPollIntervalMs = 400;
    static constexpr std::uint32_t kKeyWaitLimitMs = 240000;
    static constexpr std::uint32_t kKeyPollSleepMs = 10;
    static constexpr std::uint32_t kPaperSleepMs = 80;
    static constexpr std::uint32_t kClockSetSleepMs = 20;
    static constexpr int kMaxFeedLines = 50;             // FeedPaper takes 1..kMaxFeedLines
    // Before an attempt is retried the line must have been quiet this long:
    // longer than the register takes to answer, so that a late answer to the
    // failed attempt is drained instead of being read as the next one's.
    static constexpr std::uint32_t kQuietMs = 60;
    // A line that never goes quiet (noise) is given up on after this long.
    static constexpr std::uint32_t kSettleLimitMs = 2000;

    // A new device: port 1, version 0, link closed, with its
    // receipt image, its transfer and its (stopped) poll timer.
    explicit Zelvar12Device(platform::System& system);
    ~Zelvar12Device();
    Zelvar12Device(const Zelvar12Device&) = delete;
    Zelvar12Device& operator=(const Zelvar12Device&) = delete;

    // ---- state ----
    int PortNumber() const { return portNumber_; }
    void SetPortNumber(int n) { portNumber_ = n; }
    int Version() const { return version_; }
    bool IntegerMode() const { return integerMode_; }
    bool DiscountMode() const { return discountMode_; }
    ReceiptImage& Receipt() { return *receipt_; }
    const ReceiptImage& Receipt() const { return *receipt_; }
    ReceiptTransfer& Transfer() { return *transfer_; }
    const ReceiptTransfer& Transfer() const { return *transfer_; }
    bool IsOpen() const;
    // The map of the identified firmware (kMapUnidentified before an
    // identification and after an unsupported version byte).
    const FirmwareMap& Map() const { return *map_; }

    // ---- link ----
    // The port settings Open applies: 512/512 queues, 10416 8N1, XON/XOFF
    // limits 1/1, read interval 1 ms, read and write totals 3 ms a byte + 20.
    static platform::LineSettings LinkSettings();
    Outcome Open();
    void Close();
    // A port whose device went away (SerialPort::deviceGone: the adapter was
    // pulled) is lost until Open or Close; the first to see it logs it. A
    // request on a lost port first opens the same port again with the same
    // settings (firmware and modes as identified before), logging a failure
    // only the first time; ReopenIfLost does that at once. Whether the link
    // is open afterwards.
    bool PortLost();
    bool ReopenIfLost();
    bool SendRequest(std::uint8_t command, std::uint8_t addressLow, std::uint8_t addressHigh, std::uint8_t length);
    int WaitForBytes(std::size_t count, std::uint32_t limitMs);
    // The memory requests, each with up to kAttempts attempts: kErrOk, or
    // kErrInterface once every attempt failed.
    Outcome ReadIdentity(std::uint16_t address, std::uint8_t n, std::uint8_t* buffer);
    Outcome ReadBlock(std::uint16_t address, std::uint8_t n, std::uint8_t* buffer);
    Outcome ReadPaymentMemory(std::uint16_t address, std::uint8_t n, std::uint8_t* buffer);
    Outcome WriteBlock(std::uint16_t address, std::uint8_t n, const std::uint8_t* bytes);
    Outcome WriteBlock(std::uint16_t address, const Bytes& bytes);
    Outcome WriteBlock(std::uint16_t address, std::uint8_t byte) { return WriteBlock(address, 1, &byte); }
    Outcome WriteInternal(std::uint8_t address, std::uint8_t n, const std::uint8_t* bytes);
    Outcome WriteInternal(std::uint8_t address, std::uint8_t byte) { return WriteInternal(address, 1, &byte); }
    Outcome ReadInternal(std::uint8_t address, std::uint8_t& value);
    bool RunService(std::uint16_t service);

    // ---- the write journal ----
    // While it is on, WriteBlock records every block it writes, byte by
    // byte, a later write to a byte replacing the earlier: the truth of what
    // a transfer wrote, which its read-back verifies. Off unless switched on.
    using WriteJournal = std::map<std::uint16_t, std::uint8_t>;
    void SetJournalOn(bool on) { journalOn_ = on; }
    bool JournalOn() const { return journalOn_; }
    const WriteJournal& Journal() const { return journal_; }
    void ClearJournal() { journal_.clear(); }

    // ---- register operations ----
    // LoadKeys then RunKeys; kErrInterface when either failed, kErrOk
    // whenever the keys may have run.
    Outcome EmulateKeys(const std::string& cp1251Sequence);
    // Writes a key sequence into KeyBuffer (prefix byte, count, codes)
    // without running it.
    Outcome LoadKeys(const std::string& cp1251Sequence);
    // Writes the run value to RunByte and waits until the register clears it
    // (up to 240 s); a locked keyboard is locked again. The run value is
    // written again only while it provably did not reach the register: its
    // frame was not acknowledged, or its echo was missing or wrong and then
    // RunByte still held its value from before the write and the payment
    // memory had no new record.
    KeyRun RunKeys();
    Outcome LockKeyboard();
    Outcome UnlockKeyboard();
    bool KeyboardLocked() const { return keyboardLocked_; }
    // An unlock the driver owes the cashier: the one after a receipt failed.
    // It is tried again at the next poll tick, FeedPaper or
    // ReadRegisterNumber; LockKeyboard and UnlockKeyboard settle it.
    bool UnlockPending() const { return unlockPending_; }
    Outcome CheckPaper();               // kErrNoPaper, kErrInterface
    Outcome FeedPaper(int lines);       // kErrFeedLines, and CheckPaper's
    Outcome ReadRegisterNumber(int& number);
    Outcome ReadDrawerCash(double& amount);
    Outcome ReadClock(DateTime& registerTime);
    Outcome WriteClock(const DateTime& pcTime);
    Outcome CountPaymentRecords(int& count);
    Outcome CheckIdleState();           // kErrNotIdle, kErrInterface
    // True when the status came through: no code, a failed poll just waits
    // for the next tick.
    bool PollStatus(bool& request, std::string& digits);

    // ---- a keyboard an earlier process left locked ----
    // The lock is RunByte's value: a process that ended between its lock
    // and its unlock (killed mid-receipt) leaves the keyboard locked, and
    // only a later receipt would give it back. RunByte holding the lock
    // value while this process holds no lock is that evidence. Then the
    // cashier's request pending with it is cleared first (that press was
    // for the receipt of the process that is gone: this process's receipt
    // waits for a new one), and the keyboard is unlocked. TakePort calls it
    // once the port is open, the first answered poll of each wait does the
    // same. True once settled (no such lock, or one given back); false when
    // a request failed.
    bool ReleaseStaleLock();

    // ---- the waiting cycle ----
    void StartWaiting();
    void StopWaiting();
    bool IsWaiting() const;
    void OnPollTimer();
    // The outcome of the transfer that a tick of the current (or last) wait
    // ran; empty until one ran.
    const std::optional<Outcome>& TransferOutcome() const { return transferOutcome_; }
    // Polls of the current wait that failed one after another; 0 again once
    // the register answers one (the wait dialog tells the cashier).
    int FailedPolls() const { return failedPolls_; }
    // The payment-record count of the pre-transfer check (also what a run
    // write's payment records are compared with).
    int SavedPaymentCount() const { return savedPaymentCount_; }
    void SetSavedPaymentCount(int count) { savedPaymentCount_ = count; }
    // Asked when a tick has taken the cashier's request, just before the
    // receipt is transferred: false ends the wait with nothing transferred
    // (the wait was cancelled meanwhile). Unset: the transfer goes ahead.
    void SetTransferGate(std::function<bool()> gate) { transferGate_ = std::move(gate); }

    // ---- seams ----
    platform::Clock& Clock() { return system_.clock(); }
    // The PC's local clock used by CheckRegisterReady and WriteClock
    // (LocalPcTime unless a test gives another).
    void SetPcClock(PcClock clock) { pcClock_ = std::move(clock); }
    DateTime PcNow() const { return pcClock_ ? pcClock_() : LocalPcTime(); }
    const LinkStats& Stats() const { return stats_; }
    void ResetStats() { stats_ = LinkStats{}; }
    platform::SerialPort& Port() { return *port_; }
    // The driver's exchange log: its switch is read at construction and
    // again by each Open.
    common::ExchangeLog& Log() { return log_; }
    // Names the next data phase in the log where the address alone would
    // mislead (a static text; the next memory request takes it).
    void NameNextData(const char* what) { nextData_ = what; }
    // Ends an operation with `code`: one log note, `what` then `joint` then
    // "error N" from the same code. `what` is a text or a callable that
    // builds it (called only while the log is on).
    template <typename Text>
    Outcome Fail(ErrorCode code, Text&& what, const char* joint = ", ") {
        log_.note([&] {
            std::string text;
            if constexpr (std::is_invocable_v<Text&>) text = what();
            else text = what;
            return text + joint + "error " + std::to_string(code);
        });
        return code;
    }

private:
    // The one attempt loop: up to `limit` runs of `attempt` (true ends the
    // loop), each numbered in attempt_ for the log's lines, the number 0
    // again once the loop ends, however it ends. Whether an attempt ended it.
    template <typename Attempt>
    bool Repeat(int limit, Attempt attempt) {
        for (int i = 1; i <= limit; ++i) {
            const AttemptNumber numbered(*this, i);
            if (attempt()) return true;
        }
        return false;
    }
    class AttemptNumber {
    public:
        AttemptNumber(Zelvar12Device& device, int n) : device_(device) { device.attempt_ = n; }
        ~AttemptNumber() { device_.attempt_ = 0; }
        AttemptNumber(const AttemptNumber&) = delete;
        AttemptNumber& operator=(const AttemptNumber&) = delete;

    private:
        Zelvar12Device& device_;
    };
    // A memory request's kAttempts attempts: kErrOk, or kErrInterface and its
    // log line once every one failed.
    template <typename Attempt>
    Outcome Attempts(Attempt attempt);
    bool ReadAttempt(std::uint8_t command, std::uint16_t address, std::uint8_t n, std::uint8_t* buffer);
    bool WriteAttempt(std::uint8_t command, std::uint8_t addressLow, std::uint8_t addressHigh, std::uint8_t n,
                      const std::uint8_t* bytes, std::uint32_t limitMs);
    std::size_t ReadBytes(std::uint8_t* buffer, std::size_t n);
    Outcome ServiceAttempts(std::uint16_t service);
    void SettleLine();
    void NoteWritten(std::uint64_t before, std::size_t n);
    void NoteReceived();
    void RetryPendingUnlock();
    // Whether RunByte holds the lock value while this process holds no
    // lock; empty when it cannot be read.
    std::optional<bool> FindStaleLock();
    // The request pending with a stale lock cleared (when there is one),
    // then the unlock.
    bool GiveBackStaleLock(bool requestPending);
    // The first answered poll of a wait: false ends the tick (a stale lock
    // was given back with its request, or the check failed and stays due).
    bool CheckStaleLockAtFirstPoll(bool requestPending);
    // What the witnesses say after a run write whose echo did not confirm it.
    enum class RunSeen { Taken, MaybeTaken, NotTaken, Unreadable };
    RunSeen WatchRunWrite(std::optional<std::uint8_t> before);
    // Reads RunByte until the register clears it or 240 s pass, then locks a
    // locked keyboard again.
    void WaitUntilKeysDone();
    void RelockIfLocked();
    bool ReadByteTwice(std::uint16_t address, std::uint32_t limitMs, bool requireQueued, std::uint8_t& value);

    // Log lines of the link (their texts built only while the log is on).
    void LogRequest(const Frame& frame, std::size_t written);
    void LogCheckByte(const char* what, const std::uint8_t* byte, std::size_t got, std::uint8_t expected,
                      std::uint32_t limitMs);
    void LogAcknowledgement(const std::uint8_t* ack, std::size_t got, std::uint8_t expected);
    void LogReply(const std::uint8_t* data, std::size_t got, std::size_t n, const std::uint8_t* check,
                  std::uint8_t expected, std::uint32_t limitMs);
    void LogEcho(const std::uint8_t* echo, std::size_t got, std::uint8_t expected, std::uint32_t limitMs);
    void LogStatus(std::uint8_t state, const std::uint8_t* d, std::size_t n, std::uint8_t expected);
    std::string ReplyMeaning(const std::uint8_t* data, std::size_t n) const;
    std::string DataMeaning(const std::uint8_t* bytes, std::size_t n) const;

    platform::System& system_;
    common::ExchangeLog log_;
    std::unique_ptr<platform::SerialPort> port_;
    std::unique_ptr<platform::PeriodicTimer> pollTimer_;
    std::unique_ptr<ReceiptImage> receipt_;
    std::unique_ptr<ReceiptTransfer> transfer_;
    const FirmwareMap* map_ = &kMapUnidentified;
    PcClock pcClock_;
    LinkStats stats_;

    int portNumber_ = 1;
    int version_ = 0;
    bool integerMode_ = false;
    bool discountMode_ = false;
    std::optional<Outcome> transferOutcome_;
    bool keyboardLocked_ = false;
    bool unlockPending_ = false;
    // This wait saw the cashier's request, but telling the register so failed.
    bool requestTaken_ = false;
    // This wait has not yet looked for a lock an earlier process left.
    bool staleLockCheckDue_ = false;
    // Set when an exchange did not end cleanly: the next request first waits
    // for a quiet line.
    bool settleFirst_ = false;
    std::uint64_t lastActivityMs_ = 0;  // the last byte sent or seen arriving
    int savedPaymentCount_ = 0;
    int failedPolls_ = 0;
    // What RunByte holds as far as the driver's own confirmed writes and
    // reads tell (unset: not known).
    std::optional<std::uint8_t> runByte_;
    // Whether the last write attempt sent its data bytes.
    bool dataSent_ = false;
    bool lost_ = false;          // the port's device went away; no Open or Close since
    bool reopenFailed_ = false;  // an attempt to open the lost port failed and said so
    std::function<bool()> transferGate_;
    // For the log: the attempt number of the request being made (0: not
    // counted), the request last framed, and a caller's name for the next
    // data phase.
    int attempt_ = 0;
    std::uint8_t command_ = 0, addressLow_ = 0, addressHigh_ = 0, length_ = 0;
    const char* nextData_ = nullptr;
    std::string keysLoaded_;  // the last key sequence loaded
    bool journalOn_ = false;
    WriteJournal journal_;
};

}  // namespace rivona
