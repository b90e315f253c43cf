// InitComponent and ShutdownComponent: the profile's keys and defaults, the
// first open of the link, the poll timer, and what shutdown leaves.
#include "ObjectRig.h"

namespace kobj {
namespace {

using namespace kassin;

// With no key stored each setting takes its own default, so the port reads 1 while the other three
// read 0. Being switched off is enough to refuse a method before anything goes to the link.
TEST(ObjectLifecycle, AFreshObjectWithAnEmptyProfileIsSwitchedOffAndRefusesEveryMethod) {
    ObjectRig rig(RigSetup{.stored = false});
    EXPECT_EQ(rig.integer(kEnabled), 0);
    EXPECT_EQ(rig.integer(kPort), 1);
    EXPECT_EQ(rig.integer(kBaudRate), 0);
    EXPECT_EQ(rig.integer(kDeviceNumber), 0);
    EXPECT_EQ(rig.integer(kPortAccess), 0);
    EXPECT_EQ(rig.integer(kOperatorPassword), -1);
    EXPECT_FALSE(rig.object->pollRunning());
    for (long m = 0; m < kMethodCount; ++m) {
        // LastError is set to 5 before each call, so a 38 found afterwards was written by that
        // call and not left over from the one before.
        rig.object->setProperty(kLastError, FakeArgs{I(5)});
        EXPECT_EQ(rig.run(m), kDeviceNotEnabled) << "method " << m;
        EXPECT_EQ(rig.text(kErrorDescription), u8("Устройство не включено")) << "method " << m;
    }
    EXPECT_TRUE(rig.frames().empty()) << "nothing is sent while switched off";
    EXPECT_FALSE(rig.object->pollRunning());
}

// The stored values 1, 3, 4, 17 differ from the defaults 0, 1, 0, 0 in each place, so a row shows
// one setting on its default and the other three as loaded. A failed read does not make
// loadSettings itself fail.
TEST(ObjectLifecycle, LoadSettingsReadsTheFourKeysInOrderAndFallsBackPerKey) {
    struct Case {
        const char* failing;   // the key whose read fails
        int enabled, port, baud, device;
    } cases[] = {
        {"Enabled:", 0, 3, 4, 17},
        {"Port:", 1, 1, 4, 17},
        {"BaudRate:", 1, 3, 0, 17},
        {"DeviceNumber:", 1, 3, 4, 0},
    };
    for (const Case& c : cases) {
        // Init is left out so that the direct loadSettings call is the only reader of the profile;
        // otherwise the count of four reads would not hold.
        ObjectRig rig(RigSetup{.init = false});
        rig.profile.store("Enabled:", 1);
        rig.profile.store("Port:", 3);
        rig.profile.store("BaudRate:", 4);
        rig.profile.store("DeviceNumber:", 17);
        rig.profile.failingReads.insert(c.failing);
        EXPECT_TRUE(rig.object->loadSettings(rig.profile)) << c.failing;
        EXPECT_EQ(rig.integer(kEnabled), c.enabled) << c.failing;
        EXPECT_EQ(rig.integer(kPort), c.port) << c.failing;
        EXPECT_EQ(rig.integer(kBaudRate), c.baud) << c.failing;
        EXPECT_EQ(rig.integer(kDeviceNumber), c.device) << c.failing;
        ASSERT_EQ(rig.profile.reads.size(), 4u);
        const char* keys[] = {"Enabled:", "Port:", "BaudRate:", "DeviceNumber:"};
        const int defaults[] = {0, 1, 0, 0};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(rig.profile.reads[i].key, keys[i]);
            // The default is already in the value, typed as an integer, when the profile is asked
            // for the key.
            EXPECT_EQ(rig.profile.reads[i].defaultOnEntry.kind, Value::Kind::Integer);
            EXPECT_EQ(rig.profile.reads[i].defaultOnEntry.integer, defaults[i]) << keys[i];
        }
    }
}

TEST(ObjectLifecycle, SaveSettingsWritesTheFourKeysAsIntegers) {
    ObjectRig rig(RigSetup{.port = 2, .baudIndex = 0, .deviceNumber = 0});
    rig.set(kDeviceNumber, I(123));
    rig.object->setSetting(2, 5);
    rig.object->saveSettings(rig.profile);
    ASSERT_EQ(rig.profile.writes.size(), 4u);
    const std::pair<const char*, int> expected[] = {{"Enabled:", 1}, {"Port:", 2}, {"BaudRate:", 5}, {"DeviceNumber:", 123}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.profile.writes[i].first, expected[i].first);
        EXPECT_EQ(rig.profile.writes[i].second.kind, Value::Kind::Integer);
        EXPECT_EQ(rig.profile.writes[i].second.integer, expected[i].second) << expected[i].first;
    }
}

TEST(ObjectLifecycle, InitOpensTheLinkWhenSwitchedOnAndStartsThePoll) {
    ObjectRig rig(RigSetup{.deviceNumber = 42});
    EXPECT_TRUE(rig.line.hostOpen());
    EXPECT_EQ(rig.line.lineSettings().baud, 57600u);
    EXPECT_EQ(rig.integer(kPortAccess), 1);
    EXPECT_TRUE(rig.object->pollRunning());
    // The address holds two decimal digits per byte, so 42 travels as 00 00 42 and not as
    // hexadecimal 2A.
    EXPECT_EQ(rig.module.reg.link.DeviceAddress(), (kassin::DeviceAddressBytes{0x00, 0x00, 0x42}));
    // 0 means that no mode of the register has been seen yet.
    EXPECT_EQ(rig.object->rememberedMode(), 0);
}

TEST(ObjectLifecycle, InitWithTheComponentSwitchedOffClosesTheLink) {
    ObjectRig rig(RigSetup{.init = false});
    // The link is opened by hand first; without that, a closed line after init would prove
    // nothing.
    ASSERT_EQ(rig.module.reg.link.OpenLink(ObjectRig::kCom, 0), 0);
    rig.profile.store("Enabled:", 0);
    rig.initComponent(*rig.object);
    EXPECT_FALSE(rig.line.hostOpen());
    EXPECT_EQ(rig.integer(kPortAccess), 0);
    EXPECT_FALSE(rig.object->pollRunning());
}

TEST(ObjectLifecycle, InitWithAMissingPortLeavesThePortClosedAndThePollStopped) {
    // No line is attached to port 5. Init shows the failure through PortAccess alone, and the
    // method call below tries the port again and answers 41.
    ObjectRig rig(RigSetup{.port = 5});
    EXPECT_EQ(rig.integer(kPortAccess), 0);
    EXPECT_FALSE(rig.object->pollRunning());
    EXPECT_EQ(rig.run(kCheckLink), kPortUnavailable);
    EXPECT_EQ(rig.text(kErrorDescription), u8("Выбранный порт недоступен"));
}

TEST(ObjectLifecycle, WithoutAProfileTheModuleSettingsStayAsTheyWere) {
    // Port 0 is what tells this case from an empty profile, where loading would have put in the
    // default 1.
    ObjectRig rig(RigSetup{.stored = false, .offersProfile = false});
    EXPECT_EQ(rig.integer(kEnabled), 0);
    EXPECT_EQ(rig.integer(kPort), 0);
    EXPECT_EQ(rig.integer(kBaudRate), 0);
    EXPECT_TRUE(rig.profile.reads.empty());
}

TEST(ObjectLifecycle, SettingsAndTheLinkAreSharedByTheObjectsOfTheProcess) {
    ObjectRig rig;
    kassin::KassinObject second(rig.sys, rig.module);
    rig.initComponent(second);
    // The number is set after the second object's init, since init reads the profile and would
    // bring back the stored number.
    rig.set(kDeviceNumber, I(9));
    frame::Value v;
    second.getProperty(kDeviceNumber, v);
    EXPECT_EQ(v.integer, 9);
    second.setProperty(kPrice, FakeArgs{R(3.5)});
    EXPECT_EQ(rig.real(kPrice), 0.0) << "other properties are the object's own";
}

TEST(ObjectLifecycle, ShutdownFreesThePollAndLeavesThePortOpen) {
    ObjectRig rig;
    ASSERT_TRUE(rig.object->pollRunning());
    rig.object->onShutdown();
    EXPECT_FALSE(rig.object->pollRunning());
    EXPECT_TRUE(rig.line.hostOpen());
    // The port is still open, so the barcode can arrive; no event is posted because no timer is
    // left to collect it.
    rig.model.sendBarcode("460123456789");
    rig.pump(1000);
    EXPECT_TRUE(rig.events.posted.empty());
    EXPECT_EQ(rig.run(kCheckLink), 0) << "a later call still works, without a poll";
    EXPECT_FALSE(rig.object->pollRunning());
}

}  // namespace
}  // namespace kobj
