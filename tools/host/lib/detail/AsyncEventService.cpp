// IAsyncEvent: PostExternalEvent is recorded (or refused when the options say
// so); the other slots are never to be called and are recorded as mistakes.
#include "tools/host/lib/detail/ConnectionCore.h"

namespace host {
namespace {

std::wstring text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

}  // namespace

HRESULT AsyncEventService::PostExternalEvent(BSTR source, BSTR eventName, BSTR data) {
    return guarded([&] {
        std::lock_guard<std::mutex> lock(core_.mutex);
        if (core_.options.failPostEvent) {
            ++core_.refusedEvents;
            return E_FAIL;
        }
        core_.events.push_back(EventRecord{text(source), text(eventName), text(data)});
        return S_OK;
    });
}

HRESULT AsyncEventService::UnusedSlot3() {
    return guarded([&] {
        core_.recordUnexpected(L"IAsyncEvent slot 3");
        return E_NOTIMPL;
    });
}

HRESULT AsyncEventService::UnusedSlot4() {
    return guarded([&] {
        core_.recordUnexpected(L"IAsyncEvent slot 4");
        return E_NOTIMPL;
    });
}

HRESULT AsyncEventService::UnusedSlot6() {
    return guarded([&] {
        core_.recordUnexpected(L"IAsyncEvent slot 6");
        return E_NOTIMPL;
    });
}

}  // namespace host
