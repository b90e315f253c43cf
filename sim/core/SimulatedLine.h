// One simulated COM port with its cable and the device at the far end, in
// virtual time. It is the device's DeviceLink and keeps the wire log.
//
// Wire timing: every character takes LineSettings::byteTimeUs() at the speed
// the computer set (8N1: 10 bits, 10000/baud ms: 1.0417 ms at 9600, 0.9601 ms
// at 10416). The computer's writes queue on its transmitter; the device gets
// each write (one onReceive call) when its last byte has crossed. The
// device's sends queue on its own transmitter; each byte enters the
// computer's input queue at its own arrival time.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/LineSettings.h"
#include "platform/virtual/VirtualClock.h"
#include "sim/core/DeviceModel.h"
#include "sim/core/LineFaults.h"

namespace sim {

class SimulatedSerialPort;

struct WireRecord {
    enum class Kind {
        ToDevice,    // one driver write: bytes, [startUs, endUs] = on the wire
        FromDevice,  // one device send
        Lost,        // bytes lost: port closed, input queue full or cable unplugged (note says which)
        Open,        // note: the settings
        Close,
        Settings,    // setLineSettings; note: the settings
        Purge,       // note: what was dropped
        Modem,       // DTR/RTS change; note
    };
    Kind kind;
    std::uint64_t startUs;
    std::uint64_t endUs;
    Bytes bytes;
    std::string note;
};

// Where two recorded line logs part (a record's kind, bytes or start time,
// or their lengths); empty when they are the same.
std::string firstDifference(const std::vector<WireRecord>& a, const std::vector<WireRecord>& b);

class SimulatedLine : public DeviceLink {
public:
    SimulatedLine(platform::VirtualClock& clock, int number);
    ~SimulatedLine() override;
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    int number() const { return number_; }
    void attach(DeviceModel& model);   // calls model.onAttach
    void detach();                     // the cable goes nowhere: silence
    DeviceModel* model() const { return model_; }

    // ---- faults and knobs (tests) ----
    // An unavailable port fails to open (absent, in use by another program).
    void setAvailable(bool available) { available_ = available; }
    bool available() const { return available_; }
    // Pulls the cable (a USB-serial adapter unplugged): the computer's next
    // call on its open port finds the device gone and the port closes
    // (SerialPort::deviceGone), and a call blocked in a wait ends then;
    // opens fail until plugIn(). What either end sends meanwhile is lost.
    // The device model stays attached and keeps its state. Which calls
    // notice is the port's reading of the loss:
    enum class GoneSeenBy {
        EveryCall,          // a USB-serial driver on Windows: every call fails
        WritesAndQueries,   // Wine on a pty that lost its other end: a purge
                            // succeeds and a read returns at once with nothing
                            // (end-of-file), a write or a queue count fails
    };
    void unplug(GoneSeenBy seenBy = GoneSeenBy::EveryCall) {
        unplugged_ = true;
        goneSeenBy_ = seenBy;
    }
    void plugIn() { unplugged_ = false; }
    bool unplugged() const { return unplugged_; }
    GoneSeenBy goneSeenBy() const { return goneSeenBy_; }
    // While stalled, writes hand over nothing: they take the write time-out and return 0.
    void setTxStalled(bool stalled) { txStalled_ = stalled; }
    // false (default): write() returns at once, the bytes leave in the
    // background (as with Wine on a pty). true: write() returns when its last
    // byte is on the wire (like serial.sys).
    void setWriteWaitsForWire(bool wait) { writeWaitsForWire_ = wait; }
    // Virtual time that one poll of inputQueued()/outputQueued() costs when it
    // finds nothing new (default 100 us), so busy waits terminate.
    void setPollQuantumUs(std::uint64_t us) { pollQuantumUs_ = us ? us : 1; }
    std::uint64_t pollQuantumUs() const { return pollQuantumUs_; }
    // What GetCommState reports before the driver changes anything (fills the
    // empty optionals of the driver's settings). Default: 9600 8N1, DTR and
    // RTS on, no flow control, XonLim/XoffLim 2048, XON 0x11, XOFF 0x13,
    // queues 4096/4096.
    void setPortDefaults(const platform::LineSettings& defaults) { effective_ = defaults; }
    // A faulty cable (LineFaults.h): from now on the bytes of both directions
    // pass through it; its byte counts start at 0. Bytes it loses appear in
    // the log as Lost ("line fault ..."). clearFault() mends the cable.
    void setFault(const LineFault& fault);
    void clearFault();
    const LineFaults* faults() const { return faults_.get(); }

    // ---- state seen from outside ----
    bool hostOpen() const override { return hostOpen_; }
    platform::LineSettings lineSettings() const override { return effective_; }
    bool dtr() const { return effective_.dtr.value_or(false); }
    bool rts() const { return effective_.rts.value_or(false); }
    std::uint64_t opens() const { return opens_; }
    std::uint64_t lostBytes() const { return lostBytes_; }
    std::size_t rxQueued() const { return rxQueue_.size(); }

    // ---- wire log ----
    const std::vector<WireRecord>& log() const { return log_; }
    void clearLog() { log_.clear(); }
    std::vector<Bytes> framesToDevice() const;     // each driver write, in order
    Bytes bytesToDevice() const;                   // all driver writes, concatenated
    Bytes bytesFromDevice() const;                 // all device sends, concatenated
    std::string dump() const;                      // readable log, times in ms

    // ---- DeviceLink ----
    void send(const std::uint8_t* data, std::size_t n, std::uint32_t delayMs = 0) override;
    using DeviceLink::send;
    ActionId schedule(std::uint32_t delayMs, Action action) override;
    bool cancel(ActionId id) override;
    std::uint64_t now() const override { return clock_.nowUs() / 1000; }
    platform::VirtualClock& clock() { return clock_; }

private:
    friend class SimulatedSerialPort;
    struct TxByte {
        std::uint8_t byte;
        std::uint64_t startUs;
        std::uint64_t arriveUs;
    };

    // Host side (SimulatedSerialPort).
    void hostOpen(SimulatedSerialPort* port, const platform::LineSettings& settings);
    void hostClose(const char* note = nullptr);
    void hostApply(const platform::LineSettings& settings, WireRecord::Kind kind);
    void hostWrite(const std::uint8_t* data, std::size_t n);
    void hostPurge(bool rx, bool tx);
    void hostModem(bool dtr, bool on);
    std::size_t hostOutputQueued() const;

    void rxArrive(std::uint8_t byte);
    void rxEnqueue(std::uint8_t byte);
    void faultLost(FaultDirection dir, std::uint8_t byte);
    void scheduleRelease(FaultDirection dir);
    void deliverToDevice();
    void lose(std::uint8_t byte, const char* why);
    void notifySettings();

    platform::VirtualClock& clock_;
    int number_;
    DeviceModel* model_ = nullptr;
    SimulatedSerialPort* owner_ = nullptr;
    bool available_ = true;
    bool unplugged_ = false;
    GoneSeenBy goneSeenBy_ = GoneSeenBy::EveryCall;
    bool hostOpen_ = false;
    bool txStalled_ = false;
    bool writeWaitsForWire_ = false;
    std::uint64_t pollQuantumUs_ = 100;
    platform::LineSettings effective_;

    std::deque<std::uint8_t> rxQueue_;         // arrived, in the computer's input queue
    std::uint64_t lastRxArrivalUs_ = 0;
    std::deque<TxByte> txWire_;                // written by the computer, not yet at the device
    std::uint64_t hostTxFreeUs_ = 0;
    std::uint64_t devTxFreeUs_ = 0;
    std::unique_ptr<LineFaults> faults_;
    bool releaseScheduled_[2] = {false, false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // guards events against a destroyed line

    std::uint64_t opens_ = 0;
    std::uint64_t lostBytes_ = 0;
    std::vector<WireRecord> log_;
};

}  // namespace sim
