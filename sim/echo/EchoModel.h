// A trivial device model for tests: echoes every byte back (optionally after
// a delay), or stays silent. Records what it received.
#pragma once

#include <cstdint>

#include "sim/core/DeviceModel.h"

namespace sim {

class EchoModel : public DeviceModel {
public:
    struct Options {
        bool silent = false;        // receive, never answer
        std::uint32_t delayMs = 0;  // answer each chunk this long after it arrived
    };

    EchoModel() = default;
    explicit EchoModel(Options options) : options_(options) {}

    void onReceive(const std::uint8_t* data, std::size_t n, DeviceLink& link) override {
        received_.insert(received_.end(), data, data + n);
        if (!options_.silent) link.send(data, n, options_.delayMs);
    }
    void onLineSettings(const platform::LineSettings& settings, DeviceLink&) override { settings_ = settings; }

    void setSilent(bool silent) { options_.silent = silent; }
    void setDelayMs(std::uint32_t ms) { options_.delayMs = ms; }
    const Bytes& received() const { return received_; }
    const platform::LineSettings& lastSettings() const { return settings_; }

private:
    Options options_;
    Bytes received_;
    platform::LineSettings settings_;
};

}  // namespace sim
