/*
 * Shows three settings of a component in a COM property page built from plain Win32 controls. The
 * host supplies the object through SetObjects, and Activate then creates the window and fills the
 * controls from it. User edits arrive as WM_COMMAND in windowProc, pass through onCommand and mark
 * the page dirty, which is reported to the site. Apply carries the control values back to the
 * object and clears the mark. Activate fails unless SetObjects has succeeded before.
 */
#include "ProbePage.h"

#include <cwchar>
#include <initializer_list>
#include <string>

#include "ProbeIds.h"
#include "ProbeServer.h"

namespace probe {
namespace {

constexpr const wchar_t* kClassName = L"HostProbePage";
extern "C" IMAGE_DOS_HEADER __ImageBase;
// The linker places __ImageBase at the start of this module, and that address is its HINSTANCE. No
// handle has to be passed in from DllMain.
HINSTANCE module() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

bool registerClass() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = module();
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    // The class stays registered after a page closes, so finding it already there on a later
    // activation counts as success.
    return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// For a child window the menu parameter carries the control id, which WM_COMMAND and the
// GetDlgItem family use later.
HWND child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module(), nullptr);
}

}  // namespace

ProbePage::ProbePage() { objectCreated(); }

ProbePage::~ProbePage() {
    // The window stores a raw pointer to this page, so it must be gone before the page is.
    Deactivate();
    if (settings_) settings_->Release();
    if (site_) site_->Release();
    objectDestroyed();
}

HRESULT ProbePage::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IPropertyPage)) return E_NOINTERFACE;
    *out = static_cast<IPropertyPage*>(this);
    AddRef();
    return S_OK;
}

ULONG ProbePage::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG ProbePage::Release() {
    const long left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT ProbePage::SetPageSite(IPropertyPageSite* site) {
    // Taking the new reference before dropping the old one keeps the site alive when the same
    // pointer is set twice.
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
}

// Only the first object is used. A count of 0 detaches the page, and after a failure settings_
// stays null, which makes Activate and Apply return E_UNEXPECTED.
HRESULT ProbePage::SetObjects(ULONG count, IUnknown** objects) {
    if (settings_) settings_->Release();
    settings_ = nullptr;
    if (count == 0) return S_OK;
    if (!objects || !objects[0]) return E_POINTER;
    return objects[0]->QueryInterface(addin::IID_IComponentSettings, reinterpret_cast<void**>(&settings_));
}

HRESULT ProbePage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    const wchar_t title[] = L"Проба";
    // The size is in bytes and includes the terminator: 6 characters of 2 bytes make 12. The
    // caller frees the string with CoTaskMemFree; if allocation fails the title is simply null.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof title));
    if (info->pszTitle) memcpy(info->pszTitle, title, sizeof title);
    info->size.cx = 240;
    info->size.cy = 120;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT ProbePage::Activate(HWND parent, LPCRECT rect, BOOL) {
    if (!settings_ || !rect) return E_UNEXPECTED;
    if (window_) return S_OK;
    if (!registerClass()) return E_FAIL;
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, L"", WS_CHILD, rect->left, rect->top,
                              rect->right - rect->left, rect->bottom - rect->top, parent, nullptr, module(), nullptr);
    if (!window_) return E_FAIL;
    // The page pointer is stored before windowProc is installed, and the class starts out with
    // DefWindowProcW, so the page's own procedure finds the pointer from its first message.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowProc));
    child(window_, L"STATIC", L"Счётчик:", 0, 8, 10, 70, 20, kCounterLabel);
    HWND edit = child(window_, L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 80, 8, 100, 22, kCounterEdit);
    HWND combo = child(window_, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 80, 36, 100, 120, kModeCombo);
    HWND check = child(window_, L"BUTTON", L"Включено", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 64, 150, 20, kEnabledCheck);
    child(window_, L"BUTTON", L"Сброс", BS_PUSHBUTTON | WS_TABSTOP, 8, 90, 80, 24, kResetButton);
    for (const wchar_t* item : {L"Один", L"Два", L"Три"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));

    long counter = 0, mode = 0, enabled = 0;
    settings_->GetSetting0(&counter);
    settings_->GetSetting1(&mode);
    settings_->GetSetting2(&enabled);
    // Setting the edit text sends EN_CHANGE just as typing does. The flag makes markDirty ignore
    // it, so a freshly opened page is not reported as changed.
    loading_ = true;
    SetWindowTextW(edit, std::to_wstring(counter).c_str());
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(mode), 0);
    SendMessageW(check, BM_SETCHECK, enabled ? BST_CHECKED : BST_UNCHECKED, 0);
    loading_ = false;
    dirty_ = false;
    return S_OK;
}

HRESULT ProbePage::Deactivate() {
    if (window_) {
        // Detaches the page first, so messages sent while the window and its children are
        // destroyed no longer reach onCommand.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    window_ = nullptr;
    return S_OK;
}

HRESULT ProbePage::Show(UINT command) {
    if (!window_) return E_UNEXPECTED;
    ShowWindow(window_, static_cast<int>(command));
    return S_OK;
}

HRESULT ProbePage::Move(LPCRECT rect) {
    if (!window_ || !rect) return E_UNEXPECTED;
    MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT ProbePage::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT ProbePage::Apply() {
    if (!settings_) return E_UNEXPECTED;
    // With no window there are no controls to read, and an unchanged page writes nothing; both
    // count as success.
    if (!window_ || !dirty_) return S_OK;
    wchar_t text[32] = {};
    GetDlgItemTextW(window_, kCounterEdit, text, 32);
    // wcstol stops at the first character that is not part of a number: "12abc" stores 12 and an
    // empty field stores 0.
    settings_->SetSetting0(wcstol(text, nullptr, 10));
    settings_->SetSetting1(static_cast<long>(SendDlgItemMessageW(window_, kModeCombo, CB_GETCURSEL, 0, 0)));
    settings_->SetSetting2(IsDlgButtonChecked(window_, kEnabledCheck) == BST_CHECKED ? 1 : 0);
    dirty_ = false;
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_CLEAN);
    return S_OK;
}

HRESULT ProbePage::Help(LPCOLESTR) { return E_NOTIMPL; }
HRESULT ProbePage::TranslateAccelerator(MSG*) { return S_FALSE; }

void ProbePage::markDirty() {
    if (loading_) return;
    dirty_ = true;
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

void ProbePage::onCommand(int id, int code) {
    if ((id == kCounterEdit && code == EN_CHANGE) || (id == kModeCombo && code == CBN_SELCHANGE) ||
        (id == kEnabledCheck && code == BN_CLICKED)) {
        markDirty();
    } else if (id == kResetButton && code == BN_CLICKED) {
        // Resets only the counter. Changing the text sends EN_CHANGE, which comes back through
        // onCommand and marks the page dirty, so no direct call is needed.
        SetDlgItemTextW(window_, kCounterEdit, L"0");
    }
}

LRESULT CALLBACK ProbePage::windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* page = reinterpret_cast<ProbePage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The low word of WM_COMMAND's wParam is the control id and the high word its notification
    // code.
    if (page && message == WM_COMMAND) page->onCommand(LOWORD(w), HIWORD(w));
    return DefWindowProcW(window, message, w, l);
}

}  // namespace probe
