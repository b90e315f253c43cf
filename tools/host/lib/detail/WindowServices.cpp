// IExtWndsSupport gives the main window; IStatusLine is only held by
// components. Calls into slots nobody calls are recorded as mistakes.
#include "tools/host/lib/detail/ConnectionCore.h"

namespace host {

HRESULT WndsSupportService::GetMainWindow(HWND* window) {
    return guarded([&] {
        if (!window) return E_POINTER;
        *window = core_.window;
        return core_.window ? S_OK : E_FAIL;
    });
}

HRESULT WndsSupportService::UnusedSlot4() {
    return guarded([&] {
        core_.recordUnexpected(L"IExtWndsSupport slot 4");
        return E_NOTIMPL;
    });
}

HRESULT WndsSupportService::UnusedSlot5() {
    return guarded([&] {
        core_.recordUnexpected(L"IExtWndsSupport slot 5");
        return E_NOTIMPL;
    });
}

HRESULT StatusLineService::UnusedSlot3() {
    return guarded([&] {
        core_.recordUnexpected(L"IStatusLine slot 3");
        return E_NOTIMPL;
    });
}

HRESULT StatusLineService::UnusedSlot4() {
    return guarded([&] {
        core_.recordUnexpected(L"IStatusLine slot 4");
        return E_NOTIMPL;
    });
}

}  // namespace host
