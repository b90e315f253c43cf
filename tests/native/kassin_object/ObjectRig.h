// KassinObject in a virtual machine: the simulated register "ЗЕЛВАР-15" on
// COM2, a host profile, an event sink, the link's alerts recorded, and
// InitComponent's steps as the frame runs them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kassin/KassinObject.h"
#include "platform/MessagePump.h"
#include "sim/core/VirtualSystem.h"
#include "sim/zelvar15/Zelvar15Model.h"
#include "sim/zelvar15/Zelvar15Tape.h"
#include "tests/native/dislet_object/ObjectDoubles.h"
#include "tests/native/kassin/KassinTestSupport.h"

namespace kobj {

using dislet::testing::FakeArgs;
using dislet::testing::FakeProfile;
using dislet::testing::I;
using dislet::testing::Param;
using dislet::testing::R;
using dislet::testing::T;
using dislet::testing::Unconvertible;
using frame::Answer;
using frame::Value;
using ktest::Strings;
using ktest::u8;

// Equality covers all three strings, so a test can compare the whole posted vector with a list of
// expected events.
struct Event {
    std::string source, name, data;
    bool operator==(const Event& o) const { return source == o.source && name == o.name && data == o.data; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Event;
// otherwise a failed comparison prints raw bytes.
inline void PrintTo(const Event& e, std::ostream* os) {
    *os << "(" << e.source << ", " << e.name << ", " << e.data << ")";
}

// The host's event queue; refuses events while `accepts` is false.
class FakeEvents : public frame::EventSink {
public:
    bool post(const std::string& source, const std::string& name, const std::string& data) override {
        // Counted before the refusal check: two posts with accepts false leave attempts at 2 and
        // posted empty.
        ++attempts;
        if (!accepts) return false;
        posted.push_back({source, name, data});
        return true;
    }
    bool accepts = true;
    int attempts = 0;
    std::vector<Event> posted;
};

struct RigSetup {
    bool stored = true;       // the profile holds the settings below
    int enabled = 1;
    // Equals ObjectRig::kCom, where the simulated register is attached; another number points the
    // settings at a port this rig attaches nothing to.
    int port = 2;
    int baudIndex = 0;
    int deviceNumber = 0;
    bool offersProfile = true;
    bool offersEvents = true;
    bool init = true;
};

// Members are built in declaration order and the order matters: line needs sys and model, tape
// needs the model's memory, module needs sys and alerts. The object comes last, so it is destroyed
// first, while the profile, events and module it was given still exist.
struct ObjectRig {
    static constexpr int kCom = 2;

    sim::VirtualSystem sys{1000};
    sim::Zelvar15Model model;
    sim::SimulatedLine& line;
    sim::Zelvar15Tape tape{model.memory()};
    kassin::RecordingLinkAlerts alerts;
    kassin::KassinModule module{sys, alerts};
    FakeProfile profile;
    FakeEvents events;
    RigSetup setup;
    std::unique_ptr<kassin::KassinObject> object;

    explicit ObjectRig(RigSetup s = {}) : line(sys.ports().attach(kCom, model)), setup(s) {
        // Stored before initComponent runs, because loadSettings reads the profile there. With
        // stored false the profile stays empty.
        if (s.stored) {
            profile.store("Enabled:", s.enabled);
            profile.store("Port:", s.port);
            profile.store("BaudRate:", s.baudIndex);
            profile.store("DeviceNumber:", s.deviceNumber);
        }
        object = std::make_unique<kassin::KassinObject>(sys, module);
        // With init false the object exists but has had neither loadSettings nor onInit; a test
        // can call initComponent itself.
        if (s.init) initComponent(*object);
    }

    // The component's share of InitComponent.
    void initComponent(kassin::KassinObject& o) {
        frame::HostServices host;
        host.profile = setup.offersProfile ? &profile : nullptr;
        host.events = setup.offersEvents ? &events : nullptr;
        // Settings are loaded before onInit. Without a profile the load is skipped, and onInit
        // still runs with a null profile pointer.
        if (host.profile) {
            EXPECT_TRUE(o.loadSettings(*host.profile));
        }
        o.onInit(host);
    }

    Answer call(long method) {
        FakeArgs none;
        return object->callProcedure(method, none);
    }
    // Calls and answers LastError.
    int run(long method) {
        // EXPECT does not stop the test, so LastError is read even after an answer other than Ok.
        EXPECT_EQ(call(method), Answer::Ok) << "method " << method;
        return integer(kassin::kLastError);
    }

    Value property(long index) {
        Value v;
        EXPECT_EQ(object->getProperty(index, v), Answer::Ok) << "property " << index;
        return v;
    }
    int integer(long index) {
        // A wrong kind is reported as a failure, yet the integer field is still returned and the
        // test goes on.
        const Value v = property(index);
        EXPECT_EQ(v.kind, Value::Kind::Integer) << "property " << index;
        return v.integer;
    }
    double real(long index) {
        const Value v = property(index);
        EXPECT_EQ(v.kind, Value::Kind::Real) << "property " << index;
        return v.real;
    }
    std::string text(long index) {
        const Value v = property(index);
        EXPECT_EQ(v.kind, Value::Kind::Text) << "property " << index;
        return v.text;
    }
    Answer set(long index, Param value) {
        FakeArgs args{value};
        return object->setProperty(index, args);
    }

    // Clears both logs, the line's and the model's, so that a later wire() or frames() shows just
    // the exchanges made after this call.
    void forget() {
        line.clearLog();
        model.clearLog();
    }
    Strings wire() const { return ktest::requests(line); }
    // Link headers of the last exchanges, as raw bytes (address bytes first).
    std::vector<sim::Bytes> frames() const { return line.framesToDevice(); }
    void pump(std::uint32_t ms) { platform::pumpFor(sys.pump(), sys.clock(), ms); }
    std::uint64_t now() { return sys.clock().now(); }
};

}  // namespace kobj
