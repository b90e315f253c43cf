// Presses a button of a window that appears later, a modal one included: a
// call that shows a message box or a wait dialog does not return until the
// window closes, so the action is armed before the call and a watcher thread
// carries it out while the call runs. The thread only looks and posts
// (WM_COMMAND as a click would send, or WM_CLOSE); the window's own thread
// handles the message in its modal loop.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace host {

struct WindowAction {
    enum class Kind { Press, Close };
    // The window's caption, compared without leading and trailing blanks; a
    // trailing '*' matches every caption that starts with the rest.
    std::wstring caption;
    Kind kind = Kind::Press;
    // Press: the button's text without its '&' marks, in any letter case, or
    // "#N" for the button with control ID N (IDOK is 1, IDCANCEL 2).
    std::wstring button;
    DWORD within = 30000;  // ms from arming; then it is given up and reported
};

class WindowWatcher {
public:
    WindowWatcher() = default;
    ~WindowWatcher();  // stops the thread; actions still armed are dropped
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;

    // Actions run in the order they were armed: two for the same caption
    // act on two windows, one after the other.
    void arm(const WindowAction& action);
    // What happened since the last call, one line each:
    //   on-window: "Caption" pressed "OK" text "message"
    //   on-window: "Caption" closed text "..."
    //   on-window: "Caption" not seen within 500 ms (windows: "a", "b")
    //   on-window: "Caption" has no button "Да" within 500 ms (buttons: "OK")
    std::vector<std::wstring> takeReports();
    size_t armed() const;
    // Drops the armed actions, reporting each as not seen because of REASON.
    void disarm(const std::wstring& reason);

    // The poll period of the thread.
    static constexpr DWORD kPollMs = 50;

private:
    struct Armed {
        WindowAction action;
        DWORD armedAt;
        unsigned long id;
    };
    static DWORD WINAPI threadMain(void* self);
    void poll();
    void start();

    mutable std::mutex mutex_;
    std::vector<Armed> armed_;
    unsigned long nextId_ = 0;
    std::vector<std::wstring> reports_;
    std::vector<HWND> handled_;  // windows an action has acted on, while they are shown
    HANDLE thread_ = nullptr;
    HANDLE stop_ = nullptr;
};

// Text of a window (GetWindowText), and the '&'-free text of a button.
std::wstring windowText(HWND window);
std::wstring buttonLabel(const std::wstring& text);
// Caption matching as WindowAction describes it.
bool captionMatches(const std::wstring& pattern, const std::wstring& caption);

}  // namespace host
