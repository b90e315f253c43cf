// The dispatcher: the switched-off and port gates, the device address set
// before every call, the poll stopped for the whole call and restarted
// after it, and the indexes outside the method table.
#include "ObjectRig.h"

namespace kobj {
namespace {

using namespace kassin;

TEST(ObjectGate, AMissingPortGives41AndEveryCallTriesAgainUntilThePortIsThere) {
    ObjectRig rig(RigSetup{.enabled = 0});
    rig.line.setAvailable(false);
    EXPECT_EQ(rig.set(kEnabled, I(1)), Answer::Ok);
    EXPECT_EQ(rig.integer(kPortAccess), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(rig.run(kCheckLink), kPortUnavailable);
        EXPECT_EQ(rig.integer(kPortAccess), 0);
        EXPECT_FALSE(rig.object->pollRunning()) << "the timer stays stopped after 41";
    }
    rig.line.setAvailable(true);
    EXPECT_EQ(rig.run(kCheckLink), 0);
    EXPECT_EQ(rig.integer(kPortAccess), 1);
    EXPECT_TRUE(rig.object->pollRunning());
    EXPECT_EQ(rig.wire(), (Strings{"CHECK"}));
}

TEST(ObjectGate, SwitchedOffGives38AndTheTimerStaysStopped) {
    ObjectRig rig;
    ASSERT_TRUE(rig.object->pollRunning());
    rig.module.settings.Enabled = 0;   // as another object of the process would leave it
    rig.forget();
    EXPECT_EQ(rig.run(kGetStatus), kDeviceNotEnabled);
    EXPECT_FALSE(rig.object->pollRunning());
    EXPECT_TRUE(rig.frames().empty());
}

TEST(ObjectGate, IndexesAboveTheTableAnswerSFalseOnlyPastTheGate) {
    struct Case {
        int enabled;
        long method;
        Answer answer;
        int lastError;   // LastError after the call; it was 77 before
        bool pollAfter;
    } cases[] = {
        {1, kMethodCount, Answer::False, 77, true},
        {1, 1000, Answer::False, 77, true},
        {0, kMethodCount, Answer::Ok, kDeviceNotEnabled, false},
    };
    for (const Case& c : cases) {
        ObjectRig rig(RigSetup{.enabled = c.enabled});
        rig.object->setProperty(kLastError, FakeArgs{I(77)});
        EXPECT_EQ(rig.call(c.method), c.answer) << c.method;
        EXPECT_EQ(rig.integer(kLastError), c.lastError) << c.method;
        EXPECT_EQ(rig.object->pollRunning(), c.pollAfter) << c.method;
    }
}

TEST(ObjectGate, EveryCallCarriesTheCurrentDeviceNumber) {
    ObjectRig rig;
    rig.model.setDeviceNumber(7);
    rig.set(kDeviceNumber, I(7));
    rig.forget();
    EXPECT_EQ(rig.run(kCheckLink), 0);
    ASSERT_FALSE(rig.frames().empty());
    const sim::Bytes header = rig.frames().front();
    EXPECT_EQ(ktest::hexText(sim::Bytes(header.begin(), header.begin() + 3)), "00 00 07");

    // The settings page's accessor changes the number without sending; the next call uses it.
    rig.model.setDeviceNumber(123456);
    rig.object->setSetting(3, 123456);
    EXPECT_EQ(rig.module.reg.link.DeviceAddress(), (kassin::DeviceAddressBytes{0x00, 0x00, 0x07}));
    rig.forget();
    EXPECT_EQ(rig.run(kCheckLink), 0);
    const sim::Bytes next = rig.frames().front();
    EXPECT_EQ(ktest::hexText(sim::Bytes(next.begin(), next.begin() + 3)), "12 34 56");
}

// A tick of the poll inside a call would interleave with the command: the
// link's retries pump messages, and the timer must be stopped meanwhile.
TEST(ObjectGate, ThePollIsStoppedForTheWholeCallAndRestartedAfterIt) {
    ObjectRig rig;
    ASSERT_TRUE(rig.object->pollRunning());
    rig.model.faults().inject(sim::Zelvar15Fault::Silent, 8);   // attempts 8 ... 10 pump messages
    std::vector<bool> seenInside;
    for (std::uint32_t at : {450u, 900u, 1400u})
        rig.sys.pump().post([&] { seenInside.push_back(rig.object->pollRunning()); }, at);
    const std::uint64_t start = rig.now();
    EXPECT_EQ(rig.run(kGetTime), 0);
    EXPECT_GE(rig.now() - start, 1350u) << "the header's pumped waits were taken";
    ASSERT_FALSE(seenInside.empty()) << "no message was dispatched inside the call";
    for (bool running : seenInside) EXPECT_FALSE(running);
    EXPECT_TRUE(rig.object->pollRunning());
    EXPECT_TRUE(rig.events.posted.empty());
}

}  // namespace
}  // namespace kobj
