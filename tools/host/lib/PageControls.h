// The controls of a settings page: listing them with their state, and acting
// on them the way a user would, so the page sees the same notifications.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace host {

struct ControlInfo {
    HWND window = nullptr;
    int depth = 0;  // 0 for a direct child of the root
    int id = 0;
    std::wstring className, text;
    RECT rect = {};  // in the root's client coordinates
    bool enabled = false, visible = false;
    int checked = -1;  // check boxes and radio buttons: 0, 1 or 2; otherwise -1
    bool hasItems = false;  // combo and list boxes
    std::vector<std::wstring> items;
    int selection = -1;
    // Labels and buttons: how wide their text is drawn in their own font
    // (the longest line), so a test can tell a clipped caption; otherwise -1.
    int textWidth = -1;
};

// Every descendant of root in z-order (creation order for dialogs), depth
// first; the insides of combo boxes are not listed.
std::vector<ControlInfo> listControls(HWND root);
// One line: `101 Edit "text" at 10,20 100x24 enabled visible checked=1 items=["a","b"] selection=0`;
// labels and buttons with text end with ` text-width=N`.
std::wstring formatControl(const ControlInfo& control);
// The first descendant of root with this control id.
HWND findControl(HWND root, int id);

// Edit: select everything and replace it (the edit sends EN_UPDATE/EN_CHANGE
// itself); other windows: WM_SETTEXT and the change notification their class sends.
bool typeText(HWND control, const std::wstring& text, std::wstring& error);
// Combo or list box: select the item and send CBN_SELCHANGE / LBN_SELCHANGE (the
// latter only for LBS_NOTIFY list boxes, as a real one does).
bool selectItem(HWND control, int index, std::wstring& error);
// Check box or radio button: click it if its state differs (BM_CLICK).
bool setChecked(HWND control, bool checked, std::wstring& error);
// BM_CLICK.
bool clickButton(HWND control, std::wstring& error);

}  // namespace host
