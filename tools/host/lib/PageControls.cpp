#include "tools/host/lib/PageControls.h"

#include <cwchar>

#include "tools/host/lib/QuotedText.h"

namespace host {
namespace {

std::wstring classOf(HWND w) {
    wchar_t name[128] = {};
    GetClassNameW(w, name, 128);
    return name;
}

// Ignores case, as Windows does for class names, but needs the whole name: a control registered
// under a class name of its own does not count as an "Edit" even if it behaves like one.
bool isClass(HWND w, const wchar_t* name) { return _wcsicmp(classOf(w).c_str(), name) == 0; }

// WM_GETTEXTLENGTH may report more than the real length, so it only sizes the buffer and the count
// from WM_GETTEXT decides the result. For "abc" the buffer holds 4 characters, 3 are copied, and
// the resize drops the terminator.
std::wstring textOf(HWND w) {
    const int n = static_cast<int>(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0));
    if (n <= 0) return {};
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    const int got = static_cast<int>(SendMessageW(w, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(text.data())));
    text.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return text;
}

bool isCheckable(HWND w) {
    if (!isClass(w, L"Button")) return false;
    // The button type is a number in the low style bits, not a set of flags, so it must be masked
    // and compared whole. BS_AUTORADIOBUTTON is 9, which shares a bit with BS_DEFPUSHBUTTON, 1.
    switch (GetWindowLongW(w, GWL_STYLE) & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return true;
    default: return false;
    }
}

std::wstring itemText(HWND w, bool combo, int i) {
    // An index the list rejects gives -1 here and so reads as an empty string, the same as an item
    // without text.
    const int n = static_cast<int>(SendMessageW(w, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
    if (n <= 0) return {};
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    const int got = static_cast<int>(
        SendMessageW(w, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data())));
    text.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return text;
}

// The width of the control's text as the control draws it: its own font, the
// longest of its lines, "&" as a mnemonic unless the label says otherwise.
int measureText(HWND w, const std::wstring& text) {
    HDC dc = GetDC(w);
    if (!dc) return -1;
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(w, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT r = {0, 0, 0, 0};
    UINT flags = DT_CALCRECT | DT_LEFT;
    if (isClass(w, L"Static") && (GetWindowLongW(w, GWL_STYLE) & SS_NOPREFIX)) flags |= DT_NOPREFIX;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
    if (old) SelectObject(dc, old);
    ReleaseDC(w, dc);
    return static_cast<int>(r.right - r.left);
}

bool showsText(HWND w) {
    if (isClass(w, L"Button")) return true;
    if (!isClass(w, L"Static")) return false;
    switch (GetWindowLongW(w, GWL_STYLE) & SS_TYPEMASK) {
    case SS_BITMAP:
    case SS_ICON:
    case SS_ENHMETAFILE:
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
    case SS_ETCHEDFRAME:
    case SS_OWNERDRAW: return false;
    default: return true;
    }
}

void readItems(ControlInfo& c) {
    const bool combo = isClass(c.window, L"ComboBox");
    if (!combo && !isClass(c.window, L"ListBox")) return;
    c.hasItems = true;
    const int count = static_cast<int>(SendMessageW(c.window, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) c.items.push_back(itemText(c.window, combo, i));
    // With nothing selected the control answers -1, which matches the default of the field.
    c.selection = static_cast<int>(SendMessageW(c.window, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
}

void collect(HWND root, HWND parent, int depth, std::vector<ControlInfo>& out) {
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        ControlInfo c;
        c.window = w;
        c.depth = depth;
        c.id = GetDlgCtrlID(w);
        c.className = classOf(w);
        c.text = textOf(w);
        RECT r = {};
        GetWindowRect(w, &r);
        MapWindowPoints(HWND_DESKTOP, root, reinterpret_cast<POINT*>(&r), 2);
        c.rect = r;
        c.enabled = IsWindowEnabled(w) != 0;
        c.visible = IsWindowVisible(w) != 0;
        if (isCheckable(w)) c.checked = static_cast<int>(SendMessageW(w, BM_GETCHECK, 0, 0));
        readItems(c);
        if (!c.text.empty() && showsText(w)) c.textWidth = measureText(w, c.text);
        const bool combo = c.hasItems && isClass(w, L"ComboBox");
        out.push_back(c);
        if (!combo) collect(root, w, depth + 1, out);
    }
}

void notifyParent(HWND control, WORD code) {
    // The low word carries the id and the high word the code: id 101 with CBN_SELCHANGE (1) gives
    // 0x00010065. Needed because setting a selection by message does not make the control notify
    // its parent.
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                 reinterpret_cast<LPARAM>(control));
}

bool checkWindow(HWND control, std::wstring& error) {
    if (!control || !IsWindow(control)) {
        error = L"no such control";
        return false;
    }
    return true;
}

}  // namespace

std::vector<ControlInfo> listControls(HWND root) {
    std::vector<ControlInfo> out;
    if (root && IsWindow(root)) collect(root, root, 0, out);
    return out;
}

std::wstring formatControl(const ControlInfo& c) {
    std::wstring line = std::to_wstring(c.id) + L" " + c.className + L" " + quote(c.text);
    line += L" at " + std::to_wstring(c.rect.left) + L"," + std::to_wstring(c.rect.top) + L" " +
            std::to_wstring(c.rect.right - c.rect.left) + L"x" + std::to_wstring(c.rect.bottom - c.rect.top);
    line += c.enabled ? L" enabled" : L" disabled";
    line += c.visible ? L" visible" : L" hidden";
    if (c.checked >= 0) line += L" checked=" + std::to_wstring(c.checked);
    if (c.hasItems) {
        line += L" items=[";
        for (size_t i = 0; i < c.items.size(); ++i) line += (i ? L"," : L"") + quote(c.items[i]);
        line += L"] selection=" + std::to_wstring(c.selection);
    }
    if (c.textWidth >= 0) line += L" text-width=" + std::to_wstring(c.textWidth);
    return line;
}

// Ids need not be unique, and the first match in walk order wins. Each call walks the whole tree
// again; the null for an unknown id becomes "no such control" in the functions below.
HWND findControl(HWND root, int id) {
    for (const ControlInfo& c : listControls(root))
        if (c.id == id) return c.window;
    return nullptr;
}

bool typeText(HWND control, const std::wstring& text, std::wstring& error) {
    if (!checkWindow(control, error)) return false;
    if (isClass(control, L"Edit")) {
        // 0 to -1 selects the whole text, so the next message replaces it instead of inserting at
        // the caret; TRUE lets the user undo the change.
        SendMessageW(control, EM_SETSEL, 0, -1);
        SendMessageW(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        return true;
    }
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (isClass(control, L"ComboBox")) notifyParent(control, CBN_EDITCHANGE);
    return true;
}

bool selectItem(HWND control, int index, std::wstring& error) {
    if (!checkWindow(control, error)) return false;
    if (isClass(control, L"ComboBox")) {
        const int count = static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
        // -1 is allowed and clears the selection. CB_SETCURSEL answers with its error value for -1
        // too, so the range is checked beforehand: a list of 3 accepts -1 to 2.
        if (index < -1 || index >= count) {
            error = L"no item " + std::to_wstring(index) + L" (the list has " + std::to_wstring(count) + L")";
            return false;
        }
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        notifyParent(control, CBN_SELCHANGE);
        return true;
    }
    if (isClass(control, L"ListBox")) {
        const int count = static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
        if (index < -1 || index >= count) {
            error = L"no item " + std::to_wstring(index) + L" (the list has " + std::to_wstring(count) + L")";
            return false;
        }
        SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        if (GetWindowLongW(control, GWL_STYLE) & LBS_NOTIFY) notifyParent(control, LBN_SELCHANGE);
        return true;
    }
    error = L"not a combo or list box";
    return false;
}

bool setChecked(HWND control, bool checked, std::wstring& error) {
    if (!checkWindow(control, error)) return false;
    if (!isCheckable(control)) {
        error = L"not a check box or radio button";
        return false;
    }
    const bool now = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Clicked only on a difference, since a click on an automatic check box toggles it and would
    // undo a state that is already right. BM_SETCHECK would set the mark without the BN_CLICKED
    // the page reacts to.
    if (now != checked) SendMessageW(control, BM_CLICK, 0, 0);
    return true;
}

bool clickButton(HWND control, std::wstring& error) {
    if (!checkWindow(control, error)) return false;
    if (!isClass(control, L"Button")) {
        error = L"not a button";
        return false;
    }
    // If the page's click handler opens a modal dialog, this call does not return until that
    // dialog is closed.
    SendMessageW(control, BM_CLICK, 0, 0);
    return true;
}

}  // namespace host
