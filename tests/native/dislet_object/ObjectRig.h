// The display object in a virtual machine: a simulated display on each of
// COM1..COM9 (COM3's is the one most tests use), a host profile holding the
// object's settings, and InitComponent as the frame runs it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ObjectDoubles.h"
#include "common/Cp1251.h"
#include "dislet/DisplayObject.h"
#include "platform/MessagePump.h"
#include "sim/core/VirtualSystem.h"
#include "sim/display/DisplayModel.h"

namespace dislet::testing {

using sim::Bytes;
using frame::Answer;
using frame::Value;
using Obj = DisplayObject;

inline std::string cp1251(const std::string& utf8) { return text::utf8ToCp1251(utf8); }
inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline const std::string& connectionErrorText() {
    static const std::string t = cp1251("Ошибка соединения");
    return t;
}

// Every property value plus the state behind them that a call could touch.
struct Snapshot {
    int32_t numPort, baudRate, codeTable;
    std::string string;
    int32_t posCursor, enabled, lastError;
    std::string errorDescription;
    std::string lastCommandLetter;
    int openPort;   // the COM port held open, 0 when none

    bool operator==(const Snapshot& o) const {
        return numPort == o.numPort && baudRate == o.baudRate && codeTable == o.codeTable && string == o.string &&
               posCursor == o.posCursor && enabled == o.enabled && lastError == o.lastError &&
               errorDescription == o.errorDescription && lastCommandLetter == o.lastCommandLetter &&
               openPort == o.openPort;
    }
};

inline void PrintTo(const Snapshot& s, std::ostream* os) {
    *os << "{NumPort " << s.numPort << ", BaudRate " << s.baudRate << ", CodeTable " << s.codeTable << ", String \""
        << text::cp1251ToUtf8(s.string) << "\", PosCursor " << s.posCursor << ", Enabled " << s.enabled
        << ", CodeError " << s.lastError << ", ErrorDescription \"" << text::cp1251ToUtf8(s.errorDescription)
        << "\", letter \"" << s.lastCommandLetter << "\", open COM" << s.openPort << "}";
}

struct RigSetup {
    int32_t numPort = 3;      // "NumPort:0" in the profile
    int32_t codeTable = 11;   // "CodeTable:0" in the profile
    bool init = true;         // run InitComponent's steps in the constructor
};

struct ObjectRig {
    static constexpr int kCom = 3;

    std::array<sim::DisplayModel, 10> displays;   // by COM number; 0 unused
    sim::DisplayModel& display;
    sim::VirtualSystem system;
    sim::SimulatedLine& line;
    FakeHost host;
    Obj object;
    std::unique_ptr<platform::SerialPort> otherProgram;   // a port held open by someone else

    explicit ObjectRig(RigSetup setup = {})
        : display(displays[kCom]), line(system.ports().attach(kCom, display)), object(system) {
        for (int n = 1; n <= 9; ++n)
            if (n != kCom) system.ports().attach(n, displays[static_cast<size_t>(n)]);
        host.profile.store("NumPort:0", setup.numPort);
        host.profile.store("CodeTable:0", setup.codeTable);
        if (setup.init) {
            const bool ok = initComponent();
            EXPECT_TRUE(ok);
        }
    }

    // The component's share of InitComponent: settings only with a profile,
    // a failed read stops there; then the component steps.
    bool initComponent() {
        const frame::HostServices services = host.services();
        if (services.profile && !object.loadSettings(*services.profile)) return false;
        object.onInit(services);
        return true;
    }

    const DisplayStatus& status() const { return object.status(); }

    Answer call(long method, FakeArgs args = {}) { return object.callProcedure(method, args); }

    // Connect with every reply normal, then forget what the line carried.
    void connect() {
        ASSERT_EQ(call(Obj::kConnect), Answer::Ok);
        ASSERT_EQ(integer(Obj::kCodeError), 0);
        forgetTraffic();
    }

    void forgetTraffic() {
        for (int n = 1; n <= 9; ++n)
            if (sim::SimulatedLine* l = system.ports().find(n)) l->clearLog();
        for (sim::DisplayModel& d : displays) d.clearRecords();
    }

    Value property(long index) {
        Value v;
        EXPECT_EQ(object.getProperty(index, v), Answer::Ok) << "property " << index;
        return v;
    }
    int32_t integer(long index) {
        const Value v = property(index);
        EXPECT_EQ(v.kind, Value::Kind::Integer) << "property " << index;
        return v.integer;
    }
    std::string text(long index) {
        const Value v = property(index);
        EXPECT_EQ(v.kind, Value::Kind::Text) << "property " << index;
        return v.text;
    }
    void setProperty(long index, Param value) {
        FakeArgs args{value};
        ASSERT_EQ(object.setProperty(index, args), Answer::Ok);
    }

    // The COM port that the object holds open, 0 when none.
    int openPort() {
        int open = 0;
        for (int n = 1; n <= 9; ++n)
            if (sim::SimulatedLine* l = system.ports().find(n); l && l->hostOpen()) open = n;
        return open;
    }

    // Where a fresh Connect opens the port (the object is disconnected first).
    int portThatConnectOpens() {
        call(Obj::kDisconnect);
        call(Obj::kConnect);
        return openPort();
    }

    Snapshot snapshot() {
        return {integer(Obj::kNumPort),   integer(Obj::kBaudRate), integer(Obj::kCodeTable),
                text(Obj::kString),       integer(Obj::kPosCursor), integer(Obj::kEnabled),
                integer(Obj::kCodeError), text(Obj::kErrorDescription), object.status().lastCommandLetter,
                openPort()};
    }

    // Each write of the driver to the display on COM3.
    std::vector<Bytes> writes() const { return line.framesToDevice(); }
    // Every write to any port.
    std::vector<Bytes> allWrites() {
        std::vector<Bytes> all;
        for (int n = 1; n <= 9; ++n)
            if (sim::SimulatedLine* l = system.ports().find(n))
                for (const Bytes& b : l->framesToDevice()) all.push_back(b);
        return all;
    }

    std::uint64_t nowMs() { return system.clock().now(); }
    // Processes messages (the poll's ticks) for ms of virtual time.
    void pump(std::uint32_t ms) { platform::pumpFor(system.pump(), system.clock(), ms); }

    template <typename Action>
    std::uint64_t elapsedMs(Action action) {
        const std::uint64_t start = nowMs();
        action();
        return nowMs() - start;
    }
};

}  // namespace dislet::testing
