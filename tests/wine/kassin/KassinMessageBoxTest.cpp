// The product's message boxes: MessageBoxW with the Russian text and
// caption, an error icon and one OK button. A watcher thread reads the box
// and presses OK, so the test does not block.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/Cp1251.h"
#include "kassin/link/win32/Win32LinkAlerts.h"

using namespace kassin;

namespace {

struct SeenBox {
    std::wstring caption;
    std::wstring text;
    bool hasOk = false;
};

std::wstring wide(const char* utf8) {
    const std::u16string s = text::fromCp1251(text::utf8ToCp1251(utf8));
    return std::wstring(s.begin(), s.end());
}

std::wstring windowText(HWND w) {
    wchar_t buf[256] = {};
    GetWindowTextW(w, buf, 255);
    return buf;
}

BOOL CALLBACK findDialog(HWND w, LPARAM found) {
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 31);
    if (std::wstring(cls) != L"#32770") return TRUE;
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
}

// Waits for the calling process's message box, reads it and closes it with OK.
SeenBox closeNextBox(DWORD threadId, std::atomic<bool>& done) {
    SeenBox seen;
    for (int i = 0; i < 400 && !done; ++i) {
        HWND box = nullptr;
        EnumThreadWindows(threadId, findDialog, reinterpret_cast<LPARAM>(&box));
        if (box && IsWindowVisible(box)) {
            seen.caption = windowText(box);
            seen.text = windowText(GetDlgItem(box, 0xFFFF));
            seen.hasOk = GetDlgItem(box, IDOK) != nullptr;
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return seen;
        }
        Sleep(50);
    }
    return seen;
}

TEST(Win32LinkAlerts, ShowsTheRussianTextsInAnErrorBox) {
    const struct {
        LinkAlert alert;
        const char* text;
    } cases[] = {{LinkAlert::InterfaceError, "Ошибка интерфейса!"}, {LinkAlert::WriteError, "Ошибка записи!"}};
    for (const auto& c : cases) {
        std::atomic<bool> done{false};
        SeenBox seen;
        const DWORD self = GetCurrentThreadId();
        std::thread watcher([&] { seen = closeNextBox(self, done); });
        Win32LinkAlerts alerts;
        alerts.Show(c.alert);   // modal: returns when the watcher pressed OK
        done = true;
        watcher.join();
        EXPECT_EQ(seen.caption, wide("Ошибка"));
        EXPECT_EQ(seen.text, wide(c.text));
        EXPECT_TRUE(seen.hasOk);
    }
}

}  // namespace
