// Commands about windows that appear while later calls run: on-window arms an
// action for the watcher thread, on-window-wait lets time pass until the
// armed actions are done.
#include "tools/host/lib/MessagePump.h"
#include "tools/host/lib/QuotedText.h"
#include "tools/host/script/ScriptRunner.h"

namespace host {
namespace {

constexpr long kLongestWait = 600000;

// Throws ScriptError outside 0..kLongestWait, so a negative number never reaches the cast, where
// it would turn into a huge wait.
DWORD windowMilliseconds(const Arguments& a, size_t i) {
    const long ms = a.number(i, L"MS");
    if (ms < 0 || ms > kLongestWait) throw ScriptError{L"MS must be 0.." + std::to_wstring(kLongestWait)};
    return static_cast<DWORD>(ms);
}

}  // namespace

// The whole line is checked before arm is called, so a line with a usage error arms nothing.
void ScriptRunner::onWindow(const Arguments& a) {
    const wchar_t* usage = L"CAPTION press BUTTON [within MS] | CAPTION close [within MS]";
    a.expect(2, 5, usage);
    WindowAction action;
    action.caption = a.text(0);
    if (action.caption.empty() || action.caption.find_first_not_of(L" \t") == std::wstring::npos)
        throw ScriptError{L"on-window needs a caption"};
    // Index of the first word after the action: 2 for close, 3 for press, whose button takes one
    // more. "CAPTION close within 500" has 4 words, which is next + 2.
    size_t next = 2;
    if (a.word(1) == L"press") {
        // expect lets two words through, enough for close but not for press.
        if (a.size() < 3) throw ScriptError{std::wstring(L"usage: on-window ") + usage};
        action.kind = WindowAction::Kind::Press;
        action.button = a.text(2);
        next = 3;
    } else if (a.word(1) == L"close") {
        action.kind = WindowAction::Kind::Close;
    } else {
        throw ScriptError{L"on-window: press or close, not " + a.word(1)};
    }
    if (a.size() > next) {
        if (a.word(next) != L"within" || a.size() != next + 2) throw ScriptError{std::wstring(L"usage: on-window ") + usage};
        action.within = windowMilliseconds(a, next + 1);
    } else if (a.size() != next) {
        throw ScriptError{std::wstring(L"usage: on-window ") + usage};
    }
    windows_.arm(action);
    say(L"on-window: armed " + quote(action.caption) +
        (action.kind == WindowAction::Kind::Press ? L" press " + quote(action.button) : std::wstring(L" close")) +
        L" within " + std::to_wstring(action.within) + L" ms");
}

void ScriptRunner::onWindowWait(const Arguments& a) {
    a.expect(0, 1, L"[MS]");
    // With 0 the loop below never runs, and the command just reports what is armed.
    const DWORD limit = a.size() ? windowMilliseconds(a, 0) : 60000;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const DWORD start = GetTickCount();
    // Messages keep flowing meanwhile: the windows may belong to timers.
    while (windows_.armed() && GetTickCount() - start < limit) pumpMessages(WindowWatcher::kPollMs);
    // Read once, so the test and the printed number agree even if an action finishes in between.
    const size_t left = windows_.armed();
    say(left ? L"on-window-wait: " + std::to_wstring(left) + L" still armed after " + std::to_wstring(limit) + L" ms"
             : std::wstring(L"on-window-wait: none armed"));
}

// Writes to out_ directly because say calls this first; going through say would recurse.
void ScriptRunner::flushWindowReports() {
    for (const std::wstring& report : windows_.takeReports()) out_.line(report);
}

// Disarming comes before the flush so that the reports on dropped actions are still printed.
void ScriptRunner::finish() {
    windows_.disarm(L"the script ended");
    flushWindowReports();
}

}  // namespace host
