// The connection object: one counter per service interface, withheld
// services, one COM identity, lifetime, and the connection's own IDispatch.
#include <gtest/gtest.h>

#include "HostTestSupport.h"

namespace {

using hosttest::ConnectionHolder;

// Ties a service's IID to the option that offers it, so a test can loop over all services.
struct ServiceCase {
    const char* name;
    // Tests compare these pointers by address, which works because both sides come from kServices.
    const IID* iid;
    // A pointer to member, so options.*s.offer = false withholds just the service of that row.
    bool host::HostOptions::*offer;
};

const ServiceCase kServices[] = {
    {"IErrorLog", &addin::IID_IErrorLog, &host::HostOptions::offerErrorLog},
    {"IAsyncEvent", &addin::IID_IAsyncEvent, &host::HostOptions::offerAsyncEvent},
    {"IPropertyProfile", &addin::IID_IPropertyProfile, &host::HostOptions::offerProfile},
    {"IStatusLine", &addin::IID_IStatusLine, &host::HostOptions::offerStatusLine},
    {"IExtWndsSupport", &addin::IID_IExtWndsSupport, &host::HostOptions::offerWndsSupport},
};

// Returns an interface the caller must release, or null when the query fails. Callers that care
// about the reason pass hr.
IUnknown* query(host::HostConnection& c, const IID& iid, HRESULT* hr = nullptr) {
    IUnknown* p = nullptr;
    const HRESULT r = c.dispatch()->QueryInterface(iid, reinterpret_cast<void**>(&p));
    if (hr) *hr = r;
    return p;
}

// A query counts twice, as a query and as a held reference, while AddRef and Release change only
// the held count. For each service that runs 1, 2, 1, 0 held, with the query count staying at 1.
TEST(ConnectionRefs, EachServiceCountsOnlyWhatGoesThroughItsOwnInterface) {
    for (const ServiceCase& s : kServices) {
        SCOPED_TRACE(s.name);
        ConnectionHolder c;
        HRESULT hr = E_FAIL;
        IUnknown* service = query(c.get(), *s.iid, &hr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(c->outstandingRefs(*s.iid), 1);
        EXPECT_EQ(c->queryCount(*s.iid), 1);
        // The other services must stay at 0, which a single counter shared by all interfaces would
        // not give.
        for (const ServiceCase& other : kServices) {
            if (other.iid != s.iid) {
                EXPECT_EQ(c->outstandingRefs(*other.iid), 0) << other.name;
            }
        }
        EXPECT_EQ(c->connectionRefs(), 0) << "querying a service is not a reference on the connection";

        service->AddRef();
        EXPECT_EQ(c->outstandingRefs(*s.iid), 2);
        service->Release();
        EXPECT_EQ(c->outstandingRefs(*s.iid), 1);
        service->Release();
        EXPECT_EQ(c->outstandingRefs(*s.iid), 0);
        EXPECT_EQ(c->queryCount(*s.iid), 1) << "AddRef and Release are not queries";
    }
}

// The two queries give the same pointer, yet each adds a reference, so both must be released to
// get back to 0.
TEST(ConnectionRefs, EveryQueryIsCountedAndHoldsItsOwnReference) {
    ConnectionHolder c;
    IUnknown* first = query(c.get(), addin::IID_IAsyncEvent);
    IUnknown* second = query(c.get(), addin::IID_IAsyncEvent);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(c->queryCount(addin::IID_IAsyncEvent), 2);
    EXPECT_EQ(c->outstandingRefs(addin::IID_IAsyncEvent), 2);
    first->Release();
    second->Release();
    EXPECT_EQ(c->outstandingRefs(addin::IID_IAsyncEvent), 0);
}

// Each service is withheld in turn, with a new connection each time. The refusal must leave no
// trace in the counters and must not affect the other four.
TEST(ConnectionRefs, AWithheldServiceAnswersNoInterfaceAndOthersStayOffered) {
    for (const ServiceCase& s : kServices) {
        SCOPED_TRACE(s.name);
        host::HostOptions options;
        options.*s.offer = false;
        ConnectionHolder c(options);
        // Starts as a non-null value so that the check for null proves the failed query wrote to
        // it.
        IUnknown* p = reinterpret_cast<IUnknown*>(0x1);
        const HRESULT hr = c->dispatch()->QueryInterface(*s.iid, reinterpret_cast<void**>(&p));
        EXPECT_EQ(hr, E_NOINTERFACE);
        EXPECT_EQ(p, nullptr) << "the out pointer is cleared";
        EXPECT_EQ(c->queryCount(*s.iid), 0);
        EXPECT_EQ(c->outstandingRefs(*s.iid), 0);
        for (const ServiceCase& other : kServices) {
            if (other.iid == s.iid) continue;
            HRESULT otherHr = E_FAIL;
            IUnknown* q = query(c.get(), *other.iid, &otherHr);
            EXPECT_EQ(otherHr, S_OK) << other.name;
            if (q) q->Release();
        }
    }
}

// COM requires a query for IUnknown to give the same pointer from any interface of an object. Here
// it is asked from a service and must match the connection's dispatch pointer.
TEST(ConnectionRefs, AllInterfacesShareOneIdentityCountedOnTheConnection) {
    ConnectionHolder c;
    IUnknown* profile = query(c.get(), addin::IID_IPropertyProfile);
    ASSERT_NE(profile, nullptr);
    IUnknown* identity = nullptr;
    ASSERT_EQ(profile->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(c->dispatch()));
    // The one reference on identity is a connection reference, and it reads the same through
    // IUnknown and IDispatch. The profile reference is not part of it.
    EXPECT_EQ(c->connectionRefs(), 1);
    EXPECT_EQ(c->outstandingRefs(IID_IUnknown), 1);
    EXPECT_EQ(c->outstandingRefs(addin::IID_IDispatch), 1);

    IUnknown* events = nullptr;
    ASSERT_EQ(profile->QueryInterface(addin::IID_IAsyncEvent, reinterpret_cast<void**>(&events)), S_OK)
        << "a service hands out the other services too";
    EXPECT_EQ(c->outstandingRefs(addin::IID_IAsyncEvent), 1);

    events->Release();
    identity->Release();
    profile->Release();
    EXPECT_EQ(c->connectionRefs(), 0);
    EXPECT_EQ(c->outstandingRefs(addin::IID_IPropertyProfile), 0);
}

// The count goes 0, 1 after AddRef, 2 after the query, and back to 0 after two releases. The
// creator's own reference is never in it, and AddRef does not raise the query count.
TEST(ConnectionRefs, ConnectionRefsLeaveOutTheCreatorsReference) {
    ConnectionHolder c;
    EXPECT_EQ(c->connectionRefs(), 0);
    c->dispatch()->AddRef();
    EXPECT_EQ(c->connectionRefs(), 1);
    IDispatch* again = nullptr;
    ASSERT_EQ(c->dispatch()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(c->connectionRefs(), 2);
    EXPECT_EQ(c->queryCount(IID_IDispatch), 1);
    again->Release();
    c->dispatch()->Release();
    EXPECT_EQ(c->connectionRefs(), 0);
}

// One query and two releases take the counter from 1 through 0 to -1, so the surplus release stays
// visible. The holder still has the creator's reference, and the connection must go on handing out
// services.
TEST(ConnectionRefs, AnOverReleaseShowsAsANegativeCountAndTheObjectLives) {
    ConnectionHolder c;
    IUnknown* log = query(c.get(), addin::IID_IErrorLog);
    ASSERT_NE(log, nullptr);
    log->Release();
    log->Release();
    EXPECT_EQ(c->outstandingRefs(addin::IID_IErrorLog), -1);
    EXPECT_TRUE(IsWindow(c->mainWindow())) << "the connection is still alive";
    IUnknown* events = query(c.get(), addin::IID_IAsyncEvent);
    EXPECT_NE(events, nullptr);
    if (events) events->Release();
}

// Made without ConnectionHolder, whose destructor would release the creator's reference a second
// time. The window serves as the sign of life, since c must not be touched after the last release.
TEST(ConnectionRefs, TheObjectLivesUntilItsLastInterfaceIsReleased) {
    host::HostConnection* c = host::HostConnection::create();
    HWND window = c->mainWindow();
    ASSERT_TRUE(IsWindow(window));
    addin::IAsyncEvent* events = nullptr;
    ASSERT_EQ(c->dispatch()->QueryInterface(addin::IID_IAsyncEvent, reinterpret_cast<void**>(&events)), S_OK);
    c->dispatch()->Release();  // the creator lets go first
    EXPECT_TRUE(IsWindow(window));
    hosttest::Bstr s(L"src"), n(L"name"), d(L"data");
    // The service must still work, not just exist, once the creator has let go.
    EXPECT_EQ(events->PostExternalEvent(s.get(), n.get(), d.get()), S_OK);
    events->Release();
    EXPECT_FALSE(IsWindow(window)) << "the last release ends the connection and its window";
}

// A refused interface gives E_NOINTERFACE, and a null out pointer gives E_POINTER even for a
// service that is offered. Neither kind of refusal may be counted as a query.
TEST(ConnectionRefs, UnknownInterfacesAndNullOutPointersAreRefused) {
    ConnectionHolder c;
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(c->dispatch()->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(c->dispatch()->QueryInterface(addin::IID_IComponentInit, &p), E_NOINTERFACE);
    EXPECT_EQ(c->dispatch()->QueryInterface(addin::IID_IErrorLog, nullptr), E_POINTER);
    EXPECT_EQ(c->queryCount(addin::IID_IErrorLog), 0);
    EXPECT_EQ(c->outstandingRefs(IID_IClassFactory), 0);
    EXPECT_EQ(c->queryCount(IID_IClassFactory), 0);
}

// count and id start at 99 and 5, so a call that returned the right code without writing its
// result would be caught.
TEST(ConnectionRefs, TheConnectionsIDispatchHasNoMembers) {
    ConnectionHolder c;
    UINT count = 99;
    EXPECT_EQ(c->dispatch()->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    hosttest::Bstr name(L"Anything");
    LPOLESTR names[] = {name.get()};
    DISPID id = 5;
    EXPECT_EQ(c->dispatch()->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    DISPPARAMS none = {};
    EXPECT_EQ(c->dispatch()->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

// A top-level window has the desktop as its parent, and a null GW_OWNER shows that no other window
// owns it. The service must give the same handle as the connection's own accessor.
TEST(ConnectionRefs, GetMainWindowGivesAHiddenTopLevelWindow) {
    ConnectionHolder c;
    hosttest::ServicePtr<addin::IExtWndsSupport> windows(c.get(), addin::IID_IExtWndsSupport);
    ASSERT_EQ(windows.hr, S_OK);
    HWND w = nullptr;
    EXPECT_EQ(windows->GetMainWindow(&w), S_OK);
    EXPECT_EQ(w, c->mainWindow());
    ASSERT_TRUE(IsWindow(w));
    EXPECT_EQ(GetAncestor(w, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindow(w, GW_OWNER), nullptr);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(windows->GetMainWindow(nullptr), E_POINTER);
}

// Calls from all three services land in one list in the order they were made, each under its
// interface name and slot number.
TEST(ConnectionRefs, CallsIntoSlotsNobodyCallsAreRecorded) {
    ConnectionHolder c;
    hosttest::ServicePtr<addin::IAsyncEvent> events(c.get(), addin::IID_IAsyncEvent);
    hosttest::ServicePtr<addin::IStatusLine> status(c.get(), addin::IID_IStatusLine);
    hosttest::ServicePtr<addin::IExtWndsSupport> windows(c.get(), addin::IID_IExtWndsSupport);
    ASSERT_TRUE(events.p && status.p && windows.p);
    // Querying the three services must not itself leave an entry.
    EXPECT_TRUE(c->unexpectedCalls().empty());
    EXPECT_EQ(events->UnusedSlot3(), E_NOTIMPL);
    EXPECT_EQ(events->UnusedSlot6(), E_NOTIMPL);
    EXPECT_EQ(status->UnusedSlot4(), E_NOTIMPL);
    EXPECT_EQ(windows->UnusedSlot5(), E_NOTIMPL);
    const std::vector<std::wstring> expected = {L"IAsyncEvent slot 3", L"IAsyncEvent slot 6", L"IStatusLine slot 4",
                                                L"IExtWndsSupport slot 5"};
    EXPECT_EQ(c->unexpectedCalls(), expected);
}

}  // namespace
