/*
 * Implements one COM object that shows several interfaces, each with its own reference counter but
 * with one shared lifetime. QueryInterface on an interface ends in query, which maps the IID to a
 * service, checks the host options and hands out the member object for it. AddRef and Release pass
 * their service along, so addRef and release change that service's counter together with
 * lifetime_. The object deletes itself when lifetime_ reaches 0.
 */
#include "tools/host/lib/detail/ConnectionCore.h"

#include "tools/host/lib/MainWindow.h"

namespace host {

template <class Interface>
HRESULT CountedInterface<Interface>::QueryInterface(REFIID iid, void** out) {
    return guarded([&] { return core_.query(iid, out); });
}

template <class Interface>
ULONG CountedInterface<Interface>::AddRef() {
    return core_.addRef(service_);
}

template <class Interface>
ULONG CountedInterface<Interface>::Release() {
    return core_.release(service_);
}

// The member bodies above are visible in this .cpp alone, so each interface needs a line here to
// match its extern template in the header; without it the linker finds no QueryInterface, AddRef
// or Release.
template class CountedInterface<IDispatch>;
template class CountedInterface<IErrorLog>;
template class CountedInterface<addin::IAsyncEvent>;
template class CountedInterface<addin::IPropertyProfile>;
template class CountedInterface<addin::IStatusLine>;
template class CountedInterface<addin::IExtWndsSupport>;

ConnectionCore::ConnectionCore(const HostOptions& opts)
    : facade(*this),
      options(opts),
      store(opts.profileFile),
      dispatch_(*this, Service::Connection),
      errorLog_(*this, Service::ErrorLog),
      asyncEvent_(*this, Service::AsyncEvent),
      profile_(*this, Service::Profile),
      statusLine_(*this, Service::StatusLine),
      wndsSupport_(*this, Service::WndsSupport) {
    // The creator's reference.
    counts_[static_cast<int>(Service::Connection)].refs = 1;
    window = createMainWindow();
}

// DestroyWindow works only on the thread that created the window, so the last reference has to be
// released on that thread.
ConnectionCore::~ConnectionCore() {
    if (window) DestroyWindow(window);
}

bool ConnectionCore::serviceOf(REFIID iid, Service& service) {
    struct Named {
        const IID* iid;
        Service service;
    };
    // IUnknown and IDispatch lead to the same service, so a query for IUnknown gives the same
    // pointer through whichever interface it is made, as COM identity requires.
    static const Named kNamed[] = {
        {&IID_IUnknown, Service::Connection},          {&addin::IID_IDispatch, Service::Connection},
        {&addin::IID_IErrorLog, Service::ErrorLog},    {&addin::IID_IAsyncEvent, Service::AsyncEvent},
        {&addin::IID_IPropertyProfile, Service::Profile}, {&addin::IID_IStatusLine, Service::StatusLine},
        {&addin::IID_IExtWndsSupport, Service::WndsSupport},
    };
    for (const Named& n : kNamed) {
        if (IsEqualIID(iid, *n.iid)) {
            service = n.service;
            return true;
        }
    }
    return false;
}

bool ConnectionCore::offered(Service service) const {
    switch (service) {
    case Service::Connection: return true;
    case Service::ErrorLog: return options.offerErrorLog;
    case Service::AsyncEvent: return options.offerAsyncEvent;
    case Service::Profile: return options.offerProfile;
    case Service::StatusLine: return options.offerStatusLine;
    case Service::WndsSupport: return options.offerWndsSupport;
    }
    return false;
}

// query stores this pointer as a void*, so IUnknown must sit at the very start of each service
// object.
IUnknown* ConnectionCore::interfaceOf(Service service) {
    switch (service) {
    case Service::Connection: return &dispatch_;
    case Service::ErrorLog: return &errorLog_;
    case Service::AsyncEvent: return &asyncEvent_;
    case Service::Profile: return &profile_;
    case Service::StatusLine: return &statusLine_;
    case Service::WndsSupport: return &wndsSupport_;
    }
    return nullptr;
}

HRESULT ConnectionCore::query(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Service service = Service::Connection;
    // A service switched off in the options answers like an unknown IID, and neither is counted as
    // a query.
    if (!serviceOf(iid, service) || !offered(service)) return E_NOINTERFACE;
    *out = interfaceOf(service);
    ++counts_[static_cast<int>(service)].queries;
    addRef(service);
    return S_OK;
}

// Returns the total over the object, not this interface's count. From the creator's single
// reference, a query for an offered IErrorLog makes its refs 1 and lifetime_ 2; its Release then
// returns 1 and the object stays.
ULONG ConnectionCore::addRef(Service service) {
    ++counts_[static_cast<int>(service)].refs;
    return static_cast<ULONG>(++lifetime_);
}

ULONG ConnectionCore::release(Service service) {
    if (--counts_[static_cast<int>(service)].refs < 0) {
        // An over-release shows in the counter and does not end the object.
        return static_cast<ULONG>(lifetime_.load());
    }
    // Kept in a local because lifetime_ no longer exists after the delete.
    const long left = --lifetime_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// Locks the mutex itself, and std::mutex is not recursive, so a caller must not hold it already.
void ConnectionCore::recordUnexpected(const wchar_t* what) {
    std::lock_guard<std::mutex> lock(mutex);
    unexpectedCalls.emplace_back(what);
}

}  // namespace host
