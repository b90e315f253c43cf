#include "tools/host/lib/PropertyFrame.h"

#include <olectl.h>

#include <cwchar>

namespace host {
namespace {

// The running frame's closing state; one frame at a time on this thread.
struct Closer {
    HWND owner = nullptr;
    FrameClose how = FrameClose::Cancel;
    int attempts = 0;
    bool fired = false;
};
thread_local Closer* tlsCloser = nullptr;

bool isDialog(HWND w) {
    wchar_t name[16] = {};
    GetClassNameW(w, name, 16);
    return wcscmp(name, L"#32770") == 0;
}

// The frame is a visible dialog of this thread: owned by the owner we gave
// (Windows), or without an owner (Wine).
BOOL CALLBACK findFrame(HWND w, LPARAM param) {
    HWND* found = reinterpret_cast<HWND*>(param);
    HWND owner = GetWindow(w, GW_OWNER);
    if (IsWindowVisible(w) && isDialog(w) && (owner == tlsCloser->owner || owner == nullptr)) {
        *found = w;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK closeTick(HWND, UINT, UINT_PTR, DWORD) {
    Closer* c = tlsCloser;
    if (!c) return;
    HWND frame = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findFrame, reinterpret_cast<LPARAM>(&frame));
    if (!frame) return;
    c->fired = true;
    // First the button a user would press; if the frame is still there on
    // later ticks, close it.
    if (c->attempts++ == 0)
        PostMessageW(frame, WM_COMMAND, MAKEWPARAM(c->how == FrameClose::Ok ? IDOK : IDCANCEL, BN_CLICKED), 0);
    else
        PostMessageW(frame, WM_CLOSE, 0, 0);
}

}  // namespace

FrameRun showPropertyFrame(HWND owner, const std::wstring& caption, IUnknown* object, const CAUUID& pages,
                           DWORD autoCloseMs, FrameClose how) {
    FrameRun run;
    Closer closer;
    closer.owner = owner;
    closer.how = how;
    Closer* previous = tlsCloser;
    UINT_PTR timer = 0;
    if (autoCloseMs > 0) {
        tlsCloser = &closer;
        timer = SetTimer(nullptr, 0, autoCloseMs, closeTick);
    }
    IUnknown* objects[] = {object};
    run.result = OleCreatePropertyFrame(owner, 0, 0, caption.c_str(), 1, objects, pages.cElems, pages.pElems,
                                        GetUserDefaultLCID(), 0, nullptr);
    if (timer) KillTimer(nullptr, timer);
    tlsCloser = previous;
    run.closedByTimer = closer.fired;
    return run;
}

}  // namespace host
