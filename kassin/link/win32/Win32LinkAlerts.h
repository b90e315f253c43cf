// The link's message boxes on Win32: MessageBoxW, error icon, one OK button,
// modal to the application's active window (or to the owner given).
#pragma once

#include <windows.h>

#include "kassin/link/LinkAlerts.h"

namespace kassin {

class Win32LinkAlerts : public LinkAlerts {
public:
    explicit Win32LinkAlerts(HWND owner = nullptr) : owner_(owner) {}
    void Show(LinkAlert alert) override;

private:
    HWND owner_;
};

}  // namespace kassin
