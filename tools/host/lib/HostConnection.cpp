/*
 * Gives the test side its view of a connection whose state lives in ConnectionCore. The recorded
 * lists, the current profile and the refused-event count are read under the core's mutex and
 * returned as copies, which the caller can walk through while new calls are being recorded.
 * Options, counters, the store and the window are reached without taking that mutex here.
 */
#include "tools/host/lib/HostConnection.h"

#include "tools/host/lib/detail/ConnectionCore.h"

namespace host {

// The caller gets the address of the core's facade, not an object of its own, so the pointer is
// good only as long as the core lives.
HostConnection* HostConnection::create(const HostOptions& options) {
    return &(new ConnectionCore(options))->facade;
}

IDispatch* HostConnection::dispatch() { return &core_.dispatch_; }

const HostOptions& HostConnection::options() const { return core_.options; }

// An interface that is not a known service gives 0, the same as a service nobody holds. The
// connection itself goes through connectionRefs(), which leaves out the creator's reference.
long HostConnection::outstandingRefs(const IID& service) const {
    Service s = Service::Connection;
    if (!ConnectionCore::serviceOf(service, s)) return 0;
    if (s == Service::Connection) return connectionRefs();
    return core_.counts(s).refs;
}

long HostConnection::queryCount(const IID& service) const {
    Service s = Service::Connection;
    if (!ConnectionCore::serviceOf(service, s)) return 0;
    return core_.counts(s).queries;
}

// The creator's own reference is taken off: right after create() the count is 1 and this gives 0.
long HostConnection::connectionRefs() const { return core_.counts(Service::Connection).refs - 1; }

std::vector<std::wstring> HostConnection::openedProfiles() const {
    std::lock_guard<std::mutex> lock(core_.mutex);
    return core_.openedProfiles;
}

std::wstring HostConnection::currentProfile() const {
    std::lock_guard<std::mutex> lock(core_.mutex);
    return core_.currentProfile;
}

std::vector<ProfileAccess> HostConnection::profileAccesses() const {
    std::lock_guard<std::mutex> lock(core_.mutex);
    return core_.profileAccesses;
}

// Empties only the access log; the stored profile values stay.
void HostConnection::clearProfileAccesses() {
    std::lock_guard<std::mutex> lock(core_.mutex);
    core_.profileAccesses.clear();
}

std::vector<EventRecord> HostConnection::events() const {
    std::lock_guard<std::mutex> lock(core_.mutex);
    return core_.events;
}

void HostConnection::clearEvents() {
    std::lock_guard<std::mutex> lock(core_.mutex);
    core_.events.clear();
}

long HostConnection::refusedEvents() const {
    std::lock_guard<std::mutex> lock(core_.mutex);
    return core_.refusedEvents;
}

std::vector<ErrorRecord> HostConnection::errors() const {
    std::lock_guard<std::mutex> lock(core_.mutex);
    return core_.errors;
}

void HostConnection::clearErrors() {
    std::lock_guard<std::mutex> lock(core_.mutex);
    core_.errors.clear();
}

std::vector<std::wstring> HostConnection::unexpectedCalls() const {
    std::lock_guard<std::mutex> lock(core_.mutex);
    return core_.unexpectedCalls;
}

// Returns the live store, not a copy, so changes made through it are seen by the connection.
ProfileStore& HostConnection::profile() { return core_.store; }

HWND HostConnection::mainWindow() { return core_.window; }

}  // namespace host
