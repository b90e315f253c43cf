/*
 * Builds the settings page from plain Win32 controls and moves values between them and the object.
 * LoadPage fills the controls from the object's settings, the controls hold the edits, and
 * ApplyPage writes them back. The device search works on the same controls through PageView and
 * reaches the object through ObjectSettings, so what it finds is an unsaved edit until Apply. The
 * combo boxes are owner drawn, which is why onMessage answers for their row height and drawing.
 * createControls has to run first, since the other steps use its window handles, fonts and brush;
 * controlsDestroyed drops them.
 */
#include "kassin/SettingsPage.h"

#include <commctrl.h>

#include "frame/com/PageControls.h"
#include "kassin/DeviceSearch.h"
#include "kassin/link/BaudRates.h"

namespace kassin {
namespace {

using frame::com::makeControl;
using frame::com::windowText1251;

constexpr int kItemHeight = 16;
constexpr int kComboEditHeight = 22;
constexpr RECT kFrameBevel = {8, 16, 8 + 361, 16 + 209};
// An item's position is the baud index that the page loads and stores, so reordering the items
// would change the meaning of saved settings. The assertion below compares only the counts, not
// the order.
const wchar_t* const kSpeeds[] = {L"57600", L"28800", L"19200", L"14400", L"11520", L"9600"};
static_assert(sizeof kSpeeds / sizeof kSpeeds[0] == BaudRateTable.size(), "one item per speed");

// Gives -1 (CB_ERR) when nothing is selected; callers pass that on as it is.
int selection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

// The page's controls for the search.
class PageView : public SearchView {
public:
    PageView(HWND portList, HWND speedList, HWND number, HWND check, HWND status, HWND button)
        : port_(portList), speed_(speedList), number_(number), check_(check), status_(status), button_(button) {}
    // This is the list position, not the port number: item 2 is what ApplyPage stores as port 3.
    int PortItem() override { return selection(port_); }
    int BaudIndex() override { return selection(speed_); }
    std::string DeviceText() override { return windowText1251(number_); }
    void SetPortItem(int item) override { SendMessageW(port_, CB_SETCURSEL, item, 0); }
    void SetBaudIndex(int baudIndex) override { SendMessageW(speed_, CB_SETCURSEL, baudIndex, 0); }
    void SetChecked(bool checked) override { SendMessageW(check_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }
    void SetSlogan(const std::string& text) override {
        frame::com::setWindowText1251(status_, text);
        UpdateWindow(status_);   // the search blocks the thread: show each port now
    }
    void SetButtonEnabled(bool enabled) override { EnableWindow(button_, enabled); }

private:
    HWND port_, speed_, number_, check_, status_, button_;
};

// Reads the object's settings for the search. It keeps only a reference, so the interface pointer
// in runSearch must stay alive for the whole search.
class ObjectSettings : public SettingsSource {
public:
    explicit ObjectSettings(addin::IComponentSettings& s) : s_(s) {}
    ObjectLinkSettings Read() override {
        // Starting at zero means that a getter which writes nothing yields 0. A long has 32 bits
        // on Windows, so the casts below lose nothing.
        long enabled = 0, port = 0, baudIndex = 0, device = 0;
        s_.GetSetting0(&enabled);
        s_.GetSetting1(&port);
        s_.GetSetting2(&baudIndex);
        s_.GetSetting3(&device);
        return {static_cast<std::int32_t>(enabled), static_cast<std::int32_t>(port),
                static_cast<std::int32_t>(baudIndex), static_cast<std::int32_t>(device)};
    }

private:
    addin::IComponentSettings& s_;
};

}  // namespace

KassinSettingsPage::KassinSettingsPage(RegisterLink& link)
    : PropertyPage(L"ЗЕЛВАР-15", SIZE{384, 277}), link_(link) {
    setControlParent(false);   // the host's dialog handles tabbing
}

void KassinSettingsPage::createControls(HWND page) {
    // The fonts come first because each control is given a handle to one. WM_SETFONT does not pass
    // ownership, so the page keeps them until the controls are gone.
    font_ = frame::com::makePageFont();
    boldFont_ = frame::com::makePageFont(true);
    blue_.reset(CreateSolidBrush(RGB(0, 0, 255)));
    HFONT font = font_.get();
    SendMessageW(page, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // With CBS_OWNERDRAWFIXED the page must draw the rows itself; CBS_HASSTRINGS keeps the texts
    // in the box, where drawItem fetches them.
    const DWORD list = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;
    makeControl(page, L"STATIC", L"Номер COM-порта:", SS_LEFT, kPortLabel, 56, 40, 120, 13, font);
    // A combo box's height includes its open list: 22 + 5 * 16 + 2 = 104 pixels gives five rows
    // and the rest scroll. The speed box uses six rows, one per speed.
    portCombo_ = makeControl(page, L"COMBOBOX", L"", list, kPortCombo, 56, 56, 97,
                             kComboEditHeight + 5 * kItemHeight + 2, font);
    makeControl(page, L"STATIC", L"Скорость, бод:", SS_LEFT, kSpeedLabel, 56, 100, 120, 13, font);
    speedCombo_ = makeControl(page, L"COMBOBOX", L"", list, kSpeedCombo, 56, 115, 97,
                              kComboEditHeight + 6 * kItemHeight + 2, font);
    makeControl(page, L"STATIC", L"Номер устройства:", SS_LEFT, kDeviceNumberLabel, 200, 40, 120, 13, font);
    deviceNumberEdit_ = makeControl(page, L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, kDeviceNumberEdit,
                                    200, 56, 121, 21, font, WS_EX_CLIENTEDGE);
    enabledCheckBox_ = makeControl(page, L"BUTTON", L"Компонента включена", BS_AUTOCHECKBOX | WS_TABSTOP,
                                   kEnabledCheckBox, 198, 120, 145, 17, font);
    searchButton_ = makeControl(page, L"BUTTON", L"Поиск ККМ", BS_PUSHBUTTON | WS_TABSTOP, kSearchButton, 200, 152,
                                123, 25, font);
    searchStatus_ = makeControl(page, L"STATIC", L"", SS_CENTER | SS_SUNKEN, kSearchStatus, 56, 192, 265, 17, font);
    titleText_ = makeControl(page, L"STATIC", L"Страница свойств компоненты ЗЕЛВАР-15", SS_CENTER | WS_BORDER,
                             kTitleText, 0, 233, 376, 17, boldFont_.get());

    frame::com::addComPortItems(portCombo_, 9);
    for (const wchar_t* speed : kSpeeds) SendMessageW(speedCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(speed));
    // Eight digits, at most 99999999, fit a 32-bit number. The limit holds for user input, not for
    // text set by LoadPage.
    SendMessageW(deviceNumberEdit_, EM_LIMITTEXT, 8, 0);
    SetWindowSubclass(deviceNumberEdit_, &KassinSettingsPage::deviceNumberProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

void KassinSettingsPage::LoadPage() {
    const auto s = settings();
    if (!s) return;
    long port = 0, baudIndex = 0, device = 0, enabled = 0;
    s->GetSetting1(&port);
    // Ports count from 1 and items from 0: port 3 selects item 2, and port 0 sends -1, which
    // clears the selection.
    SendMessageW(portCombo_, CB_SETCURSEL, static_cast<WPARAM>(port - 1), 0);
    s->GetSetting2(&baudIndex);
    SendMessageW(speedCombo_, CB_SETCURSEL, static_cast<WPARAM>(baudIndex), 0);
    s->GetSetting3(&device);
    SetWindowTextW(deviceNumberEdit_, device != 0 ? std::to_wstring(device).c_str() : L"");
    s->GetSetting0(&enabled);   // stops the object's poll while the page is open
    SendMessageW(enabledCheckBox_, BM_SETCHECK, enabled != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

void KassinSettingsPage::ApplyPage() {
    const auto s = settings();
    if (!s) return;
    // With no selection this is -1 + 1 = 0, the port value that LoadPage shows as no selection.
    s->SetSetting1(selection(portCombo_) + 1);
    s->SetSetting2(selection(speedCombo_));
    s->SetSetting3(DeviceNumberOf(windowText1251(deviceNumberEdit_)));
    // The enabled flag goes last, so the object already has the new port, speed and device number
    // when it arrives.
    s->SetSetting0(SendMessageW(enabledCheckBox_, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
}

// Answers true for notifications that mean an edited value. The search button answers false
// because runSearch marks the page itself.
bool KassinSettingsPage::onCommand(WORD id, WORD code, HWND) {
    switch (id) {
    case kSpeedCombo:
    case kPortCombo: return code == CBN_SELCHANGE;
    case kDeviceNumberEdit:
        // Checked only on leaving the box, so a leading 0 is not wiped while the number is still
        // being typed.
        if (code == EN_KILLFOCUS) emptyZeroDeviceNumber();
        return code == EN_CHANGE;
    case kEnabledCheckBox: return code == BN_CLICKED;
    case kSearchButton:
        if (code == BN_CLICKED) runSearch();
        return false;
    default: return false;
    }
}

// Only digits, backspace and Enter reach the box.
bool KassinSettingsPage::isDeviceNumberKey(wchar_t key) { return (key >= L'0' && key <= L'9') || key == 8 || key == 13; }

// A box that holds only zeros is emptied.
void KassinSettingsPage::emptyZeroDeviceNumber() {
    const std::string text = windowText1251(deviceNumberEdit_);
    if (!text.empty() && DeviceNumberOf(text) == 0) SetWindowTextW(deviceNumberEdit_, L"");
}

// The search button was clicked: the device search runs (a click during it is ignored).
void KassinSettingsPage::runSearch() {
    if (searching_) return;
    searching_ = true;
    PageView view(portCombo_, speedCombo_, deviceNumberEdit_, enabledCheckBox_, searchStatus_, searchButton_);
    const auto s = settings();
    bool changed = false;
    try {
        if (s) {
            ObjectSettings object(*s.get());
            changed = RunDeviceSearch(link_, view, &object);
        } else {
            changed = RunDeviceSearch(link_, view, nullptr);
        }
    } catch (...) {
    }
    // Reached after an exception too; otherwise the button would ignore every later click. In that
    // case changed is still false and the page is not marked.
    searching_ = false;
    // Selecting a combo item by message raises no CBN_SELCHANGE, so onCommand never hears of the
    // search's changes.
    if (changed) markDirty();   // the found port and speed reach the object on Apply
}

LRESULT CALLBACK KassinSettingsPage::deviceNumberProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam,
                                                     UINT_PTR, DWORD_PTR) {
    // Delete and the arrow keys arrive as WM_KEYDOWN, not WM_CHAR, and so still work.
    if (message == WM_CHAR && !isDeviceNumberKey(static_cast<wchar_t>(wparam))) return 0;
    if (message == WM_CONTEXTMENU) return 0;   // the box's own menu is replaced by an empty one
    // A subclass must be removed before its window is gone, with the same procedure and id 1 that
    // installed it. The message still goes on to the control.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(edit, &KassinSettingsPage::deviceNumberProc, 1);
    return DefSubclassProc(edit, message, wparam, lparam);
}

void KassinSettingsPage::drawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // The item is -1 when the box has no selection: only the background is drawn, as there is no
    // text to fetch.
    if (item.itemID == static_cast<UINT>(-1)) return;
    // CB_GETLBTEXT takes no buffer size, so every item must stay below 32 characters.
    wchar_t buf[32] = {};
    SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(buf));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, font_.get());
    RECT r = item.rcItem;
    r.left += 2;
    DrawTextW(dc, buf, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    SelectObject(dc, old);
    // DrawFocusRect inverts pixels, so it comes last, over the freshly filled row.
    if (item.itemState & ODS_FOCUS) DrawFocusRect(dc, &item.rcItem);
}

bool KassinSettingsPage::onMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (message) {
    case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
        m->itemHeight = kItemHeight;
        result = TRUE;
        return true;
    }
    case WM_DRAWITEM:
        drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        result = TRUE;
        return true;
    case WM_CTLCOLORSTATIC:
        // Only the title is coloured. The text colours cover the letters' cells and the brush
        // fills the rest; the brush remains the page's to delete.
        if (reinterpret_cast<HWND>(lparam) == titleText_) {
            HDC dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkColor(dc, RGB(0, 0, 255));
            result = reinterpret_cast<LRESULT>(blue_.get());
            return true;
        }
        return false;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint also validates the window; without it WM_PAINT would keep coming.
        HDC dc = BeginPaint(window(), &ps);
        RECT bevel = kFrameBevel;
        DrawEdge(dc, &bevel, BDR_SUNKENOUTER, BF_RECT);
        EndPaint(window(), &ps);
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

void KassinSettingsPage::controlsDestroyed() {
    portCombo_ = speedCombo_ = deviceNumberEdit_ = enabledCheckBox_ = searchButton_ = searchStatus_ = titleText_ =
        nullptr;
    // Released only now, since the controls were drawing with these until they were destroyed.
    font_.reset();
    boldFont_.reset();
    blue_.reset();
}

}  // namespace kassin
