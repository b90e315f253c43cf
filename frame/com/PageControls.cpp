#include "frame/com/PageControls.h"

#include "frame/com/Module.h"
#include "platform/win32/Win32Text.h"

namespace frame::com {

platform::UniqueFont makePageFont(bool bold) {
    return platform::UniqueFont(CreateFontW(-11, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                                  L"MS Sans Serif"));
}

HWND makeControl(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int w,
                 int h, HFONT font, DWORD exStyle) {
    HWND control = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), moduleHandle(), nullptr);
    // The control only borrows the font, so the caller must keep it alive as long as the control.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

HWND makeRightAlignedLabel(HWND parent, const wchar_t* text, int id, int x, int y, int w, int h, HFONT font) {
    constexpr int kSpare = 2;  // a pixel either side, as the font's overhang may need
    int width = w;
    if (HDC dc = GetDC(parent)) {
        HGDIOBJ old = SelectObject(dc, font);
        RECT r = {0, 0, 0, 0};
        DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(parent, dc);
        const int needed = static_cast<int>(r.right - r.left) + kSpare;
        if (needed > width) width = needed < x + w ? needed : x + w;
    }
    return makeControl(parent, L"STATIC", text, SS_RIGHT | SS_NOPREFIX, id, x + w - width, y, width, h, font);
}

void addComPortItems(HWND combo, int count) {
    for (int i = 1; i <= count; ++i)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((L"COM" + std::to_wstring(i)).c_str()));
}

std::wstring windowText(HWND window) {
    const int n = GetWindowTextLengthW(window);
    // One more than the length for the terminator: "COM1" needs 5 characters, 4 are copied, and
    // the resize cuts the string back to 4.
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(window, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return s;
}

std::string windowText1251(HWND window) { return platform::cp1251FromWide(windowText(window)); }

void setWindowText1251(HWND window, const std::string& text) {
    SetWindowTextW(window, platform::wideFrom1251(text).c_str());
}

}  // namespace frame::com
