// The host's way of showing a component's settings: OleCreatePropertyFrame
// over the pages the component names. It is modal; with an auto-close time
// it is closed by a timer, so it can run (and be screenshotted) unattended.
#pragma once

#include <string>

#include <windows.h>
#include <ocidl.h>

namespace host {

enum class FrameClose { Cancel, Ok };

struct FrameRun {
    HRESULT result = E_FAIL;
    bool closedByTimer = false;
};

// autoCloseMs == 0: wait for the user.
FrameRun showPropertyFrame(HWND owner, const std::wstring& caption, IUnknown* object, const CAUUID& pages,
                           DWORD autoCloseMs, FrameClose how);

}  // namespace host
