// The simulated cash register ЗЕЛВАР-12 (firmware 2.2 or 2.3, mode
// "Чековый On-Line"): a sim::DeviceModel that serves the driver in-process
// (virtual time, through sim::SimulatedLine) and on a pty (zv-zelvar12-sim).
//
// What it holds: the working memory (64 KiB), the
// internal memory (256 bytes), the payment memory (records of 5 bytes from
// address 0, or from 2048 when byte 0 is 0xF7), the identity area (version
// byte at 0xFFFD). What it does:
//  - request frames (6 x F0, command, address, length, 0F 0F, check byte):
//    acknowledges a valid frame with its check byte, answers reads with the
//    data and their low-byte sum, takes the data phase of writes and echoes
//    its sum; ignores anything else (the driver then retries);
//  - services: 0x0105 status poll (state byte 1, or 2 while the cashier's
//    request "ФЦ" "ВВ" is pending, with twelve zero digits), 0x0401 status
//    refresh (paper status byte), 0x0301 feed one line;
//  - key execution: writing the run value to RunByte (0x02 on 2.2, 0x16 on
//    2.3) takes the KeyCount codes of KeyBuffer, executes them after keyMs
//    per key and then clears RunByte; the lock value (0x01 / 0x0B) locks the
//    keyboard, 0 frees it;
//  - what its documents leave open, as switches with every plausible
//    reading (Zelvar12Readings: a repeated run write, when RunByte reads 0,
//    a write whose data does not come, answers while the keys run);
//  - printing on "ВВ" with CommandByte 0x13: renders the receipt from the
//    image in its memory (header, purchases, footer, total, cash) and adds
//    one payment record per purchase; the cashier's request is cleared when
//    the driver writes 2 to RequestByte;
//  - the register clock (ClockArea) follows a wall clock when one is given
//    (local time on a pty, virtual time in tests), plus a skew;
//  - faults on demand: silence, wrong acknowledgement, wrong check byte,
//    wrong echo, a missing second byte, a late acknowledgement or echo that
//    holds back what follows, a write echoed but not stored, no paper,
//    non-idle state, clock
//    skew, full control tape, keys that never finish, lost payment records.
// The model records every valid frame and every write, so tests assert exact
// bytes and order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/DeviceModel.h"
#include "sim/zelvar12/CivilTime.h"
#include "sim/zelvar12/Zelvar12Readings.h"
#include "sim/zelvar12/Zelvar12SimMap.h"

namespace sim {

struct Zelvar12Options {
    std::uint8_t versionByte = 0x23;         // 0x22: firmware 2.2, 0x23: 2.3, others unsupported
    std::uint32_t registerNumber = 12345678;  // 8 digits
    std::uint64_t drawerCashHundredths = 1000000;  // 10000.00
    bool integerMode = false;                 // mode "С запятой" off (CommaModeByte 0)
    bool discountMode = false;                // parameter "Разрешение скидки" on (0x11 at 0xF012)
    int paymentBase = 0;                      // 0 or 2048 (byte 0 = 0xF7)
    int paymentRecords = 0;                   // records already in the payment memory
    std::uint32_t ackDelayMs = 1;             // turnaround before an acknowledgement
    std::uint32_t keyMs = 10;                 // execution time per key
    std::uint32_t printLineMs = 0;            // extra time per printed line
    std::uint32_t replyBaud = 0;              // 0: the line paces replies; N: the model paces them at N baud
    bool paceInput = false;                   // with replyBaud: received bytes count only once they
                                              // would have crossed the wire (for ports whose write
                                              // blocks for the wire time, as serial.sys does)
    Zelvar12Readings readings;                // what the documents leave open (the reference readings)
};

struct PrintedLine {
    std::string text;  // UTF-8
    bool wide = false;
};

struct PrintedPurchase {
    std::string name;                    // UTF-8, name pieces joined, trailing blanks cut
    std::uint64_t price = 0;             // hundredths (whole units in integer mode)
    std::uint64_t quantityThousandths = 0;
    int department = 1;
    bool quantityOne = false;            // kind 0x80.. (quantity exactly 1)
    std::int64_t sumHundredths = 0;
};

struct PrintedReceipt {
    int number = 0;                      // 1, 2, ... since the model started
    std::vector<PrintedLine> header;
    std::vector<PrintedLine> footer;
    std::vector<PrintedPurchase> purchases;
    bool integerMode = false;
    bool returnReceipt = false;
    bool nonCash = false;
    bool cashGiven = false;
    std::uint64_t cash = 0;              // hundredths (whole units in integer mode)
    int discountKind = 0;                // 0 none, 1 surcharge, 2 discount
    int discountPercent = 0;
    std::int64_t discountHundredths = 0;
    std::int64_t totalHundredths = 0;
    std::vector<std::string> lines;      // the rendered receipt, UTF-8
    std::vector<std::uint8_t> image;     // working memory 0xF000..0xF7FF when it printed
};

class Zelvar12Model : public DeviceModel {
public:
    enum class Fault {
        None,
        Silent,        // no acknowledgement at all
        BadAck,        // a wrong acknowledgement byte (no data phase follows)
        BadCheck,      // reads: data with a wrong check byte
        BadEcho,       // writes: data taken, a wrong sum echoed (nothing stored)
        DropSecond,    // internal reads and the status poll: the reply stops short
        LateAck,       // the acknowledgement comes lateReplyMs late; the frame is taken at once
        LateEcho,      // writes: data taken and stored, the echo comes lateReplyMs late
    };
    enum : int { kAnyCommand = -1 };
    enum class Space { Working, Internal };
    struct WriteRecord {
        Space space;
        std::uint16_t address;
        Bytes bytes;
    };
    struct FrameRecord {
        std::uint8_t command, addressLow, addressHigh, length;
        std::uint16_t address() const { return static_cast<std::uint16_t>(addressLow | (addressHigh << 8)); }
    };

    static constexpr std::size_t kPaymentSize = 2048 + 8192;
    static constexpr std::uint16_t kImageStart = 0xF000;
    static constexpr std::size_t kImageSize = 0x800;

    explicit Zelvar12Model(Zelvar12Options options = {});

    // ---- DeviceModel ----
    void onAttach(DeviceLink& link) override;
    void onReceive(const std::uint8_t* data, std::size_t n, DeviceLink& link) override;
    void onLineSettings(const platform::LineSettings& settings, DeviceLink& link) override;
    const platform::LineSettings& lineSettings() const { return line_; }

    // ---- configuration ----
    const Zelvar12Options& options() const { return options_; }
    const Zelvar12SimMap& map() const { return *map_; }
    int firmware() const { return map_->firmware; }
    void setVersionByte(std::uint8_t v);
    void setIntegerMode(bool on);
    void setDiscountMode(bool on);
    void setKeyMs(std::uint32_t ms) { options_.keyMs = ms; }
    void setPrintLineMs(std::uint32_t ms) { options_.printLineMs = ms; }
    void setReadings(const Zelvar12Readings& readings) { options_.readings = readings; }
    const Zelvar12Readings& readings() const { return options_.readings; }
    // The variant's readings with its key and print times.
    void useVariant(const Zelvar12Variant& variant);
    void setReplyBaud(std::uint32_t baud) { options_.replyBaud = baud; }
    void setPaceInput(bool on) { options_.paceInput = on; }
    // Microsecond clock used for the model's own reply pacing (default: the link's ms).
    void setTimeSourceUs(std::function<std::uint64_t()> nowUs) { nowUs_ = std::move(nowUs); }

    // ---- faults and states ----
    // The next `count` frames of `command` (any: kAnyCommand; count -1: all)
    // get the fault, after `skip` such frames were served normally; with an
    // address, only frames for that address count.
    void setFault(Fault fault, int count = -1, int command = kAnyCommand, int skip = 0,
                  std::optional<std::uint16_t> address = std::nullopt);
    void clearFault() { setFault(Fault::None, 0); }
    // How late LateAck and LateEcho answer. With holdsLine the register
    // itself is late: whatever it sends after the late answer queues behind
    // it. Without, the answer is held back on the way and the register goes
    // on answering in time, so the late byte turns up among later answers.
    void setLateReply(std::uint32_t ms, bool holdsLine = false) {
        lateReplyMs_ = ms;
        lateHoldsLine_ = holdsLine;
    }
    Fault fault() const { return fault_; }
    void setPaper(bool present);              // seen after the next status refresh
    bool paper() const { return paper_; }
    void setIdle(bool idle);                  // internal 0x50/0x47: 5/1, or 7 ("not in Касса")
    void setTapeFull(bool full);              // TapeState 3
    void setKeysStuck(bool stuck) { keysStuck_ = stuck; }     // RunByte never cleared
    void setPaperOutAtPrint(bool on) { paperOutAtPrint_ = on; }  // PrintStatus 2 at the next print
    // The next working-memory write that covers `address` is echoed as usual
    // but not stored: only reading it back shows the loss.
    void loseNextWriteAt(std::uint16_t address) { lostWriteAt_ = address; }
    void setLostRecords(int n) { lostRecords_ = n; }          // the next print records n purchases fewer
    // The clock: follows wall() plus the skew; without a wall clock ClockArea is plain memory.
    void setWallClock(std::function<CivilTime()> wall);
    void setClockSkewMinutes(int minutes);
    CivilTime registerTime();
    // The status poll answers this state byte and these 12 digits instead.
    void setStatusOverride(std::optional<std::uint8_t> state, const std::string& digits = "000000000000");
    // The number the register shows while idle (12 digits; state 1).
    void setDisplayDigits(const std::string& digits) { displayDigits_ = digits; }

    // ---- the cashier ----
    // Presses "ФЦ" and "ВВ": the status poll reports the request (state 2,
    // twelve zero digits) until the driver writes 2 to RequestByte.
    void pressCashierRequest();
    // The same, delayMs from now (needs the link: after onAttach).
    void scheduleCashierRequest(std::uint32_t delayMs);
    bool requestPending() const { return requestPending_; }
    bool keysRunning() const { return running_; }
    std::uint64_t requestsTaken() const { return requestsTaken_; }   // requests the driver acknowledged
    bool keyboardLocked() const { return keyboardLocked_; }
    // RunByte holds the lock value (or 0) as a computer left it, with no
    // exchange: a keyboard locked by a process that ended without unlocking.
    void setKeyboardLocked(bool locked);

    // ---- memories ----
    std::uint8_t memory(std::uint16_t address) const { return working_[address]; }
    Bytes memory(std::uint16_t address, std::size_t n) const;
    void setMemory(std::uint16_t address, const Bytes& bytes);
    std::uint8_t internal(std::uint8_t address) const { return internal_[address]; }
    void setInternal(std::uint8_t address, std::uint8_t value) { internal_[address] = value; }
    Bytes payment(std::size_t address, std::size_t n) const;
    void setPayment(std::size_t address, const Bytes& bytes);
    int paymentBase() const;
    int paymentRecordCount() const;           // used records from the base up to the first free one
    void fillPaymentRecords(int count);       // makes exactly `count` records used
    Bytes identity(std::uint16_t address, std::size_t n) const;

    // ---- what happened ----
    const std::vector<FrameRecord>& frames() const { return frames_; }
    const std::vector<WriteRecord>& writes() const { return writes_; }
    void clearLogs();
    const std::vector<Bytes>& keySequences() const { return keySequences_; }   // executed key codes
    const std::vector<PrintedReceipt>& receipts() const { return receipts_; }
    int feeds() const { return feeds_; }
    std::uint64_t bytesReceived() const { return bytesReceived_; }
    std::uint64_t bytesSent() const { return bytesSent_; }
    // Called with each event (UTF-8 text: "REQUEST ФЦ ВВ", "KEYS СБ", "FEED",
    // "LOCK", "UNLOCK", ...) and with each printed receipt.
    std::function<void(const std::string&)> onEvent;
    std::function<void(const PrintedReceipt&)> onReceipt;

private:
    enum class State { Hunt, Body, Data };

    void process(const std::uint8_t* data, std::size_t n);
    void byteIn(std::uint8_t b);
    void handleFrame(const FrameRecord& f);
    Fault takeFault(const FrameRecord& frame);
    void reply(const Bytes& bytes, std::uint32_t delayMs = 0);
    void lateReply(const Bytes& bytes);
    void sendRead(const Bytes& data, Fault fault);
    void beginData(Space space, std::uint16_t address, std::size_t length, Fault fault);
    void finishData();
    void applyWorking(std::uint16_t address, const Bytes& bytes);
    void runService(std::uint16_t service, Fault fault);
    void runWrite();
    void startNextRun();
    void executeKeys();
    void finishRun();
    void print();
    void refreshClock();
    void setRegisterClock(std::optional<int> hour, int minute);
    void refreshPaperStatus();
    void event(const std::string& text);
    std::uint64_t nowUs() const;

    Zelvar12Options options_;
    const Zelvar12SimMap* map_;
    DeviceLink* link_ = nullptr;
    platform::LineSettings line_;
    std::function<std::uint64_t()> nowUs_;
    std::uint64_t replyFreeUs_ = 0;
    std::uint64_t inputFreeUs_ = 0;

    std::vector<std::uint8_t> working_;
    std::vector<std::uint8_t> internal_;
    std::vector<std::uint8_t> payment_;
    std::vector<std::uint8_t> identity_;

    State state_ = State::Hunt;
    int headerCount_ = 0;
    Bytes body_;
    Space dataSpace_ = Space::Working;
    std::uint16_t dataAddress_ = 0;
    std::size_t dataLength_ = 0;
    Fault dataFault_ = Fault::None;
    Bytes data_;
    std::uint64_t dataGeneration_ = 0;

    Fault fault_ = Fault::None;
    int faultCount_ = 0;
    int faultCommand_ = kAnyCommand;
    int faultSkip_ = 0;
    std::optional<std::uint16_t> faultAddress_;
    std::uint32_t lateReplyMs_ = 500;
    bool lateHoldsLine_ = false;

    bool paper_ = true;
    bool keysStuck_ = false;
    bool paperOutAtPrint_ = false;
    int lostRecords_ = 0;
    std::optional<std::uint16_t> lostWriteAt_;
    std::function<CivilTime()> wall_;
    std::int64_t clockOffsetSeconds_ = 0;
    std::optional<std::uint8_t> statusState_;
    std::string statusDigits_ = "000000000000";
    std::string displayDigits_ = "000000000000";
    bool requestPending_ = false;
    std::uint64_t requestsTaken_ = 0;
    bool keyboardLocked_ = false;
    bool receiptArmed_ = false;
    bool keysLoaded_ = false;          // KeyCount written since the last run took the buffer
    bool running_ = false;             // keys taken and not yet done
    std::deque<Bytes> runs_;           // key codes taken by run writes, the running one first

    std::vector<FrameRecord> frames_;
    std::vector<WriteRecord> writes_;
    std::vector<Bytes> keySequences_;
    std::vector<PrintedReceipt> receipts_;
    int feeds_ = 0;
    std::uint64_t bytesReceived_ = 0;
    std::uint64_t bytesSent_ = 0;
};

// Sum of the bytes, low byte.
std::uint8_t zelvar12Sum(const Bytes& bytes);

}  // namespace sim
