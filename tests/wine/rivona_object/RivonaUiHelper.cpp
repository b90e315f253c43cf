// Drives rivona's windows in another process with real window messages:
//
//   rivona_ui_helper show [MS]                 waits for the wait dialog; prints what it shows
//   rivona_ui_helper cancel|esc|enter|space|close [MS]
//                                              the same, then clicks Cancel, types the key into
//                                              the focused control, or uses the close box, and
//                                              waits until the dialog is hidden
//   rivona_ui_helper no-link shown|hidden [MS] waits for the wait dialog, then until its line
//                                              "Нет связи с ККМ" is shown (or hidden); prints it
//   rivona_ui_helper browse ok|cancel [MS]     waits for the folder browser and closes it
//   rivona_ui_helper hold PATH SECONDS         holds a file open without sharing
//
// Output is UTF-8, one fact a line. Exit code 0 on success, 1 on a time-out.
#include <windows.h>

#include <string>

namespace {

// The wait dialog's "Нет связи с ККМ" line.
const int kNoLinkLine = 1203;

void out(const std::wstring& line) {
    const std::wstring l = line + L"\n";
    const int n = WideCharToMultiByte(CP_UTF8, 0, l.c_str(), static_cast<int>(l.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, l.c_str(), static_cast<int>(l.size()), s.data(), n, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
}

std::wstring textOf(HWND w) {
    wchar_t buf[512] = {};
    // WM_GETTEXT across processes is marshalled by the system.
    SendMessageTimeoutW(w, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
    return buf;
}

std::wstring quoted(const std::wstring& s) {
    std::wstring q = L"\"";
    for (wchar_t c : s) {
        if (c == L'\r') q += L"\\r";
        else if (c == L'\n') q += L"\\n";
        else q += c;
    }
    return q + L"\"";
}

template <typename Find>
HWND waitFor(Find find, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND w = find()) return w;
        if (GetTickCount() - start > ms) return nullptr;
        Sleep(50);
    }
}

HWND visibleWaitDialog() {
    HWND w = FindWindowW(L"RivonaWaitForm", nullptr);
    return w && IsWindowVisible(w) ? w : nullptr;
}

HWND focusOf(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

void describe(HWND dialog) {
    RECT client, frame;
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &frame);
    const LONG ex = GetWindowLongW(dialog, GWL_EXSTYLE);
    const LONG style = GetWindowLongW(dialog, GWL_STYLE);
    out(L"caption: " + quoted(textOf(dialog)));
    out(L"client: " + std::to_wstring(client.right) + L"x" + std::to_wstring(client.bottom));
    out(std::wstring(L"topmost: ") + ((ex & WS_EX_TOPMOST) ? L"1" : L"0"));
    out(std::wstring(L"close box: ") + ((style & WS_SYSMENU) ? L"1" : L"0") +
        L", maximize box: " + ((style & WS_MAXIMIZEBOX) ? L"1" : L"0") +
        L", sizing border: " + ((style & WS_THICKFRAME) ? L"1" : L"0"));
    const int cx = (frame.left + frame.right) / 2, cy = (frame.top + frame.bottom) / 2;
    const int sx = GetSystemMetrics(SM_CXSCREEN) / 2, sy = GetSystemMetrics(SM_CYSCREEN) / 2;
    out(std::wstring(L"centred: ") + ((abs(cx - sx) <= 1 && abs(cy - sy) <= 1) ? L"1" : L"0"));
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[64] = {};
        GetClassNameW(c, cls, 64);
        out(L"control: " + std::to_wstring(GetDlgCtrlID(c)) + L" " + cls + L" " + quoted(textOf(c)));
    }
    HWND f = focusOf(dialog);
    out(L"focus: " + (f ? std::to_wstring(GetDlgCtrlID(f)) + L" " + quoted(textOf(f)) : std::wstring(L"none")));
}

void key(HWND target, UINT vk) {
    const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, vk, 1 | (scan << 16));
    PostMessageW(target, WM_KEYUP, vk, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

// The folder browser: a dialog of this process's desktop holding the title text.
HWND g_browser = nullptr;
BOOL CALLBACK findBrowser(HWND w, LPARAM) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (std::wstring(cls) != L"#32770" || !IsWindowVisible(w)) return TRUE;
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (textOf(c) == L"Выбор директории") {
            g_browser = w;
            return FALSE;
        }
    return TRUE;
}

int run(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring command = argv[1];
    if (command == L"hold" && argc >= 4) {
        HANDLE f = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            out(L"hold: cannot open");
            return 1;
        }
        out(L"held");
        Sleep(static_cast<DWORD>(_wtoi(argv[3])) * 1000);
        CloseHandle(f);
        out(L"released");
        return 0;
    }
    if (command == L"browse" && argc >= 3) {
        const DWORD ms = argc >= 4 ? static_cast<DWORD>(_wtoi(argv[3])) : 60000;
        HWND b = waitFor([] {
            g_browser = nullptr;
            EnumWindows(&findBrowser, 0);
            return g_browser;
        }, ms);
        if (!b) {
            out(L"browse: no browser");
            return 1;
        }
        out(L"browser: " + quoted(textOf(b)));
        Sleep(500);  // the browser selects the start folder once it is up
        PostMessageW(b, WM_COMMAND, std::wstring(argv[2]) == L"ok" ? IDOK : IDCANCEL, 0);
        return 0;
    }
    if (command == L"no-link" && argc >= 3) {
        const bool wanted = std::wstring(argv[2]) == L"shown";
        const DWORD ms = argc >= 4 ? static_cast<DWORD>(_wtoi(argv[3])) : 60000;
        HWND dialog = waitFor(&visibleWaitDialog, ms);
        if (!dialog) {
            out(L"wait dialog: not shown");
            return 1;
        }
        HWND line = GetDlgItem(dialog, kNoLinkLine);
        if (!line) {
            out(L"no-link: no such line");
            return 1;
        }
        if (!waitFor([line, wanted]() -> HWND { return (IsWindowVisible(line) != FALSE) == wanted ? line : nullptr; },
                     ms)) {
            out(std::wstring(L"no-link: still ") + (wanted ? L"hidden" : L"shown"));
            return 1;
        }
        out(std::wstring(L"no-link: ") + (wanted ? L"shown " : L"hidden ") + quoted(textOf(line)));
        return 0;
    }
    const DWORD ms = argc >= 3 ? static_cast<DWORD>(_wtoi(argv[2])) : 60000;
    HWND dialog = waitFor(&visibleWaitDialog, ms);
    if (!dialog) {
        out(L"wait dialog: not shown");
        return 1;
    }
    Sleep(300);  // let it take the focus
    describe(dialog);
    if (command == L"show") return 0;
    HWND focus = focusOf(dialog);
    HWND button = GetDlgItem(dialog, IDCANCEL);
    if (command == L"cancel") PostMessageW(button, BM_CLICK, 0, 0);
    else if (command == L"esc") key(focus ? focus : button, VK_ESCAPE);
    else if (command == L"enter") key(focus ? focus : button, VK_RETURN);
    else if (command == L"space") key(focus ? focus : button, VK_SPACE);
    else if (command == L"close") PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    else return 2;
    out(L"pressed: " + command);
    if (!waitFor([dialog]() -> HWND { return IsWindowVisible(dialog) ? nullptr : dialog; }, ms)) {
        out(L"wait dialog: still shown");
        return 1;
    }
    out(L"hidden");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) { return run(argc, argv); }
