// InitComponent and ShutdownComponent: which host services are taken, kept
// and released, the profile, and the settings that go through it.
#include <gtest/gtest.h>

#include "FrameTestSupport.h"

namespace {

using namespace frametest_support;

// Checks service reference counts and settings across InitComponent, ShutdownComponent and final
// release. Each test picks the host's behaviour through HostOptions, then reads the counters the
// fake connection keeps per interface. The list here names the services that must show one
// outstanding reference after a full init and none after shutdown. Settings tests go through the
// connection's profile and compare it with the component's properties.
const IID* const kKeptServices[] = {&addin::IID_IErrorLog, &addin::IID_IAsyncEvent, &addin::IID_IPropertyProfile,
                                    &addin::IID_IStatusLine, &addin::IID_IExtWndsSupport};

class Lifecycle : public FrameObject {
protected:
    // Left empty so the base set-up does not run: each test calls start itself, with its own
    // options. The second argument decides whether start also initialises the component.
    void SetUp() override {}
};

TEST_F(Lifecycle, InitTakesEachServiceOnceAndOpensTheProfile) {
    start(host::HostOptions{}, true);
    for (const IID* iid : kKeptServices) {
        // Both counts are needed: one outstanding reference alone would also fit a service that
        // was queried twice and released once.
        EXPECT_EQ(connection->outstandingRefs(*iid), 1);
        EXPECT_EQ(connection->queryCount(*iid), 1);
    }
    EXPECT_EQ(connection->connectionRefs(), 1) << "the connection object itself is kept";
    ASSERT_EQ(connection->openedProfiles().size(), 1u);
    EXPECT_EQ(connection->openedProfiles()[0], L"Frame Test Profile");
}

TEST_F(Lifecycle, SecondInitReleasesTheFirstServices) {
    start(host::HostOptions{}, true);
    ASSERT_EQ(init->InitComponent(connection->dispatch()), S_OK);
    for (const IID* iid : kKeptServices) {
        // Two queries with one reference left mean the first init's reference was released; a leak
        // would show 2.
        EXPECT_EQ(connection->queryCount(*iid), 2);
        EXPECT_EQ(connection->outstandingRefs(*iid), 1);
    }
    EXPECT_EQ(connection->connectionRefs(), 1);
}

TEST_F(Lifecycle, ShutdownAndFinalReleaseReleaseEverythingExactlyOnce) {
    start(host::HostOptions{}, true);
    ASSERT_EQ(init->ShutdownComponent(), S_OK);
    // Checked here and again after the final release, so a destructor that released a service a
    // second time would move the count off 0.
    for (const IID* iid : kKeptServices) EXPECT_EQ(connection->outstandingRefs(*iid), 0);
    init->Release();
    init = nullptr;
    // Release must return 0 here, which proves that init and lang held the last two references to
    // the object.
    EXPECT_EQ(lang->Release(), 0u);
    lang = nullptr;
    for (const IID* iid : kKeptServices) EXPECT_EQ(connection->outstandingRefs(*iid), 0);
    EXPECT_EQ(connection->connectionRefs(), 0);
}

TEST_F(Lifecycle, WithoutProfileInitSucceedsAndLoadsNothing) {
    host::HostOptions options;
    options.offerProfile = false;
    start(options, false);
    EXPECT_EQ(init->InitComponent(connection->dispatch()), S_OK);
    EXPECT_TRUE(connection->openedProfiles().empty());
    EXPECT_EQ(connection->outstandingRefs(addin::IID_IErrorLog), 1);
    EXPECT_EQ(connection->outstandingRefs(addin::IID_IPropertyProfile), 0);
    // The component steps still ran: it saw the host's main window.
    Variant v;
    EXPECT_EQ(lang->GetPropertyValue(3, v.get()), S_OK);
    EXPECT_EQ(V_I4(v.get()), 1);
}

TEST_F(Lifecycle, LoadSettingsReadsTheProfileAndShutdownWritesIt) {
    start(host::HostOptions{}, false);
    // The value has to be in the profile before InitComponent, because that call loads the
    // settings.
    connection->profile().set(L"Frame Test Profile", L"Number:0", Variant::integer(42).get());
    ASSERT_EQ(init->InitComponent(connection->dispatch()), S_OK);
    Variant v;
    ASSERT_EQ(lang->GetPropertyValue(0, v.get()), S_OK);
    EXPECT_EQ(V_I4(v.get()), 42);

    // A value other than the loaded 42 shows that shutdown wrote the current property and did not
    // just leave the old entry.
    Variant seven = Variant::integer(7);
    ASSERT_EQ(lang->SetPropertyValue(0, seven.get()), S_OK);
    ASSERT_EQ(init->ShutdownComponent(), S_OK);
    Variant stored;
    ASSERT_TRUE(connection->profile().get(L"Frame Test Profile", L"Number:0", stored.get()));
    EXPECT_EQ(V_VT(stored.get()), VT_I4);
    EXPECT_EQ(V_I4(stored.get()), 7);
}

TEST_F(Lifecycle, FailedLoadSettingsAnswersEFailAndSkipsTheRest) {
    host::HostOptions options;
    options.failProfileReads = true;
    start(options, false);
    // Settings load before the component steps, so a failed read ends init early. Property 3 then
    // stays 0, where a completed init gives 1.
    EXPECT_EQ(init->InitComponent(connection->dispatch()), E_FAIL);
    // The component steps did not run: no main window was taken.
    EXPECT_EQ(connection->queryCount(addin::IID_IExtWndsSupport), 0);
    Variant v;
    EXPECT_EQ(lang->GetPropertyValue(3, v.get()), S_OK);
    EXPECT_EQ(V_I4(v.get()), 0);
}

TEST_F(Lifecycle, ShutdownWithoutInitIsHarmless) {
    start(host::HostOptions{}, false);
    EXPECT_EQ(init->ShutdownComponent(), S_OK);
    // The second call covers a repeated shutdown as well as one without init.
    EXPECT_EQ(init->ShutdownComponent(), S_OK);
}

TEST_F(Lifecycle, InitWithNullConnectionSucceedsWithoutServices) {
    start(host::HostOptions{}, false);
    EXPECT_EQ(init->InitComponent(nullptr), S_OK);
    long n = 0;
    EXPECT_EQ(lang->GetPropertyCount(&n), S_OK);
}

}  // namespace
