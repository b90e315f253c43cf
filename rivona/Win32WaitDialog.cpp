/*
 * Runs a modeless popup window with a bold prompt, a hidden red warning line and one button, and
 * reports the cashier's wish to stop through a bool owned by the caller. The window is built by
 * the first call that needs its handle, then shown and hidden again until the object dies. Window
 * messages reach the object through the pointer kept in GWLP_USERDATA, and the button click, Esc
 * and the close box meet in one handler that sets the flag. Showing the window resets the prompt,
 * the warning and the button, so each wait starts from the same state.
 */
#include "rivona/Win32WaitDialog.h"

#include "frame/com/Module.h"
#include "frame/com/PageControls.h"
#include "platform/win32/Win32MessagePump.h"

namespace rivona {
namespace {

using frame::com::makeControl;

const wchar_t kClassName[] = L"RivonaWaitForm";
const wchar_t kCaption[] = L"Информация ";
const wchar_t kText[] = L"        Для запроса и вывода чека\r\nнажмите на ККМ клавиши \"ФЦ\" и \"ВВ\"";
const wchar_t kNoLinkText[] = L"Нет связи с ККМ";
const wchar_t kPrintingText[] = L"Печать чека…";
const COLORREF kNoLinkColour = RGB(192, 0, 0);
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
const DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_CONTROLPARENT;

// The BUTTON class's own window procedure, under the Cancel button's subclass.
WNDPROC g_buttonProc = nullptr;

}  // namespace

// Keeps a reference, so the caller's flag must outlive the dialog. The dialog only ever sets it to
// true; clearing it before a new wait is left to the caller.
Win32WaitDialog::Win32WaitDialog(bool& cancel) : cancel_(cancel) {}

// The library is being freed: the class goes too, so that a later load
// registers it again with its new window procedure.
Win32WaitDialog::~Win32WaitDialog() {
    // The window goes first because Windows refuses to unregister a class that still has windows.
    Destroy();
    UnregisterClassW(kClassName, frame::com::moduleHandle());
}

// A failed creation leaves window_ empty, so the next call tries again.
HWND Win32WaitDialog::Handle() {
    if (!window_) Create();
    return window_.get();
}

bool Win32WaitDialog::Create() {
    HINSTANCE instance = frame::com::moduleHandle();
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, kClassName, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Win32WaitDialog::WindowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        // Win32 takes a system colour index plus one here, so that index 0 is not mistaken for a
        // null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        if (!RegisterClassExW(&wc)) return false;
    }
    // The constants give the client area; the frame and caption are added around it, so the
    // control positions below do not depend on the theme's border sizes.
    RECT r = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    // The last argument travels in CREATESTRUCT to WM_NCCREATE, where WindowProc stores it as the
    // window's object pointer.
    window_.reset(
        CreateWindowExW(kExStyle, kClassName, kCaption, kStyle, x, y, w, h, nullptr, nullptr, instance, this));
    if (!window_) return false;
    font_ = frame::com::makePageFont();
    bold_ = frame::com::makePageFont(true);
    SendMessageW(window_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    HWND image = makeControl(window_.get(), L"STATIC", nullptr, SS_ICON | SS_CENTERIMAGE, kInfoIcon, 8, 16, 64, 64,
                             font_.get());
    SendMessageW(image, STM_SETICON,
                 reinterpret_cast<WPARAM>(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_INFORMATION))), 0);
    prompt_ = makeControl(window_.get(), L"STATIC", kText, SS_LEFT, kPromptLabel, 80, 14, 250, 30, bold_.get());
    // Between the label and the button; hidden and empty until the register
    // goes silent, so that nothing reads its text meanwhile.
    noLink_ = makeControl(window_.get(), L"STATIC", L"", SS_CENTER, kNoLinkLabel, 80, 44, 250, 14, bold_.get());
    ShowWindow(noLink_, SW_HIDE);
    button_ = makeControl(window_.get(), L"BUTTON", L"Отмена", BS_DEFPUSHBUTTON | WS_TABSTOP, kCancelButton, 168,
                          60, 75, 25, font_.get());
    // ButtonProc finds its object here, separately from the parent window's own pointer.
    SetWindowLongPtrW(button_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    g_buttonProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32WaitDialog::ButtonProc)));
    return true;
}

void Win32WaitDialog::Destroy() {
    if (window_) {
        platform::Win32MessagePump::removeDialog(window_.get());
        // Destroying the window still sends it messages; with the pointers cleared, both
        // procedures pass them to the default handling and leave this object alone.
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
        if (button_) SetWindowLongPtrW(button_, GWLP_USERDATA, 0);
    }
    window_.reset();
    // The fonts are released only after the window, since its controls draw with them until then.
    font_.reset();
    bold_.reset();
    button_ = nullptr;
    prompt_ = nullptr;
    noLink_ = nullptr;
}

void Win32WaitDialog::Show() {
    if (!Handle()) return;
    // Centred each time: the screen may have changed since it was made.
    RECT r;
    GetWindowRect(window_.get(), &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The size is kept and only the position changes: on a screen 1920 wide, a window 344 wide
    // goes to x = (1920 - 344) / 2 = 788.
    SetWindowPos(window_.get(), HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE);
    ShowNoLink(false);
    printing_ = false;
    SetWindowTextW(prompt_, kText);
    EnableWindow(button_, TRUE);
    platform::Win32MessagePump::addDialog(window_.get());
    ShowWindow(window_.get(), SW_SHOW);
    SetForegroundWindow(window_.get());
    FormActivate();
}

bool Win32WaitDialog::Visible() const { return window_ && IsWindowVisible(window_.get()); }

void Win32WaitDialog::Close() {
    if (!window_) return;
    ShowWindow(window_.get(), SW_HIDE);
    platform::Win32MessagePump::removeDialog(window_.get());
}

void Win32WaitDialog::ShowNoLink(bool shown) {
    if (!noLink_) return;
    SetWindowTextW(noLink_, shown ? kNoLinkText : L"");
    // SW_SHOWNA shows the line without activating it, so the focus stays on the button.
    ShowWindow(noLink_, shown ? SW_SHOWNA : SW_HIDE);
}

// Called from the poll tick that starts the transfer, which keeps the
// thread from its messages until the outcome is known: painted at once.
void Win32WaitDialog::ShowPrinting() {
    // Set before the window check, so cancelling is blocked even when there is no window to
    // update.
    printing_ = true;
    if (!window_) return;
    SetWindowTextW(prompt_, kPrintingText);
    EnableWindow(button_, FALSE);
    UpdateWindow(window_.get());
}

void Win32WaitDialog::FormActivate() {
    if (button_) SetFocus(button_);
}

void Win32WaitDialog::CancelButtonClick() {
    // Disabling the button does not stop the close box, which also ends up here, so the printing
    // state is tested as well.
    if (!printing_) cancel_ = true;
}

void Win32WaitDialog::CancelButtonKeyPress(wchar_t key) {
    if (key == 27) CancelButtonClick();
}

LRESULT CALLBACK Win32WaitDialog::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32WaitDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
        switch (message) {
        case WM_ACTIVATE:
            if (LOWORD(wparam) != WA_INACTIVE) {
                self->FormActivate();
                // Returning here keeps DefWindowProc from moving the focus to the dialog window
                // itself.
                return 0;
            }
            break;
        case WM_COMMAND:
            // The button's click, and Esc or Enter that the message pump's dialog handling turns into IDCANCEL.
            if (LOWORD(wparam) == kCancelButton && HIWORD(wparam) == BN_CLICKED) {
                self->CancelButtonClick();
                return 0;
            }
            break;
        // The dialog keyboard handling asks this to learn which button Enter presses; a window of
        // a plain class has to answer for itself.
        case DM_GETDEFID: return MAKELRESULT(kCancelButton, DC_HASDEFID);
        case WM_CTLCOLORSTATIC:
            if (reinterpret_cast<HWND>(lparam) == self->noLink_) {
                const HDC dc = reinterpret_cast<HDC>(wparam);
                SetTextColor(dc, kNoLinkColour);
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                // A system colour brush belongs to Windows and must not be deleted. Other labels
                // leave the switch and keep their default colours.
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
            }
            break;
        case WM_CLOSE:
            // The close box ends the wait as Cancel does (until the transfer
            // begins); the print method hides the dialog.
            self->CancelButtonClick();
            // Passing WM_CLOSE on would make DefWindowProc destroy the window while window_ still
            // holds it.
            return 0;
        default: break;
        }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK Win32WaitDialog::ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Win32WaitDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_CHAR) {
        self->CancelButtonKeyPress(static_cast<wchar_t>(wparam));
        // Esc is consumed here; other characters go on to the button's own procedure.
        if (wparam == 27) return 0;
    }
    return CallWindowProcW(g_buttonProc, hwnd, message, wparam, lparam);
}

}  // namespace rivona
