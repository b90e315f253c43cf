// What the settings pages and the wait dialog build their windows from: the
// "MS Sans Serif" 8-point font, child controls with that font, the list of
// COM ports, and window texts in code page 1251.
#pragma once

#include <string>

#include <windows.h>

#include "platform/win32/UniqueHandle.h"

namespace frame::com {

// "MS Sans Serif", 8 points at 96 dots per inch, Cyrillic character set.
platform::UniqueFont makePageFont(bool bold = false);

// A visible child control of this library with the given font.
HWND makeControl(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int w,
                 int h, HFONT font, DWORD exStyle = 0);

// A label whose right edge stays at x + w: where the font draws its text
// wider than w (another font stands in for "MS Sans Serif"), the label grows
// to the left, so the caption is never cut off or wrapped away.
HWND makeRightAlignedLabel(HWND parent, const wchar_t* text, int id, int x, int y, int w, int h, HFONT font);

// Adds the items "COM1" to "COM<count>" to a combo box.
void addComPortItems(HWND combo, int count);

std::wstring windowText(HWND window);
std::string windowText1251(HWND window);
void setWindowText1251(HWND window, const std::string& text);

}  // namespace frame::com
