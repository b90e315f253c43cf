// MessagePump on Win32: PeekMessageW/TranslateMessage/DispatchMessageW until
// the queue is empty; MsgWaitForMultipleObjectsEx(QS_ALLINPUT,
// MWMO_INPUTAVAILABLE) to wait. Modeless dialogs registered with addDialog
// get their keyboard navigation through IsDialogMessageW.
#pragma once

#include <windows.h>

#include "platform/MessagePump.h"

namespace platform {

class Win32MessagePump : public MessagePump {
public:
    void processPending() override;
    bool waitForMessage(std::uint32_t timeoutMs) override;
    bool quitSeen() const override { return quitSeen_; }

    static void addDialog(HWND dialog);
    static void removeDialog(HWND dialog);

private:
    bool quitSeen_ = false;
};

}  // namespace platform
