// The host's connection object, handed to a component's InitComponent: an
// IDispatch whose QueryInterface gives out the host services IErrorLog,
// IAsyncEvent, IPropertyProfile, IStatusLine and IExtWndsSupport. Each service
// is its own interface implementation with its own reference counter, so a
// test can see that a component released exactly what it took.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <oaidl.h>

#include "tools/host/lib/ProfileStore.h"

namespace host {

struct HostOptions {
    bool offerErrorLog = true, offerAsyncEvent = true, offerProfile = true, offerStatusLine = true,
         offerWndsSupport = true;
    bool failProfileReads = false;  // IPropertyProfile::Read answers E_FAIL and leaves the value
    bool failPostEvent = false;     // PostExternalEvent answers E_FAIL and records nothing
    std::wstring profileFile;       // empty: values kept in memory only
};

struct EventRecord {
    std::wstring source, name, data;
};

struct ErrorRecord {
    std::wstring property, description, source;
    SCODE code = S_OK;  // EXCEPINFO scode (or wCode when scode is 0); S_OK without EXCEPINFO
};

struct ProfileAccess {
    enum class Kind { Read, Write };
    Kind kind = Kind::Read;
    std::wstring profile, key;
    HRESULT result = S_OK;
    bool found = false;  // Read: the key was in the store
};

class ConnectionCore;

class HostConnection {
public:
    // Returns the connection with one reference held by the caller; drop it
    // with dispatch()->Release(). The object lives while any of its
    // interfaces is referenced.
    static HostConnection* create(const HostOptions& options = HostOptions());

    IDispatch* dispatch();
    const HostOptions& options() const;

    // References the component still holds on a service interface: AddRefs
    // (including the one QueryInterface makes) minus Releases made through
    // it. Negative after an over-release (which never destroys the object).
    // IID_IDispatch and IID_IUnknown give connectionRefs().
    long outstandingRefs(const IID& service) const;
    // Successful QueryInterface calls that handed out this interface.
    long queryCount(const IID& service) const;
    // The same for the connection's IDispatch, without the creator's reference.
    long connectionRefs() const;

    std::vector<std::wstring> openedProfiles() const;
    std::wstring currentProfile() const;
    std::vector<ProfileAccess> profileAccesses() const;
    void clearProfileAccesses();

    std::vector<EventRecord> events() const;
    void clearEvents();
    long refusedEvents() const;  // PostExternalEvent calls refused by failPostEvent

    std::vector<ErrorRecord> errors() const;  // IErrorLog::AddError calls
    void clearErrors();

    // Calls into slots that a component must never call, e.g. "IAsyncEvent slot 3".
    std::vector<std::wstring> unexpectedCalls() const;

    ProfileStore& profile();
    // The host's main frame: a real top-level window, hidden.
    HWND mainWindow();

private:
    friend class ConnectionCore;
    explicit HostConnection(ConnectionCore& core) : core_(core) {}
    ~HostConnection() = default;
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;

    ConnectionCore& core_;
};

}  // namespace host
