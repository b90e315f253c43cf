// Drives zv-test.exe's window from another process with real window
// messages, as a user's clicks and typing would, and reads back what the
// window shows. One command a line from the script file (UTF-8):
//
//   window CAPTION [MS]         waits for the visible top-level window with this caption
//   idle [MS]                   waits until the window is enabled and its status line
//                               (1005) no longer says "Выполняется"
//   select ID PREFIX            combo box: selects the first item starting with PREFIX
//                               (CB_SETCURSEL, then CBN_SELCHANGE to the window)
//   type ID TEXT                WM_SETTEXT (the rest of the line, as it stands)
//   click ID [MS]               BM_CLICK, sent: returns once the click's work is done
//   post-click ID               BM_CLICK, posted: for a button that opens a modal window
//   frame-press ID [MS]         waits for another visible dialog of zv-test's process (a
//                               settings frame) and presses its button ID (WM_COMMAND)
//   wait-item ID TEXT [MS]      waits until a list box item contains TEXT
//   text ID                     prints `text ID "..."`
//   shown ID                    prints `shown ID 1` (visible and enabled), `shown ID 0`
//                               (visible, disabled) or `shown ID hidden`
//   items ID                    prints `item ID N "..."` for each list box or combo item
//   rows ID                     prints `row ID N "col1" "col2" ...` for a list view
//   rect                        prints `rect X Y W H` of the window
//   frame-rect [MS]             waits for the settings frame (as frame-press does) and
//                               prints its `rect`
//   sleep MS
//   close [MS]                  WM_CLOSE to the window, then waits until it is gone
//
// Every command prints what it did. The first that fails prints `failed: ...`
// and ends the program with exit code 1.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/host/lib/QuotedText.h"
#include "tools/host/lib/Utf8.h"

namespace {

constexpr int kStateControl = 1005;
constexpr DWORD kDefaultMs = 60000;
HWND g_window = nullptr;

void out(const std::wstring& line) {
    const std::string bytes = host::toUtf8(line + L"\n");
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fflush(stdout);
}

struct Failure {
    std::wstring what;
};

std::wstring textOf(HWND w) {
    wchar_t buffer[8192] = {};
    DWORD_PTR copied = 0;
    // WM_GETTEXT across processes is marshalled by the system.
    SendMessageTimeoutW(w, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, 10000, &copied);
    return buffer;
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

HWND control(int id) {
    if (!g_window) throw Failure{L"no window: `window CAPTION` first"};
    HWND c = GetDlgItem(g_window, id);
    if (!c) throw Failure{L"no control " + std::to_wstring(id)};
    return c;
}

std::wstring listText(HWND list, bool combo, int i) {
    const LRESULT n = SendMessageW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n <= 0) return {};
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    const LRESULT got = SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                                     reinterpret_cast<LPARAM>(&s[0]));
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

bool isCombo(HWND w) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    return _wcsicmp(name, L"ComboBox") == 0;
}

std::vector<std::wstring> itemsOf(HWND list) {
    const bool combo = isCombo(list);
    const LRESULT count = SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    std::vector<std::wstring> items;
    for (int i = 0; i < count; ++i) items.push_back(listText(list, combo, i));
    return items;
}

// A list view's cells live in the other process: the LVITEM and its text
// buffer are placed in that process's memory, and read back from it.
std::vector<std::vector<std::wstring>> rowsOf(HWND list) {
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) throw Failure{L"cannot open zv-test's process"};
    constexpr size_t kChars = 1024;
    const size_t size = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
    auto* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    if (!remote) {
        CloseHandle(process);
        throw Failure{L"VirtualAllocEx failed"};
    }
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    const int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    std::vector<std::vector<std::wstring>> rows;
    for (int r = 0; r < count; ++r) {
        std::vector<std::wstring> row;
        for (int c = 0; c < columns; ++c) {
            LVITEMW it = {};
            it.iSubItem = c;
            it.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
            it.cchTextMax = kChars;
            SIZE_T moved = 0;
            WriteProcessMemory(process, remote, &it, sizeof it, &moved);
            const LRESULT n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(remote));
            std::wstring text(kChars, L'\0');
            ReadProcessMemory(process, remote + sizeof(LVITEMW), &text[0], kChars * sizeof(wchar_t), &moved);
            text.resize(n > 0 && static_cast<size_t>(n) < kChars ? static_cast<size_t>(n) : 0);
            row.push_back(text);
        }
        rows.push_back(row);
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return rows;
}

std::wstring g_caption;
BOOL CALLBACK findCaption(HWND w, LPARAM found) {
    if (IsWindowVisible(w) && textOf(w) == g_caption) {
        *reinterpret_cast<HWND*>(found) = w;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK findOtherDialog(HWND w, LPARAM found) {
    DWORD pid = 0, ours = 0;
    GetWindowThreadProcessId(w, &pid);
    GetWindowThreadProcessId(g_window, &ours);
    wchar_t name[16] = {};
    GetClassNameW(w, name, 16);
    if (w != g_window && pid == ours && IsWindowVisible(w) && wcscmp(name, L"#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = w;
        return FALSE;
    }
    return TRUE;
}

// zv-test's settings frame (another dialog of its process), once it has shown its page.
HWND settingsFrame(DWORD ms) {
    HWND frame = waitFor([] {
        HWND found = nullptr;
        EnumWindows(&findOtherDialog, reinterpret_cast<LPARAM>(&found));
        return found;
    }, ms);
    if (!frame) throw Failure{L"no settings frame"};
    Sleep(300);  // let it finish showing its page
    return frame;
}

DWORD msArgument(std::wistringstream& words) {
    long ms = 0;
    return (words >> ms) && ms > 0 ? static_cast<DWORD>(ms) : kDefaultMs;
}

std::wstring restOf(std::wistringstream& words) {
    std::wstring rest;
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == L' ') rest.erase(0, 1);
    return rest;
}

void runCommand(const std::wstring& line) {
    std::wistringstream words(line);
    std::wstring command;
    words >> command;
    if (command.empty() || command[0] == L'#') return;
    if (command == L"window") {
        std::wstring rest = restOf(words);
        DWORD ms = kDefaultMs;
        const size_t space = rest.rfind(L' ');
        if (space != std::wstring::npos && rest.find_first_not_of(L"0123456789", space + 1) == std::wstring::npos &&
            space + 1 < rest.size()) {
            ms = static_cast<DWORD>(_wtol(rest.c_str() + space + 1));
            rest.resize(space);
        }
        g_caption = rest;
        g_window = waitFor([] {
            HWND found = nullptr;
            EnumWindows(&findCaption, reinterpret_cast<LPARAM>(&found));
            return found;
        }, ms);
        if (!g_window) throw Failure{L"no window " + host::quote(rest)};
        out(L"window " + host::quote(rest));
        return;
    }
    if (command == L"idle") {
        const DWORD ms = msArgument(words);
        HWND state = control(kStateControl);
        if (!waitFor([state]() -> HWND {
                return IsWindowEnabled(g_window) && textOf(state).rfind(L"Выполняется", 0) != 0 ? state : nullptr;
            }, ms))
            throw Failure{L"still busy: " + host::quote(textOf(state))};
        out(L"idle " + host::quote(textOf(state)));
        return;
    }
    int id = 0;
    if (command == L"rect") {
        RECT r = {};
        GetWindowRect(g_window, &r);
        out(L"rect " + std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
            std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top));
        return;
    }
    if (command == L"sleep") {
        Sleep(msArgument(words));
        out(L"sleep");
        return;
    }
    if (command == L"close") {
        HWND w = g_window;
        const DWORD ms = msArgument(words);
        PostMessageW(w, WM_CLOSE, 0, 0);
        if (!waitFor([w]() -> HWND { return IsWindow(w) ? nullptr : w; }, ms)) throw Failure{L"window stays open"};
        out(L"closed");
        return;
    }
    if (command == L"frame-rect") {
        const DWORD ms = msArgument(words);
        HWND frame = settingsFrame(ms);
        RECT r = {};
        GetWindowRect(frame, &r);
        out(L"frame " + host::quote(textOf(frame)));
        out(L"rect " + std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
            std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top));
        return;
    }
    if (command == L"frame-press") {
        words >> id;
        const DWORD ms = msArgument(words);
        HWND frame = settingsFrame(ms);
        out(L"frame " + host::quote(textOf(frame)));
        PostMessageW(frame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        if (!waitFor([frame]() -> HWND { return IsWindowVisible(frame) ? nullptr : frame; }, ms))
            throw Failure{L"the frame stays open"};
        out(L"frame closed by " + std::to_wstring(id));
        return;
    }
    if (!(words >> id)) throw Failure{L"no control ID: " + line};
    HWND c = control(id);
    if (command == L"select") {
        const std::wstring prefix = restOf(words);
        const std::vector<std::wstring> items = itemsOf(c);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].rfind(prefix, 0) == 0) {
                SendMessageW(c, CB_SETCURSEL, i, 0);
                SendMessageW(g_window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(c));
                out(L"select " + std::to_wstring(id) + L" " + std::to_wstring(i) + L" " + host::quote(items[i]));
                return;
            }
        throw Failure{L"no item starts with " + host::quote(prefix)};
    } else if (command == L"type") {
        const std::wstring text = restOf(words);
        SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        out(L"type " + std::to_wstring(id) + L" " + host::quote(textOf(c)));
    } else if (command == L"click") {
        const DWORD ms = msArgument(words);
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutW(c, BM_CLICK, 0, 0, SMTO_NORMAL, ms, &ignored)) throw Failure{L"the click did not return"};
        out(L"click " + std::to_wstring(id) + L" " + host::quote(textOf(c)));
    } else if (command == L"post-click") {
        PostMessageW(c, BM_CLICK, 0, 0);
        out(L"post-click " + std::to_wstring(id) + L" " + host::quote(textOf(c)));
    } else if (command == L"wait-item") {
        std::wstring rest = restOf(words);
        DWORD ms = kDefaultMs;
        const size_t space = rest.rfind(L' ');
        if (space != std::wstring::npos && space + 1 < rest.size() &&
            rest.find_first_not_of(L"0123456789", space + 1) == std::wstring::npos) {
            ms = static_cast<DWORD>(_wtol(rest.c_str() + space + 1));
            rest.resize(space);
        }
        std::wstring seen;
        if (!waitFor([&]() -> HWND {
                for (const std::wstring& item : itemsOf(c))
                    if (item.find(rest) != std::wstring::npos) {
                        seen = item;
                        return c;
                    }
                return nullptr;
            }, ms))
            throw Failure{L"no item holds " + host::quote(rest)};
        out(L"item seen " + host::quote(seen));
    } else if (command == L"text") {
        out(L"text " + std::to_wstring(id) + L" " + host::quote(textOf(c)));
    } else if (command == L"shown") {
        out(L"shown " + std::to_wstring(id) + L" " +
            (!IsWindowVisible(c) ? std::wstring(L"hidden") : IsWindowEnabled(c) ? L"1" : L"0"));
    } else if (command == L"items") {
        const std::vector<std::wstring> items = itemsOf(c);
        for (size_t i = 0; i < items.size(); ++i)
            out(L"item " + std::to_wstring(id) + L" " + std::to_wstring(i) + L" " + host::quote(items[i]));
    } else if (command == L"rows") {
        const auto rows = rowsOf(c);
        for (size_t r = 0; r < rows.size(); ++r) {
            std::wstring lineOut = L"row " + std::to_wstring(id) + L" " + std::to_wstring(r);
            for (const std::wstring& cell : rows[r]) lineOut += L" " + host::quote(cell);
            out(lineOut);
        }
    } else {
        throw Failure{L"unknown command: " + command};
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        out(L"usage: zv_test_driver SCRIPT");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::wistringstream lines(host::fromUtf8(bytes.str()));
    std::wstring line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        try {
            runCommand(line);
        } catch (const Failure& f) {
            out(L"failed: " + f.what + L" (at: " + line + L")");
            return 1;
        }
    }
    return 0;
}
