// A display on COM3 of a virtual machine and the display layer pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "dislet/protocol/DisplayProtocol.h"
#include "platform/MessagePump.h"
#include "sim/core/VirtualSystem.h"
#include "sim/display/DisplayModel.h"

namespace dislet::testing {

using sim::Bytes;

inline std::string cp1251(const std::string& utf8) { return text::utf8ToCp1251(utf8); }
inline std::string bytesText(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct DisplayRig {
    static constexpr int kCom = 3;

    sim::DisplayModel display;
    sim::VirtualSystem system;
    sim::SimulatedLine& line;
    DisplayStatus status;
    DisplayProtocol protocol;

    DisplayRig() : line(system.ports().attach(kCom, display)), protocol(system, status) { protocol.pointAt(kCom); }

    // Opens the port and forgets what the line logged so far.
    void openPort() {
        ASSERT_TRUE(protocol.open());
        line.clearLog();
        display.clearRecords();
    }

    std::vector<Bytes> writes() const { return line.framesToDevice(); }
    std::uint64_t nowMs() { return system.clock().now(); }
    // Processes messages (timer ticks) for ms of virtual time.
    void pump(std::uint32_t ms) { platform::pumpFor(system.pump(), system.clock(), ms); }

    template <typename Action>
    std::uint64_t elapsedMs(Action action) {
        const std::uint64_t start = nowMs();
        action();
        return nowMs() - start;
    }
};

}  // namespace dislet::testing
