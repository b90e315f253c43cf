/*
 * Waits for windows of this process to appear and closes them or presses one of their buttons, so
 * that a blocked main thread can go on unattended. arm() queues an action and starts a worker
 * thread, which calls poll() at intervals until the destructor signals the stop event. poll()
 * copies the shared lists under the mutex, works on the windows without it and merges the results
 * under it again. Outcomes gather as report lines until takeReports() collects them.
 */
#include "tools/host/lib/WindowWatcher.h"

#include <algorithm>

#include "tools/host/lib/QuotedText.h"

namespace host {
namespace {

// InternalGetWindowText reads the text without sending WM_GETTEXT: the
// watcher must never wait for the main thread, which may be busy in a call
// that does not process messages.
std::wstring readText(HWND window) {
    // Longer texts are cut to the buffer, and a failure gives an empty string.
    wchar_t buffer[1024];
    const int length = InternalGetWindowText(window, buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
    return std::wstring(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

std::wstring className(HWND window) {
    wchar_t buffer[64];
    const int length = GetClassNameW(window, buffer, static_cast<int>(sizeof buffer / sizeof buffer[0]));
    return std::wstring(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

// Ignores case by the invariant locale, so the outcome does not depend on the user's language.
bool sameText(const std::wstring& a, const std::wstring& b) {
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::wstring trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r\n");
    // Blank text has to return here, because the substr below needs a first and a last character.
    if (first == std::wstring::npos) return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

BOOL CALLBACK collectTop(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Visible windows of this process only, so a dialog of another program with the same caption
    // is left alone.
    if (process == GetCurrentProcessId() && IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

BOOL CALLBACK collectChild(HWND window, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

std::vector<HWND> children(HWND window) {
    std::vector<HWND> found;
    // EnumChildWindows also descends into children of children, so controls inside nested panels
    // are found.
    EnumChildWindows(window, collectChild, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Message boxes keep hidden buttons for the kinds they do not show.
bool isButton(HWND window) { return IsWindowVisible(window) && sameText(className(window), L"Button"); }

// The texts a person reads in the window: its static controls, not icons or pictures.
std::wstring shownTexts(HWND window) {
    std::wstring out;
    for (HWND child : children(window)) {
        if (!sameText(className(child), L"Static")) continue;
        // The mask strips the other style bits, leaving the kind of static control to compare.
        const LONG type = GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK;
        if (type == SS_ICON || type == SS_BITMAP || type == SS_ENHMETAFILE) continue;
        const std::wstring text = readText(child);
        if (!text.empty()) out += L" " + quote(text);
    }
    // Each text brought its own leading space, so the result can be appended to a report as it is:
    // text "Save changes?".
    return out.empty() ? out : L" text" + out;
}

std::wstring buttonList(HWND window) {
    std::wstring out;
    for (HWND child : children(window))
        if (isButton(child)) out += (out.empty() ? L"" : L", ") + quote(buttonLabel(readText(child)));
    return out.empty() ? L"none" : out;
}

HWND findButton(HWND window, const std::wstring& wanted) {
    // A # with something after it selects by control id, so #2 finds the button with id 2 in any
    // language. A lone # is taken as a label.
    const bool byId = wanted.size() > 1 && wanted[0] == L'#';
    const long id = byId ? wcstol(wanted.c_str() + 1, nullptr, 10) : 0;
    for (HWND child : children(window)) {
        if (!isButton(child)) continue;
        // Labels are compared without mnemonic marks, outer blanks or case, so yes finds &Yes. The
        // first visible match wins.
        if (byId ? GetDlgCtrlID(child) == id : sameText(trimmed(buttonLabel(readText(child))), trimmed(wanted)))
            return child;
    }
    return nullptr;
}

}  // namespace

std::wstring windowText(HWND window) { return readText(window); }

// Removes mnemonic marks as they appear on screen: &Save becomes Save, R&&D becomes R&D, and a
// single & at the end is dropped.
std::wstring buttonLabel(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;  // "&&" stands for one '&'
        else if (text[i] == L'&') continue;
        out += text[i];
    }
    return out;
}

// Unlike button labels, captions are compared with case. A trailing * asks for a prefix, and
// blanks before it are trimmed: "Error *" also matches "Errors". A * alone matches any caption,
// even an empty one.
bool captionMatches(const std::wstring& pattern, const std::wstring& caption) {
    const std::wstring want = trimmed(pattern), have = trimmed(caption);
    if (!want.empty() && want.back() == L'*') {
        const std::wstring start = trimmed(want.substr(0, want.size() - 1));
        return have.compare(0, start.size(), start) == 0;
    }
    return want == have;
}

WindowWatcher::~WindowWatcher() {
    if (thread_) {
        // The thread ends only after this signal, so it has to come before the wait. The event is
        // closed last because the thread waits on it.
        SetEvent(stop_);
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
    }
    if (stop_) CloseHandle(stop_);
}

void WindowWatcher::start() {
    if (thread_) return;
    // The event must exist before the thread, which waits on it at once. It is manual-reset, so
    // the stop signal stays set.
    stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &WindowWatcher::threadMain, this, 0, nullptr);
}

void WindowWatcher::arm(const WindowAction& action) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The id lets poll() find this entry again after working on a copy of the list.
        armed_.push_back(Armed{action, GetTickCount(), ++nextId_});
    }
    start();
}

std::vector<std::wstring> WindowWatcher::takeReports() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::wstring> out;
    // The swap empties the list, so each report is handed out once.
    out.swap(reports_);
    return out;
}

size_t WindowWatcher::armed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return armed_.size();
}

void WindowWatcher::disarm(const std::wstring& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Actions still waiting are reported before they are dropped, so none disappears without a
    // trace.
    for (const Armed& a : armed_) reports_.push_back(L"on-window: " + quote(a.action.caption) + L" not seen (" + reason + L")");
    armed_.clear();
}

DWORD WINAPI WindowWatcher::threadMain(void* self) {
    // The wait doubles as the pause between polls: a timeout means that no stop was asked for, and
    // any other result ends the loop.
    auto* watcher = static_cast<WindowWatcher*>(self);
    while (WaitForSingleObject(watcher->stop_, kPollMs) == WAIT_TIMEOUT) watcher->poll();
    return 0;
}

void WindowWatcher::poll() {
    std::vector<Armed> todo;
    std::vector<HWND> handled;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A window that is gone or hidden is forgotten, so that it can be served again when it is
        // next shown, or when its handle is reused.
        handled_.erase(std::remove_if(handled_.begin(), handled_.end(), [](HWND h) { return !IsWindow(h) || !IsWindowVisible(h); }),
                       handled_.end());
        // Working on copies lets arm(), disarm() and takeReports() proceed while the windows are
        // searched.
        todo = armed_;
        handled = handled_;
    }
    if (todo.empty()) return;

    std::vector<HWND> windows;
    EnumWindows(collectTop, reinterpret_cast<LPARAM>(&windows));
    const DWORD now = GetTickCount();
    std::vector<unsigned long> finished;  // ids of the actions done or given up
    std::vector<std::wstring> reports;
    std::vector<HWND> claimed = handled;  // a window serves the first action waiting for it

    for (size_t i = 0; i < todo.size(); ++i) {
        const WindowAction& action = todo[i].action;
        // Unsigned subtraction stays right when the tick count wraps: armed at 0xFFFFFFF0 and now
        // 0x10 gives 32 ms.
        const bool late = now - todo[i].armedAt >= action.within;
        HWND window = nullptr;
        for (HWND w : windows) {
            if (std::find(claimed.begin(), claimed.end(), w) == claimed.end() && captionMatches(action.caption, readText(w))) {
                window = w;
                break;
            }
        }
        if (!window) {
            // Checked after the search, so a window found in the very poll that passes the limit
            // is still served.
            if (late) {
                std::wstring seen;
                for (HWND w : windows) seen += (seen.empty() ? L"" : L", ") + quote(readText(w));
                reports.push_back(L"on-window: " + quote(action.caption) + L" not seen within " +
                                  std::to_wstring(action.within) + L" ms (windows: " + (seen.empty() ? L"none" : seen) +
                                  L")");
                finished.push_back(todo[i].id);
            }
            continue;
        }
        // Claimed for this poll even if the button is not ready yet, so a later action with the
        // same caption waits for another window.
        claimed.push_back(window);
        const std::wstring caption = quote(readText(window));
        if (action.kind == WindowAction::Kind::Close) {
            // Posting returns at once, where sending would wait for the window's thread. The
            // report therefore means that the request was posted, not that the window is already
            // gone.
            PostMessageW(window, WM_CLOSE, 0, 0);
            reports.push_back(L"on-window: " + caption + L" closed" + shownTexts(window));
            handled.push_back(window);
            finished.push_back(todo[i].id);
            continue;
        }
        HWND button = findButton(window, action.button);
        // A missing or disabled button is no failure yet: the action stays armed and is tried
        // again until its time is up.
        if (button && IsWindowEnabled(button)) {
            // What a click sends: BN_CLICKED to the button's parent.
            PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            reports.push_back(L"on-window: " + caption + L" pressed " + quote(buttonLabel(readText(button))) +
                              shownTexts(window));
            handled.push_back(window);
            finished.push_back(todo[i].id);
        } else if (late) {
            reports.push_back(L"on-window: " + caption + L" has no " + (button ? L"enabled " : L"") + L"button " +
                              quote(action.button) + L" within " + std::to_wstring(action.within) +
                              L" ms (buttons: " + buttonList(window) + L")");
            // The window is not added to handled here, so another action can still take it in a
            // later poll.
            finished.push_back(todo[i].id);
        }
    }

    std::lock_guard<std::mutex> lock(mutex_);
    // Matched by id, not by position, because arm() or disarm() may have changed the list since it
    // was copied.
    armed_.erase(std::remove_if(armed_.begin(), armed_.end(),
                                [&](const Armed& a) {
                                    return std::find(finished.begin(), finished.end(), a.id) != finished.end();
                                }),
                 armed_.end());
    // handled began as a copy of handled_, so entries already there are skipped.
    for (HWND h : handled)
        if (std::find(handled_.begin(), handled_.end(), h) == handled_.end()) handled_.push_back(h);
    reports_.insert(reports_.end(), reports.begin(), reports.end());
}

}  // namespace host
