// A device model's link in real time, whatever the wire is: the model's
// sends queued with their due times (paced at the line's speed), its
// scheduled actions, and an optional line fault (LineFaults.h) between the
// wire and the model. A transport derives from it: it passes what it read to
// received(), keeps the line settings up with setLineSettingsSeen(), writes
// what writeOut() is handed, and calls service() after every wait, whose
// length waitLimitMs() tells. PtyDevice (sim/pty, Linux) and SerialDevice
// (sim/serial, Windows COM ports) are the two transports.
//
// Messages on stderr start with the transport's tag ("pty: ...").
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "sim/core/DeviceModel.h"
#include "sim/core/LineFaults.h"

namespace sim {

class RealTimeLink : public DeviceLink {
public:
    RealTimeLink(DeviceModel& model, std::string tag, bool pace, bool verbose, std::optional<LineFault> lineFault);
    ~RealTimeLink() override;
    RealTimeLink(const RealTimeLink&) = delete;
    RealTimeLink& operator=(const RealTimeLink&) = delete;

    // DeviceLink
    void send(const std::uint8_t* data, std::size_t n, std::uint32_t delayMs = 0) override;
    using DeviceLink::send;
    ActionId schedule(std::uint32_t delayMs, Action action) override;
    bool cancel(ActionId id) override;
    std::uint64_t now() const override;
    platform::LineSettings lineSettings() const override { return settings_; }
    bool hostOpen() const override { return true; }

protected:
    // The bytes the wire delivered, through the fault to the model.
    void received(const std::uint8_t* data, std::size_t n);
    // The line as the transport sees it now; the model hears of a change
    // (notify) or of the first settings.
    void setLineSettingsSeen(const platform::LineSettings& settings, bool notify);
    bool haveLineSettings() const { return haveSettings_; }
    // Releases held bytes, runs due actions, writes due sends.
    void service();
    // How long the transport may wait for input before service() has work.
    int waitLimitMs(int maxWaitMs) const;
    // Whether due bytes wait to be written (a transport that can wait for
    // its wire to take them does).
    bool writePending() const;
    // Writes as much of the bytes as the wire takes now: the count taken,
    // or a negative number when nothing can be written now (tried again on
    // the next service()). An error is the transport's to tell; it then
    // returns n so that the bytes are dropped.
    virtual long writeOut(const std::uint8_t* data, std::size_t n) = 0;

    DeviceModel& model_;
    const std::string tag_;
    bool verbose_;

private:
    struct Outgoing {
        std::uint64_t dueUs;
        Bytes bytes;
    };
    std::uint64_t nowUs() const;
    void runDueActions();
    void flushSends();
    void releaseHeld();
    void writeFiltered();
    void tellFaultEvents();

    bool pace_;
    std::chrono::steady_clock::time_point origin_;
    platform::LineSettings settings_;
    bool haveSettings_ = false;

    ActionId nextAction_ = 1;
    std::map<std::pair<std::uint64_t, ActionId>, Action> actions_;
    std::map<ActionId, std::uint64_t> actionTimes_;
    std::deque<Outgoing> outgoing_;   // in due order (sends queue behind each other)
    std::size_t outgoingSent_ = 0;    // bytes of outgoing_.front() already written
    std::uint64_t linkFreeUs_ = 0;

    std::unique_ptr<LineFaults> faults_;
    Bytes filtered_;                  // the model's bytes past the fault, not yet written
    std::size_t faultEventsTold_ = 0;
};

// "pty: ->dev [3] 01 02 03" on stderr.
void hexdumpToStderr(const std::string& what, const std::uint8_t* data, std::size_t n);

}  // namespace sim
