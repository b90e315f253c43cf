/*
 * Creates the top-level window behind the host's main frame, registering its class first. The
 * window is created without WS_VISIBLE and is not shown here. A failure of either step gives a
 * null handle.
 */
#include "tools/host/lib/MainWindow.h"

namespace host {
namespace {

constexpr const wchar_t* kClassName = L"ZvHostMainFrame";

bool registerClass() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    // The class outlives a single window, so a second call in the same process finds it
    // registered; that counts as success.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

HWND createMainWindow() {
    if (!registerClass()) return nullptr;
    return CreateWindowExW(0, kClassName, L"addinhost", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace host
