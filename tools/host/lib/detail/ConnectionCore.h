// Inside the connection object: one lifetime shared by all its interfaces,
// a counter per interface, the records the services make.
#pragma once

#include <atomic>
#include <mutex>

#include "frame/com/AddInLib.h"
#include "tools/host/lib/ComGuard.h"
#include "tools/host/lib/HostConnection.h"

namespace host {

enum class Service { Connection, ErrorLog, AsyncEvent, Profile, StatusLine, WndsSupport };
// Must equal the number of enumerators, because counts_ is indexed by the enumerator's value:
// WndsSupport is 5, the last of six elements. A new service also needs its case in serviceOf,
// offered and interfaceOf.
constexpr int kServiceCount = 6;

// Atomic, so that AddRef, Release and queries can count without the core's mutex. refs drops below
// 0 when an interface is released too often; queries only grows and counts successful queries.
struct InterfaceCounts {
    std::atomic<long> refs{0};
    std::atomic<long> queries{0};
};

class ConnectionCore;

// IUnknown of every interface of the connection: QueryInterface goes to the
// core (one identity), AddRef/Release count on this interface's counter.
template <class Interface>
class CountedInterface : public Interface {
public:
    CountedInterface(ConnectionCore& core, Service service) : core_(core), service_(service) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

protected:
    // A plain reference that holds no count: the service is a member of this core and ends with
    // it.
    ConnectionCore& core_;
    Service service_;
};

class ConnectionDispatch : public CountedInterface<IDispatch> {
public:
    using CountedInterface::CountedInterface;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override;
};

class ErrorLogService : public CountedInterface<IErrorLog> {
public:
    using CountedInterface::CountedInterface;
    HRESULT STDMETHODCALLTYPE AddError(LPCOLESTR property, EXCEPINFO* info) override;
};

// The slot numbers start at 0 with the three IUnknown methods, which leaves 5 for
// PostExternalEvent.
class AsyncEventService : public CountedInterface<addin::IAsyncEvent> {
public:
    using CountedInterface::CountedInterface;
    HRESULT STDMETHODCALLTYPE UnusedSlot3() override;
    HRESULT STDMETHODCALLTYPE UnusedSlot4() override;
    HRESULT STDMETHODCALLTYPE PostExternalEvent(BSTR source, BSTR eventName, BSTR data) override;
    HRESULT STDMETHODCALLTYPE UnusedSlot6() override;
};

// Keeps no state of its own: the selected profile is core_.currentProfile, so it is shared by
// everyone who holds this interface.
class ProfileService : public CountedInterface<addin::IPropertyProfile> {
public:
    using CountedInterface::CountedInterface;
    HRESULT STDMETHODCALLTYPE Read(LPCOLESTR key, VARIANT* value, IErrorLog* log) override;
    HRESULT STDMETHODCALLTYPE Write(LPCOLESTR key, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE OpenProfile(LPCOLESTR profileName) override;
};

class StatusLineService : public CountedInterface<addin::IStatusLine> {
public:
    using CountedInterface::CountedInterface;
    HRESULT STDMETHODCALLTYPE UnusedSlot3() override;
    HRESULT STDMETHODCALLTYPE UnusedSlot4() override;
};

class WndsSupportService : public CountedInterface<addin::IExtWndsSupport> {
public:
    using CountedInterface::CountedInterface;
    HRESULT STDMETHODCALLTYPE GetMainWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE UnusedSlot4() override;
    HRESULT STDMETHODCALLTYPE UnusedSlot5() override;
};

// Starts with one reference, counted under Service::Connection, that belongs to the creator. The
// services are members and not separate objects, so an interface pointer stays valid while a
// reference to any of them is left.
class ConnectionCore {
public:
    explicit ConnectionCore(const HostOptions& options);

    HRESULT query(REFIID iid, void** out);
    ULONG addRef(Service service);
    ULONG release(Service service);
    // Gives the live counters, not a copy, so two reads may differ while a component is running.
    const InterfaceCounts& counts(Service service) const { return counts_[static_cast<int>(service)]; }
    // The service an IID names, or false for an IID that is none of ours.
    static bool serviceOf(REFIID iid, Service& service);

    void recordUnexpected(const wchar_t* what);

    // Constructed first, from a reference to a core whose other members do not exist yet, so its
    // constructor must not use them.
    HostConnection facade;
    // Const after construction, so the services can read it without the mutex.
    const HostOptions options;
    // Not covered by the mutex below: ProfileService calls it with the lock released.
    ProfileStore store;
    // Null when the window could not be created; GetMainWindow then answers E_FAIL.
    HWND window = nullptr;

    // Guarded by mutex: what the services recorded.
    mutable std::mutex mutex;
    std::vector<EventRecord> events;
    // Events turned away by failPostEvent; they are counted here and do not appear in events.
    long refusedEvents = 0;
    std::vector<ErrorRecord> errors;
    std::vector<std::wstring> openedProfiles;
    // The last name given to OpenProfile, while openedProfiles keeps them all, repeats included.
    // Empty until the first OpenProfile, and reads and writes before it use that empty name.
    std::wstring currentProfile;
    // In the order the calls finished, failed ones included; a call with a null key or value is
    // not recorded.
    std::vector<ProfileAccess> profileAccesses;
    std::vector<std::wstring> unexpectedCalls;

private:
    // Private, so a core cannot be a local variable or be deleted by outside code; it ends through
    // release.
    ~ConnectionCore();
    bool offered(Service service) const;
    IUnknown* interfaceOf(Service service);

    ConnectionDispatch dispatch_;
    ErrorLogService errorLog_;
    AsyncEventService asyncEvent_;
    ProfileService profile_;
    StatusLineService statusLine_;
    WndsSupportService wndsSupport_;
    InterfaceCounts counts_[kServiceCount];
    // Begins at 1 to match the creator's reference in counts_. As long as no interface is released
    // too often, it equals the sum of all refs.
    std::atomic<long> lifetime_{1};

    friend class HostConnection;
};

extern template class CountedInterface<IDispatch>;
extern template class CountedInterface<IErrorLog>;
extern template class CountedInterface<addin::IAsyncEvent>;
extern template class CountedInterface<addin::IPropertyProfile>;
extern template class CountedInterface<addin::IStatusLine>;
extern template class CountedInterface<addin::IExtWndsSupport>;

}  // namespace host
