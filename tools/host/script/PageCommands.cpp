// The component's settings page: shown in the system property frame
// (page-open), or created and driven control by control (page-create ...
// page-close) the way a property frame does it.
#include "tools/host/lib/ComponentFactory.h"
#include "tools/host/lib/HResultText.h"
#include "tools/host/lib/MessagePump.h"
#include "tools/host/lib/PageControls.h"
#include "tools/host/lib/PropertyFrame.h"
#include "tools/host/lib/QuotedText.h"
#include "tools/host/script/ScriptRunner.h"

namespace host {
namespace {

constexpr const wchar_t* kPageFrameClass = L"ZvHostPageFrame";
// Used when GetPageInfo fails or reports a width or height that is not positive.
constexpr SIZE kFallbackPageSize = {320, 240};

// Makes the window that stands in for the property frame. The given size is that of the client
// area, which the page is to fill. Returns null on failure, and the caller owns the window.
HWND createPageFrame(SIZE page) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour index has to be raised by one when it is passed in place of a brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kPageFrameClass;
    // The class stays registered after its window is destroyed, so a second page-create finds it
    // there; that case counts as success.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    // A bordered popup shown without activation: visible and real, but not
    // handed to a window manager, so closing it does not wait for one (under
    // Wine without a window manager that wait is two seconds).
    RECT r = {0, 0, page.cx, page.cy};
    const DWORD style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
    // Grows the rectangle outwards by the border, which makes left and top negative. With a
    // one-pixel border 320x240 becomes -1,-1,321,241, hence the subtractions below that give
    // 322x242.
    AdjustWindowRectEx(&r, style, FALSE, 0);
    HWND frame = CreateWindowExW(WS_EX_CONTROLPARENT, kPageFrameClass, L"addinhost page", style, 40, 40, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (frame) {
        ShowWindow(frame, SW_SHOWNOACTIVATE);
        UpdateWindow(frame);
    }
    return frame;
}

// Takes ownership: the string is freed once its text is copied, so the caller must not touch it
// again. A null string prints as null, and CoTaskMemFree accepts it.
std::wstring taskText(LPOLESTR s) {
    std::wstring text = s ? quote(s) : L"null";
    CoTaskMemFree(s);
    return text;
}

}  // namespace

ISpecifyPropertyPages& ScriptRunner::pages() {
    if (!component_.pages) throw ScriptError{L"the component has no ISpecifyPropertyPages"};
    return *component_.pages;
}

// After true there is at least one page id, and the caller must free out.pElems with
// CoTaskMemFree. After false the array has already been freed and set to null, so the caller only
// returns.
bool ScriptRunner::componentPages(CAUUID& out, const wchar_t* command) {
    // Cleared first, so that a component that fails without writing its result leaves nothing
    // random to print or free.
    out.cElems = 0;
    out.pElems = nullptr;
    const HRESULT hr = pages().GetPages(&out);
    std::wstring line = std::wstring(command) + L": GetPages " + formatHResult(hr);
    if (SUCCEEDED(hr)) {
        line += L" " + std::to_wstring(out.cElems);
        // The pointer is tested as well, since a component could report a count and no array.
        for (ULONG i = 0; i < out.cElems && out.pElems; ++i) line += L" " + formatGuid(out.pElems[i]);
    }
    say(line);
    if (FAILED(hr) || out.cElems == 0 || !out.pElems) {
        CoTaskMemFree(out.pElems);
        out.pElems = nullptr;
        return false;
    }
    return true;
}

IPropertyPage& ScriptRunner::page() {
    if (!page_.page) throw ScriptError{L"no page: page-create first"};
    return *page_.page;
}

// Reads the control id from the first argument, so commands using this must have ID as their first
// word.
HWND ScriptRunner::pageControl(const Arguments& a) {
    if (!page_.frame) throw ScriptError{L"no page window: page-create first"};
    const long id = a.number(0, L"ID");
    HWND control = findControl(page_.frame, static_cast<int>(id));
    if (!control) throw ScriptError{L"no control with id " + std::to_wstring(id)};
    return control;
}

void ScriptRunner::pageOpen(const Arguments& a) {
    a.expect(0, 2, L"[MS] [ok|cancel]");
    DWORD ms = 0;
    FrameClose how = FrameClose::Cancel;
    // The words may come in either order, so "5000 ok" and "ok 5000" mean the same, and a repeated
    // kind overrides the earlier one. With no words the time is 0 and the close is Cancel.
    for (size_t i = 0; i < a.size(); ++i) {
        if (a.word(i) == L"ok") {
            how = FrameClose::Ok;
        } else if (a.word(i) == L"cancel") {
            how = FrameClose::Cancel;
        } else {
            const long n = a.number(i, L"MS");
            if (n < 0) throw ScriptError{L"MS must not be negative"};
            ms = static_cast<DWORD>(n);
        }
    }
    CAUUID uuids;
    if (!componentPages(uuids, L"page-open")) return;
    std::wstring caption = L"Component";
    if (component_.lang) {
        BSTR name = nullptr;
        // The caption copies the text, so the BSTR can be freed right after. On failure or a null
        // name the default caption stays.
        if (SUCCEEDED(component_.lang->GetExtensionName(&name)) && name) caption = name;
        SysFreeString(name);
    }
    // Falls back to the language interface when the component has no separate object pointer. No
    // reference is added here.
    IUnknown* object = component_.object ? component_.object : component_.lang;
    const FrameRun run = showPropertyFrame(connection_->mainWindow(), caption, object, uuids, ms, how);
    // Freed only after the frame has returned, because the frame was given this array.
    CoTaskMemFree(uuids.pElems);
    say(L"page-open: " + formatHResult(run.result) + (run.closedByTimer ? L" closed by timer" : L""));
}

// Runs the property frame's sequence: create, site, objects, info, window, activate, show. Each
// step is reported, and a failed one stops the command, except GetPageInfo, which only costs the
// page its own size. Whatever was set up by then stays in page_; closePage tests page, window and
// site separately, so it can clear a half-built state.
void ScriptRunner::pageCreate(const Arguments& a) {
    a.expect(0, 0, L"");
    if (page_.open()) throw ScriptError{L"a page is open: page-close first"};
    CAUUID uuids;
    if (!componentPages(uuids, L"page-create")) return;
    // Only the component's first page is driven. The id is copied out because the array is freed
    // on the next line.
    const CLSID clsid = uuids.pElems[0];
    CoTaskMemFree(uuids.pElems);

    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                  reinterpret_cast<void**>(&page_.page));
    say(L"page-create: CoCreateInstance " + formatHResult(hr));
    if (FAILED(hr)) {
        page_.page = nullptr;
        return;
    }
    // The runner keeps its own reference to the site next to the page's, and closePage releases it
    // last.
    page_.site = PageSite::create();
    hr = page_.page->SetPageSite(page_.site);
    say(L"page-create: SetPageSite " + formatHResult(hr));
    if (FAILED(hr)) return;
    IUnknown* objects[] = {component_.object ? component_.object : component_.lang};
    hr = page_.page->SetObjects(1, objects);
    say(L"page-create: SetObjects " + formatHResult(hr));
    if (FAILED(hr)) return;
    PROPPAGEINFO info = {};
    // The structure's size must be filled in before the call.
    info.cb = sizeof info;
    hr = page_.page->GetPageInfo(&info);
    SIZE size = kFallbackPageSize;
    if (SUCCEEDED(hr)) {
        // Only the size used for the window is replaced; the line printed below still shows what
        // the page reported.
        if (info.size.cx > 0 && info.size.cy > 0) size = info.size;
        say(L"page-create: GetPageInfo " + formatHResult(hr) + L" " + taskText(info.pszTitle) + L" " +
            std::to_wstring(info.size.cx) + L"x" + std::to_wstring(info.size.cy));
        // These strings are ours to free as well, though they are not printed; taskText already
        // freed the title.
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
    } else {
        say(L"page-create: GetPageInfo " + formatHResult(hr));
    }
    page_.frame = createPageFrame(size);
    if (!page_.frame) throw ScriptError{L"cannot create the page's window"};
    // In client coordinates of the frame, so the page starts at 0,0 and covers the whole client
    // area.
    RECT rect = {0, 0, size.cx, size.cy};
    // FALSE tells the page that it is not inside a modal dialog.
    hr = page_.page->Activate(page_.frame, &rect, FALSE);
    say(L"page-create: Activate " + formatHResult(hr));
    if (FAILED(hr)) return;
    hr = page_.page->Show(SW_SHOW);
    say(L"page-create: Show " + formatHResult(hr));
    pumpMessages(0);
}

void ScriptRunner::pageDump(const Arguments& a) {
    a.expect(0, 0, L"");
    if (!page_.frame) throw ScriptError{L"no page window: page-create first"};
    const std::vector<ControlInfo> controls = listControls(page_.frame);
    say(L"page-dump: " + std::to_wstring(controls.size()) + L" windows");
    for (const ControlInfo& c : controls) say(L"control: " + std::wstring(static_cast<size_t>(c.depth) * 2, L' ') + formatControl(c));
}

void ScriptRunner::pageSet(const Arguments& a) {
    a.expect(2, 2, L"ID TEXT");
    HWND control = pageControl(a);
    std::wstring error;
    if (!typeText(control, a.text(1), error)) throw ScriptError{error};
    pumpMessages(0);
    wchar_t buffer[1024] = {};
    // The answer is read back from the control, not from the argument, so a control that limits or
    // reformats its text shows what it really holds. Text beyond 1023 characters is cut.
    GetWindowTextW(control, buffer, 1024);
    say(L"page-set: " + a.word(0) + L" " + quote(buffer));
}

void ScriptRunner::pageSelect(const Arguments& a) {
    a.expect(2, 2, L"ID INDEX");
    HWND control = pageControl(a);
    std::wstring error;
    if (!selectItem(control, static_cast<int>(a.number(1, L"INDEX")), error)) throw ScriptError{error};
    pumpMessages(0);
    // The listing starts at the control's direct parent, which need not be the frame, and the
    // entry is matched by window handle. The selection printed is thus the one the control has
    // after the change.
    for (const ControlInfo& c : listControls(GetParent(control)))
        if (c.window == control) say(L"page-select: " + a.word(0) + L" selection=" + std::to_wstring(c.selection));
}

void ScriptRunner::pageCheck(const Arguments& a) {
    a.expect(2, 2, L"ID 0|1");
    HWND control = pageControl(a);
    const long state = a.number(1, L"0|1");
    if (state != 0 && state != 1) throw ScriptError{L"page-check: state is 0 or 1"};
    std::wstring error;
    if (!setChecked(control, state == 1, error)) throw ScriptError{error};
    pumpMessages(0);
    // The state comes from the button after the messages ran, so a handler that reverted the
    // change is visible here.
    say(L"page-check: " + a.word(0) + L" checked=" + std::to_wstring(SendMessageW(control, BM_GETCHECK, 0, 0)));
}

void ScriptRunner::pageClick(const Arguments& a) {
    a.expect(1, 1, L"ID");
    HWND control = pageControl(a);
    std::wstring error;
    if (!clickButton(control, error)) throw ScriptError{error};
    pumpMessages(0);
    say(L"page-click: " + a.word(0));
}

void ScriptRunner::pageDirty(const Arguments& a) {
    a.expect(0, 0, L"");
    // The HRESULT itself is the answer: S_OK means the page has unapplied changes, S_FALSE that it
    // has none.
    say(L"page-dirty: " + formatHResult(page().IsPageDirty()));
}

void ScriptRunner::pageStatus(const Arguments& a) {
    a.expect(0, 0, L"");
    if (!page_.site) throw ScriptError{L"no page: page-create first"};
    // Copied before the list is cleared, so each page-status shows the notifications since the
    // previous one, and "none" if there were none.
    const std::vector<DWORD> changes = page_.site->statusChanges();
    page_.site->clearStatusChanges();
    std::wstring line = L"page-status:";
    for (size_t i = 0; i < changes.size(); ++i) line += (i ? L", " : L" ") + formatPageStatus(changes[i]);
    if (changes.empty()) line += L" none";
    say(line);
}

void ScriptRunner::pageApply(const Arguments& a) {
    a.expect(0, 0, L"");
    say(L"page-apply: " + formatHResult(page().Apply()));
}

void ScriptRunner::pageClose(const Arguments& a) {
    a.expect(0, 0, L"");
    if (!page_.open()) throw ScriptError{L"no page is open"};
    closePage(false);
}

// Serves page-close and, with quiet set, the destructor. The page is told to deactivate while its
// parent window still exists, then to drop the objects and the site. A failing call does not stop
// the later ones. Each pointer is set to null once released, so a second call does nothing.
void ScriptRunner::closePage(bool quiet) {
    if (page_.page) {
        const HRESULT d = page_.page->Deactivate();
        const HRESULT o = page_.page->SetObjects(0, nullptr);
        const HRESULT s = page_.page->SetPageSite(nullptr);
        // Zero means this was the last reference; a higher count points to something that still
        // holds the page.
        const ULONG left = page_.page->Release();
        page_.page = nullptr;
        if (!quiet) {
            say(L"page-close: Deactivate " + formatHResult(d));
            say(L"page-close: SetObjects " + formatHResult(o));
            say(L"page-close: SetPageSite " + formatHResult(s));
            say(L"page-close: Release " + std::to_wstring(left));
        }
    }
    if (page_.frame) {
        DestroyWindow(page_.frame);
        page_.frame = nullptr;
    }
    if (page_.site) {
        // Asked after the page was told to let go of the site and before our own Release, so a
        // count above zero shows references that were not given back.
        if (!quiet) say(L"page-close: site refs " + std::to_wstring(page_.site->pageRefs()));
        page_.site->Release();
        page_.site = nullptr;
    }
}

}  // namespace host
