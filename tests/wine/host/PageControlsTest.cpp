// Listing a page's controls and acting on them like a user: the parent must
// get the notifications the real controls send, and only those.
#include <gtest/gtest.h>

#include <utility>

#include "HostTestSupport.h"
#include "tools/host/lib/PageControls.h"
#include "tools/host/lib/Utf8.h"

namespace {

// Builds a window with real Windows controls and checks that the host functions list them
// correctly and act on them as a user would. SetUp creates the parent and its controls; a test
// then calls a host function, reads the control's state back with window messages, and counts what
// the parent was told. The parent's window procedure puts those notifications in this global list,
// since it has no pointer to the fixture. SetUp empties the list last, so each test counts only
// what its own actions caused.
std::vector<std::pair<int, int>> gNotifications;  // (control id, notification code)

// A WM_COMMAND from a control carries the control's window in lp; one from a menu or accelerator
// has 0 there and is not recorded. The low word of wp is the control id, the high word the
// notification code.
LRESULT CALLBACK recordingProc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_COMMAND && lp) gNotifications.emplace_back(LOWORD(wp), HIWORD(wp));
    return DefWindowProcW(w, message, wp, lp);
}

// The ids run from 101 to 110 in the order SetUp creates the controls. The listing test compares
// against that order and indexes by it.
enum Id { kEdit = 101, kCombo, kNotifyList, kQuietList, kCheck, kButton, kRadio, kDisabledLabel, kBox, kInnerEdit };

class PageControls : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = recordingProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"HostTestRecordingParent";
        // For a later test in the same process this fails because the class exists already, which
        // does no harm: the first registration still serves. A class that is really missing shows
        // up as a null root below.
        RegisterClassExW(&wc);
        // Shown without activation and without a caption, so no window
        // manager takes it (closing a managed window waits for one).
        root = CreateWindowExW(0, wc.lpszClassName, L"controls", WS_POPUP | WS_BORDER, 50, 50, 400, 300, nullptr,
                               nullptr, wc.hInstance, nullptr);
        ASSERT_NE(root, nullptr);
        ShowWindow(root, SW_SHOWNOACTIVATE);
        add(root, L"EDIT", L"start", WS_BORDER, 10, 10, 100, 20, kEdit);
        HWND combo = add(root, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 40, 100, 100, kCombo);
        HWND notify = add(root, L"LISTBOX", L"", LBS_NOTIFY, 120, 10, 80, 60, kNotifyList);
        HWND quiet = add(root, L"LISTBOX", L"", 0, 210, 10, 80, 60, kQuietList);
        for (const wchar_t* item : {L"Один", L"Два", L"Три"}) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            SendMessageW(notify, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            SendMessageW(quiet, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
        // Selecting by message sends no CBN_SELCHANGE. It gives the listing a selection of 1 to
        // report, while the list boxes stay without one.
        SendMessageW(combo, CB_SETCURSEL, 1, 0);
        add(root, L"BUTTON", L"Флажок", BS_AUTOCHECKBOX, 10, 80, 100, 20, kCheck);
        add(root, L"BUTTON", L"Кнопка", BS_PUSHBUTTON, 10, 110, 100, 24, kButton);
        add(root, L"BUTTON", L"Выбор", BS_AUTORADIOBUTTON, 10, 140, 100, 20, kRadio);
        HWND label = add(root, L"STATIC", L"Надпись", 0, 10, 170, 100, 20, kDisabledLabel);
        EnableWindow(label, FALSE);
        // The box has the same window class as the root, so notifications from the edit inside it
        // are recorded too. It has no border, so its client area starts exactly at 200,100.
        HWND box = CreateWindowExW(0, L"HostTestRecordingParent", L"", WS_CHILD | WS_VISIBLE, 200, 100, 150, 80, root,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBox)), nullptr, nullptr);
        add(box, L"EDIT", L"inner", WS_BORDER, 5, 5, 100, 20, kInnerEdit);
        gNotifications.clear();
    }
    // Destroying the root destroys its child windows as well.
    void TearDown() override { DestroyWindow(root); }

    static HWND add(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
        // For a child window the menu parameter holds the control id; the cast through INT_PTR
        // widens the int to pointer size first.
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    HWND control(int id) { return host::findControl(root, id); }
    int count(int id, int code) const {
        int n = 0;
        // Each comparison adds 0 or 1, so n ends as the number of records with both this id and
        // this code.
        for (const auto& r : gNotifications) n += r.first == id && r.second == code;
        return n;
    }

    HWND root = nullptr;
};

TEST_F(PageControls, TheListingShowsEveryControlInOrderWithItsState) {
    const std::vector<host::ControlInfo> controls = host::listControls(root);
    std::vector<int> ids;
    for (const host::ControlInfo& c : controls) ids.push_back(c.id);
    const std::vector<int> expected = {kEdit, kCombo, kNotifyList, kQuietList, kCheck, kButton, kRadio, kDisabledLabel,
                                       kBox, kInnerEdit};
    // Stops the test on a mismatch, because the checks below index the vector by position.
    ASSERT_EQ(ids, expected) << "the combo box's own edit or list is not listed";

    EXPECT_EQ(host::formatControl(controls[0]), L"101 Edit \"start\" at 10,10 100x20 enabled visible");
    EXPECT_EQ(controls[1].items, (std::vector<std::wstring>{L"Один", L"Два", L"Три"}));
    EXPECT_EQ(controls[1].selection, 1);
    EXPECT_NE(host::formatControl(controls[1]).find(L"items=[\"Один\",\"Два\",\"Три\"] selection=1"), std::wstring::npos);
    // No item is selected in this list box, which is reported as -1, so it cannot be confused with
    // item 0.
    EXPECT_EQ(controls[2].selection, -1);
    EXPECT_EQ(controls[4].checked, 0);
    EXPECT_EQ(controls[5].checked, -1) << "a push button has no check state";
    EXPECT_EQ(controls[6].checked, 0);
    EXPECT_FALSE(controls[7].enabled);
    EXPECT_NE(host::formatControl(controls[7]).find(L" disabled"), std::wstring::npos);
    EXPECT_EQ(controls[8].depth, 0);
    EXPECT_EQ(controls[9].depth, 1);
    // The box is at 200,100 and the edit at 5,5 inside it, so the edit is at 205,105 seen from the
    // root.
    EXPECT_EQ(controls[9].rect.left, 205) << "positions are in the root's client coordinates";
    EXPECT_EQ(controls[9].rect.top, 105);
    EXPECT_EQ(control(kInnerEdit), controls[9].window);
    EXPECT_EQ(control(999), nullptr);
}

TEST_F(PageControls, TheTextWidthOfLabelsAndButtonsShowsAClippedCaption) {
    // The narrow and the wide label have the same text in controls 20 and 300 wide, so a width
    // taken from the control would differ between them.
    HWND narrow = add(root, L"STATIC", L"Кодовая страница", 0, 10, 200, 20, 13, 201);
    HWND wide = add(root, L"STATIC", L"Кодовая страница", 0, 10, 220, 300, 13, 202);
    HWND shorter = add(root, L"STATIC", L"Код", 0, 10, 240, 300, 13, 203);
    HWND twoLines = add(root, L"STATIC", L"Код\nКодовая страница", 0, 10, 260, 300, 30, 204);
    HWND picture = add(root, L"STATIC", L"", SS_BITMAP, 10, 280, 20, 20, 205);
    // Lists the controls anew on each call and picks one by window handle. A window that is not
    // listed gives a default ControlInfo.
    const auto info = [&](HWND w) {
        for (const host::ControlInfo& c : host::listControls(root))
            if (c.window == w) return c;
        return host::ControlInfo{};
    };
    const int full = info(wide).textWidth;
    EXPECT_GT(full, 40);
    EXPECT_EQ(info(narrow).textWidth, full) << "measured from the text and font, not from the control";
    EXPECT_GT(info(narrow).textWidth, 20) << "the narrow label clips its caption";
    EXPECT_LT(info(shorter).textWidth, full);
    // The second line of this label is the full caption, the first only its short beginning, so
    // the width equals that of the one-line label.
    EXPECT_EQ(info(twoLines).textWidth, full) << "the longest line counts";
    EXPECT_EQ(info(picture).textWidth, -1);
    EXPECT_EQ(info(control(kEdit)).textWidth, -1) << "an edit's text scrolls, it is not a caption";
    EXPECT_GT(info(control(kButton)).textWidth, 0);
    EXPECT_NE(host::formatControl(info(wide)).find(L" text-width=" + std::to_wstring(full)), std::wstring::npos);
}

TEST_F(PageControls, TypingReplacesTheTextAndTheEditSendsOneChange) {
    std::wstring error;
    ASSERT_TRUE(host::typeText(control(kEdit), L"новый текст", error));
    wchar_t text[64] = {};
    GetWindowTextW(control(kEdit), text, 64);
    EXPECT_STREQ(text, L"новый текст");
    // The edit held "start" before. Clearing it and then setting the text as two steps could send
    // two changes.
    EXPECT_EQ(count(kEdit, EN_CHANGE), 1);
}

TEST_F(PageControls, SelectingSendsTheNotificationTheControlWouldSend) {
    std::wstring error;
    ASSERT_TRUE(host::selectItem(control(kCombo), 2, error));
    EXPECT_EQ(SendMessageW(control(kCombo), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(count(kCombo, CBN_SELCHANGE), 1);

    ASSERT_TRUE(host::selectItem(control(kNotifyList), 0, error));
    EXPECT_EQ(count(kNotifyList, LBN_SELCHANGE), 1);
    // The selection itself must still change; only the notification is missing.
    ASSERT_TRUE(host::selectItem(control(kQuietList), 1, error));
    EXPECT_EQ(SendMessageW(control(kQuietList), LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(count(kQuietList, LBN_SELCHANGE), 0) << "a list box without LBS_NOTIFY tells nobody";

    // Three items have the indexes 0 to 2, so 3 is just past the end.
    EXPECT_FALSE(host::selectItem(control(kCombo), 3, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(host::selectItem(control(kEdit), 0, error));
    EXPECT_EQ(count(kCombo, CBN_SELCHANGE), 1) << "refused selections notify nothing";
}

TEST_F(PageControls, CheckingClicksOnlyWhenTheStateDiffers) {
    std::wstring error;
    ASSERT_TRUE(host::setChecked(control(kCheck), true, error));
    EXPECT_EQ(SendMessageW(control(kCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(count(kCheck, BN_CLICKED), 1);
    // Already checked, so no click may be sent: a click on an automatic check box would turn it
    // off again.
    ASSERT_TRUE(host::setChecked(control(kCheck), true, error));
    EXPECT_EQ(count(kCheck, BN_CLICKED), 1);
    ASSERT_TRUE(host::setChecked(control(kCheck), false, error));
    EXPECT_EQ(SendMessageW(control(kCheck), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(count(kCheck, BN_CLICKED), 2);
    ASSERT_TRUE(host::setChecked(control(kRadio), true, error));
    EXPECT_EQ(SendMessageW(control(kRadio), BM_GETCHECK, 0, 0), BST_CHECKED);
    // A push button has no state to set, so the request is refused rather than turned into a
    // click.
    EXPECT_FALSE(host::setChecked(control(kButton), true, error));
}

TEST_F(PageControls, ClickingAButtonSendsBnClicked) {
    std::wstring error;
    ASSERT_TRUE(host::clickButton(control(kButton), error));
    EXPECT_EQ(count(kButton, BN_CLICKED), 1);
    EXPECT_FALSE(host::clickButton(control(kEdit), error));
    EXPECT_FALSE(host::clickButton(nullptr, error));
    EXPECT_FALSE(host::typeText(nullptr, L"x", error));
    // The same string is passed to all the calls, so this is the message of the last one, typing
    // into a null window.
    EXPECT_EQ(error, L"no such control");
}

}  // namespace
