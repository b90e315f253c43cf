// The simulated cash register "ЗЕЛВАР-15" on its serial line.
//
// It answers link headers addressed to its device number (3 packed-BCD
// bytes) with the header's check byte, then does what the command asks:
// reads (0x01/03/05/07: a data block and its inverted-sum check byte) and
// writes (0x02/04 a byte, acknowledged with it; 0x06/08 a block, acknowledged
// with its length) of the four memory spaces, the fiscal-memory version
// (0x09), the clock (0x0B time, 0x0C date), the paper feed (0x0D), the link
// check (0x00) and the speed switch (0x0A, count = NOT index). Command 0xFF
// announces an execute block (code, 6 data bytes, plain sum), acknowledged
// with its sum and followed by the result and status bytes (code 0x02 first
// takes a 16-byte text block and its plain sum). It sends barcode messages
// and the lone 0xFF print request on demand, and shows faults on demand.
//
// Bytes that arrive at another speed than its own are not understood (a
// non-standard speed seen as 38400 on a pty counts as its own when its own
// is non-standard). It records every exchange as a readable line. What its
// documents leave open it does by its readings (Zelvar15Readings.h); with an
// effect delay, the memory a receipt command changes shows the change only
// that long after the answer.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "sim/core/DeviceModel.h"
#include "sim/zelvar15/Zelvar15Clock.h"
#include "sim/zelvar15/Zelvar15Executor.h"
#include "sim/zelvar15/Zelvar15Faults.h"
#include "sim/zelvar15/Zelvar15Memory.h"

namespace sim {

inline constexpr std::uint32_t kZelvar15Speeds[6] = {57600, 28800, 19200, 14400, 11520, 9600};

// One execute block the register carried out (or refused).
struct Zelvar15Execute {
    std::uint8_t code = 0;
    ExecuteBytes data{};
    Bytes text;        // the 16 text bytes of code 0x02
    Bytes reply;       // result and status bytes sent
};

// What crossed the register's line since the log was last cleared.
struct Zelvar15Traffic {
    std::size_t exchanges = 0;       // headers answered
    std::size_t memoryReads = 0;     // of them, reads of a memory space
    std::size_t readDataBytes = 0;   // the data bytes of those reads (without echo and check byte)
    std::size_t bytesIn = 0;         // bytes received (understood or not)
    std::size_t bytesOut = 0;        // bytes sent
};

class Zelvar15Model : public DeviceModel {
public:
    // A partial frame older than this is dropped (the computer starts over).
    static constexpr std::uint64_t kFrameTimeoutMs = 80;

    Zelvar15Model();

    // ---- configuration ----
    void setDeviceNumber(int number);
    int deviceNumber() const { return deviceNumber_; }
    void setSpeedIndex(int index);          // 0 ... 5
    int speedIndex() const { return speedIndex_; }
    void setFmVersion(std::uint8_t version) { fmVersion_ = version; }
    void setReplyDelayMs(std::uint32_t ms) { replyDelayMs_ = ms; }
    Zelvar15Memory& memory() { return memory_; }
    const Zelvar15Memory& memory() const { return memory_; }
    Zelvar15Clock& clock() { return clock_; }
    Zelvar15Faults& faults() { return faults_; }
    Zelvar15Executor& executor() { return executor_; }
    const Zelvar15Readings& readings() const { return executor_.readings(); }
    void setReadings(const Zelvar15Readings& readings) { executor_.setReadings(readings); }
    // Whether an effect is still held back (effect delay).
    bool effectPending() const { return !heldBack_.empty(); }
    // The register's clock now (by the link's time).
    ShortDateTime now() const;
    void setNow(const ShortDateTime& value);

    // ---- unsolicited messages (need the link: after attaching) ----
    // A barcode message with the first 12 digits of `digits` (right-aligned,
    // zero-padded), from this register or from another device number.
    void sendBarcode(const std::string& digits, int fromDevice = -1);
    void sendPrintRequest();
    // Repeats every periodMs (0 stops).
    void sendBarcodeEvery(std::uint32_t periodMs, const std::string& digits);
    // A barcode message spliced into what the register answers from now on:
    // after `afterBytes` bytes of its replies (0: in front of the next one),
    // inside a reply when it is longer than that. Several go one after the
    // other, each counted from where the one before it went.
    void sendBarcodeInReply(const std::string& digits, std::size_t afterBytes, int fromDevice = -1);
    // `count` barcodes whose digits and places the seed picks: each one
    // after 0 ... spread-1 bytes of the replies, counted from the one before.
    void sendRandomBarcodesInReplies(std::uint32_t seed, int count, std::size_t spread = 40);
    // The barcodes spliced in so far (12 digits each), in the order sent.
    const std::vector<std::string>& barcodesInReplies() const { return barcodesInReplies_; }
    std::size_t barcodesAwaitingAReply() const { return inReply_.size() + randomLeft_; }
    void sendPrintRequestEvery(std::uint32_t periodMs);

    // ---- what happened ----
    const std::vector<std::string>& log() const { return log_; }
    const std::vector<Zelvar15Execute>& executes() const { return executes_; }
    std::size_t headersAnswered() const { return traffic_.exchanges; }
    const Zelvar15Traffic& traffic() const { return traffic_; }
    void resetTraffic() { traffic_ = Zelvar15Traffic{}; }
    std::size_t paperFeeds() const { return paperFeeds_; }
    void clearLog();
    // Called with every new log line (the pty program prints them).
    void setLogListener(std::function<void(const std::string&)> listener) { listener_ = std::move(listener); }
    // Leave reads out of the log (they are most of the traffic).
    void setLogReads(bool on) { logReads_ = on; }

    // ---- DeviceModel ----
    void onAttach(DeviceLink& link) override { link_ = &link; }
    void onReceive(const std::uint8_t* data, std::size_t n, DeviceLink& link) override;

    static bool standardTermiosSpeed(std::uint32_t baud);
    // The 3 packed-BCD address bytes of a device number.
    static std::array<std::uint8_t, 3> addressOf(int number);

private:
    enum class Expect { Header, ExecuteBlock, TextBlock, WriteBlock };
    struct Header {
        std::uint8_t command = 0;
        std::uint16_t address = 0;
        std::uint8_t count = 0;
        std::uint8_t check = 0;
    };

    bool understands(const platform::LineSettings& line) const;
    void process(DeviceLink& link);
    bool takeHeader(Header& header);
    void onHeader(const Header& header, DeviceLink& link);
    void onExecuteBlock(DeviceLink& link);
    void onTextBlock(DeviceLink& link);
    void onWriteBlock(DeviceLink& link);
    void sendDataBlock(const Bytes& data, Bytes prefix, DeviceLink& link);
    void reply(DeviceLink& link, const Bytes& bytes);   // after the reply delay, counted
    // The barcode message of 12 digits (right-aligned, zero-padded).
    Bytes barcodeMessage(const std::string& digits, int fromDevice, std::string& twelve) const;
    void spliceBarcodes(Bytes& bytes);
    void armRandomBarcode();
    // ack: the acknowledgement still to send (empty for a price, acknowledged before its text).
    void finishExecute(Zelvar15Executor::Outcome outcome, Bytes ack, DeviceLink& link);
    // Runs the executor; with an effect delay, what it changed in memory is
    // undone and shown again later.
    Zelvar15Executor::Outcome carryOut(std::uint8_t code, const std::function<Zelvar15Executor::Outcome()>& run,
                                       DeviceLink& link);
    void showHeldBackEffect();
    void expect(Expect what, std::size_t bytes, DeviceLink& link);
    Bytes take(std::size_t n);
    void note(const std::string& line);
    void schedulePeriodic(std::uint64_t& generation, std::uint32_t periodMs, std::function<void()> send);
    void periodicTick(std::uint64_t* generation, std::uint64_t mine, std::uint32_t periodMs, std::function<void()> send);

    Zelvar15Memory memory_;
    Zelvar15Clock clock_;
    Zelvar15Executor executor_;
    Zelvar15Faults faults_;
    DeviceLink* link_ = nullptr;

    int deviceNumber_ = 0;
    std::array<std::uint8_t, 3> address_{0, 0, 0};
    int speedIndex_ = 0;
    std::uint8_t fmVersion_ = 0x21;
    std::uint32_t replyDelayMs_ = 0;

    std::deque<std::uint8_t> input_;
    std::uint64_t lastInputMs_ = 0;
    Expect expect_ = Expect::Header;
    std::size_t expectBytes_ = 8;
    std::uint64_t expectSinceMs_ = 0;
    Header pendingHeader_;
    Zelvar15Execute pendingExecute_;

    std::vector<std::string> log_;
    std::vector<Zelvar15Execute> executes_;
    Zelvar15Traffic traffic_;
    std::size_t paperFeeds_ = 0;
    bool logReads_ = true;
    std::function<void(const std::string&)> listener_;
    std::uint64_t barcodeGeneration_ = 0;
    std::uint64_t printGeneration_ = 0;
    struct BarcodeInReply {
        Bytes message;
        std::string twelve;
        int sender = 0;
        std::size_t afterBytes = 0;   // still to pass in the replies
    };
    std::deque<BarcodeInReply> inReply_;
    std::vector<std::string> barcodesInReplies_;
    std::uint64_t randomState_ = 0;
    int randomLeft_ = 0;
    std::size_t randomSpread_ = 40;
    std::vector<Zelvar15Memory::Change> heldBack_;
    std::uint64_t heldBackGeneration_ = 0;
};

}  // namespace sim
