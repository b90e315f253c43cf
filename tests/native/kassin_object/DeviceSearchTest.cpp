// The settings page's device search on the simulated machine: the chosen
// port first, then every port and speed; the object's own link put back.
#include "ObjectRig.h"

#include "kassin/DeviceSearch.h"

namespace kobj {
namespace {

using namespace kassin;

struct FakeView : SearchView {
    int portItem = 0, baudIndex = 0;
    std::string device;
    bool checked = false, button = true;
    std::vector<std::string> slogans;
    std::vector<std::string> checks;   // "on" / "off" in order
    bool buttonDisabledDuringSearch = false;

    int PortItem() override { return portItem; }
    int BaudIndex() override { return baudIndex; }
    std::string DeviceText() override {
        buttonDisabledDuringSearch = !button;
        return device;
    }
    void SetPortItem(int item) override { portItem = item; }
    void SetBaudIndex(int item) override { baudIndex = item; }
    void SetChecked(bool on) override {
        checked = on;
        checks.push_back(on ? "on" : "off");
    }
    void SetSlogan(const std::string& text) override { slogans.push_back(text); }
    void SetButtonEnabled(bool enabled) override { button = enabled; }
};

// Counts the reads, so that a test can tell that the object's settings are fetched once for
// putting its link back.
struct FakeSettings : SettingsSource {
    ObjectLinkSettings value;
    int reads = 0;
    ObjectLinkSettings Read() override {
        ++reads;
        return value;
    }
};

// Two registers with different numbers share the machine, so an answer alone is no hit: the number
// must match as well. The link is declared after the system and the alerts it is built on.
struct SearchRig {
    sim::VirtualSystem sys{1000};
    sim::Zelvar15Model found;     // COM5 at 19200, device 12
    sim::Zelvar15Model own;       // COM2 at 57600, device 0 (the object's)
    kassin::RecordingLinkAlerts alerts;
    kassin::RegisterLink link{sys, alerts};
    FakeView view;
    FakeSettings object;

    SearchRig() {
        found.setDeviceNumber(12);
        found.setSpeedIndex(2);
        sys.ports().attach(5, found);
        sys.ports().attach(2, own);
        sys.ports().add(3);   // present, nothing attached
        // In order: switched on, port 2, speed index 0 (57600), device number 0.
        object.value = {1, 2, 0, 0};
        view.device = "012";
    }
};

TEST(DeviceSearch, FindsTheRegisterOnAnotherPortAndSpeedAndPutsTheObjectsLinkBack) {
    SearchRig rig;
    rig.view.portItem = 0;
    rig.view.baudIndex = 0;
    EXPECT_TRUE(RunDeviceSearch(rig.link, rig.view, &rig.object));
    EXPECT_TRUE(rig.view.buttonDisabledDuringSearch);
    EXPECT_TRUE(rig.view.button);
    EXPECT_EQ(rig.view.portItem, 4) << "COM5";
    EXPECT_EQ(rig.view.baudIndex, 2) << "19200";
    EXPECT_EQ(rig.view.checks, (std::vector<std::string>{"off", "on"}));
    ASSERT_FALSE(rig.view.slogans.empty());
    EXPECT_EQ(rig.view.slogans.back(), u8("  ККМ  012  подключена"));
    // Searching texts only for the ports that opened: COM2 (6 speeds), COM3 (6), then COM5.
    std::vector<std::string> searching(rig.view.slogans.begin(), rig.view.slogans.end() - 1);
    std::vector<std::string> expected;
    for (int port : {2, 3})
        for (int i = 0; i < 6; ++i) expected.push_back(u8("  Поиск ККМ подключенных к порту  COM") + std::to_string(port) + " ...");
    for (int i = 0; i < 3; ++i) expected.push_back(u8("  Поиск ККМ подключенных к порту  COM5 ..."));
    EXPECT_EQ(searching, expected);

    EXPECT_EQ(rig.object.reads, 1);
    EXPECT_EQ(rig.link.PortNumber(), 2) << "the object's own port again";
    EXPECT_TRUE(rig.sys.ports().find(2)->hostOpen());
    EXPECT_EQ(rig.sys.ports().find(2)->lineSettings().baud, 57600u);
    EXPECT_EQ(rig.link.DeviceAddress(), (kassin::DeviceAddressBytes{0, 0, 0}));
    EXPECT_EQ(rig.found.speedIndex(), 2) << "the search never changes the register's speed";
}

TEST(DeviceSearch, TheFirstCheckAtTheChosenPortAndSpeedSucceedsWithoutAScan) {
    SearchRig rig;
    rig.view.portItem = 4;
    rig.view.baudIndex = 2;
    EXPECT_TRUE(RunDeviceSearch(rig.link, rig.view, &rig.object));
    EXPECT_EQ(rig.view.slogans, (std::vector<std::string>{u8("  ККМ  012  подключена")}));
    EXPECT_EQ(rig.view.checks, (std::vector<std::string>{"on"}));
    EXPECT_EQ(rig.found.headersAnswered(), 1u);
}

TEST(DeviceSearch, NothingFoundKeepsTheChoiceAndAnObjectSwitchedOffGetsItsLinkClosed) {
    SearchRig rig;
    rig.view.device = "99";
    rig.view.portItem = 6;
    rig.view.baudIndex = 3;
    rig.object.value = {0, 2, 0, 31};
    EXPECT_FALSE(RunDeviceSearch(rig.link, rig.view, &rig.object));
    EXPECT_EQ(rig.view.slogans.back(), u8("  ККМ  99  не подключена"));
    EXPECT_EQ(rig.view.portItem, 6);
    EXPECT_EQ(rig.view.baudIndex, 3);
    EXPECT_TRUE(rig.view.checks.empty());
    EXPECT_FALSE(rig.link.PortOpen());
    EXPECT_EQ(rig.link.DeviceAddress(), (kassin::DeviceAddressBytes{0, 0, 0x31}));
    EXPECT_TRUE(rig.view.button);
}

TEST(DeviceSearch, WithoutTheObjectsAccessorsTheLinkIsLeftAsTheSearchLeftIt) {
    SearchRig rig;
    EXPECT_TRUE(RunDeviceSearch(rig.link, rig.view, nullptr));
    // With no settings to go back to, the link remains on COM5, where the register was found.
    EXPECT_EQ(rig.link.PortNumber(), 5);
    EXPECT_TRUE(rig.view.button);
}

TEST(DeviceSearch, AnEmptyNumberBoxCountsAsZero) {
    // Leading zeros do not make the text octal: 012 is 12, not 10. Eight nines still fit into 32
    // bits.
    struct Case {
        const char* text;
        std::int32_t number;
    } cases[] = {{"", 0}, {"000", 0}, {"012", 12}, {"12345678", 12345678}, {"99999999", 99999999}};
    for (const Case& c : cases) EXPECT_EQ(DeviceNumberOf(c.text), c.number) << c.text;
}

}  // namespace
}  // namespace kobj
