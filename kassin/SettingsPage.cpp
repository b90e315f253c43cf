#include "kassin/SettingsPage.h"

#include <commctrl.h>

#include "common/Cp1251.h"
#include "frame/com/Module.h"
#include "kassin/DeviceSearch.h"
#include "kassin/link/BaudRates.h"

namespace kassin {
namespace {

constexpr int kItemHeight = 16;
constexpr int kComboEditHeight = 22;
constexpr RECT kBevel1 = {8, 16, 8 + 361, 16 + 209};
const wchar_t* const kSpeeds[] = {L"57600", L"28800", L"19200", L"14400", L"11520", L"9600"};
static_assert(sizeof kSpeeds / sizeof kSpeeds[0] == BaudRateTable.size(), "one item per speed");

HWND makeControl(HWND parent, DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x,
                 int y, int w, int h, HFONT font) {
    HWND control = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), frame::com::moduleHandle(),
                                   nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

std::wstring wide(const std::string& cp1251) {
    const std::u16string s = text::fromCp1251(cp1251);
    return std::wstring(s.begin(), s.end());
}

std::string windowText1251(HWND w) {
    wchar_t buf[64] = {};
    GetWindowTextW(w, buf, 63);
    const std::wstring s(buf);
    return text::toCp1251(std::u16string(s.begin(), s.end()));
}

int selection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

// The page's controls for the search.
class PageView : public SearchView {
public:
    PageView(HWND portList, HWND speedList, HWND number, HWND check, HWND status, HWND button)
        : port_(portList), speed_(speedList), number_(number), check_(check), status_(status), button_(button) {}
    int PortItem() override { return selection(port_); }
    int BaudItem() override { return selection(speed_); }
    std::string DeviceText() override { return windowText1251(number_); }
    void SetPortItem(int item) override { SendMessageW(port_, CB_SETCURSEL, item, 0); }
    void SetBaudItem(int item) override { SendMessageW(speed_, CB_SETCURSEL, item, 0); }
    void SetChecked(bool checked) override { SendMessageW(check_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }
    void SetSlogan(const std::string& text) override {
        SetWindowTextW(status_, wide(text).c_str());
        UpdateWindow(status_);   // the search blocks the thread: show each port now
    }
    void SetButtonEnabled(bool enabled) override { EnableWindow(button_, enabled); }

private:
    HWND port_, speed_, number_, check_, status_, button_;
};

class ObjectSettings : public SettingsSource {
public:
    explicit ObjectSettings(addin::IComponentSettings* s) : s_(s) {}
    ObjectLinkSettings Read() override {
        long enabled = 0, port = 0, speed = 0, device = 0;
        s_->GetSetting0(&enabled);
        s_->GetSetting1(&port);
        s_->GetSetting2(&speed);
        s_->GetSetting3(&device);
        return {static_cast<std::int32_t>(enabled), static_cast<std::int32_t>(port), static_cast<std::int32_t>(speed),
                static_cast<std::int32_t>(device)};
    }

private:
    addin::IComponentSettings* s_;
};

}  // namespace

KassinSettingsPage::KassinSettingsPage(RegisterLink& link)
    : PropertyPage(L"ЗЕЛВАР-15", SIZE{384, 277}), link_(link) {
    setControlParent(false);   // the host's dialog handles tabbing
}

KassinSettingsPage::~KassinSettingsPage() { controlsDestroyed(); }

void KassinSettingsPage::createControls(HWND page) {
    // "MS Sans Serif", 8 points at 96 dots per inch.
    font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    boldFont_ = CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    blue_ = CreateSolidBrush(RGB(0, 0, 255));
    SendMessageW(page, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

    const DWORD list = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;
    makeControl(page, 0, L"STATIC", L"Номер COM-порта:", SS_LEFT, kLabel2, 56, 40, 120, 13, font_);
    ComboBox2 = makeControl(page, 0, L"COMBOBOX", L"", list, kComboBox2, 56, 56, 97,
                            kComboEditHeight + 5 * kItemHeight + 2, font_);
    makeControl(page, 0, L"STATIC", L"Скорость, бод:", SS_LEFT, kLabel1, 56, 100, 120, 13, font_);
    ComboBox1 = makeControl(page, 0, L"COMBOBOX", L"", list, kComboBox1, 56, 115, 97,
                            kComboEditHeight + 6 * kItemHeight + 2, font_);
    makeControl(page, 0, L"STATIC", L"Номер устройства:", SS_LEFT, kLabel3, 200, 40, 120, 13, font_);
    Edit1 = makeControl(page, WS_EX_CLIENTEDGE, L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, kEdit1, 200, 56,
                        121, 21, font_);
    IsEnabled = makeControl(page, 0, L"BUTTON", L"Компонента включена", BS_AUTOCHECKBOX | WS_TABSTOP, kIsEnabled,
                            198, 120, 145, 17, font_);
    Button1 = makeControl(page, 0, L"BUTTON", L"Поиск ККМ", BS_PUSHBUTTON | WS_TABSTOP, kButton1, 200, 152, 123, 25,
                          font_);
    Slogan = makeControl(page, 0, L"STATIC", L"", SS_CENTER | SS_SUNKEN, kSlogan, 56, 192, 265, 17, font_);
    StaticText1 = makeControl(page, 0, L"STATIC", L"Страница свойств компоненты ЗЕЛВАР-15",
                              SS_CENTER | WS_BORDER, kStaticText1, 0, 233, 376, 17, boldFont_);

    for (int i = 1; i <= 9; ++i)
        SendMessageW(ComboBox2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((L"COM" + std::to_wstring(i)).c_str()));
    for (const wchar_t* speed : kSpeeds) SendMessageW(ComboBox1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(speed));
    SendMessageW(Edit1, EM_LIMITTEXT, 8, 0);
    SetWindowSubclass(Edit1, &KassinSettingsPage::edit1Proc, 1, reinterpret_cast<DWORD_PTR>(this));
}

void KassinSettingsPage::LoadPage() {
    addin::IComponentSettings* s = settings();
    if (!s) return;
    long port = 0, speed = 0, device = 0, enabled = 0;
    s->GetSetting1(&port);
    SendMessageW(ComboBox2, CB_SETCURSEL, static_cast<WPARAM>(port - 1), 0);
    s->GetSetting2(&speed);
    SendMessageW(ComboBox1, CB_SETCURSEL, static_cast<WPARAM>(speed), 0);
    s->GetSetting3(&device);
    SetWindowTextW(Edit1, device != 0 ? std::to_wstring(device).c_str() : L"");
    s->GetSetting0(&enabled);   // stops the object's poll while the page is open
    SendMessageW(IsEnabled, BM_SETCHECK, enabled != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    s->Release();
}

void KassinSettingsPage::ApplyPage() {
    addin::IComponentSettings* s = settings();
    if (!s) return;
    s->SetSetting1(selection(ComboBox2) + 1);
    s->SetSetting2(selection(ComboBox1));
    s->SetSetting3(DeviceNumberOf(windowText1251(Edit1)));
    s->SetSetting0(SendMessageW(IsEnabled, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
    s->Release();
}

bool KassinSettingsPage::onCommand(WORD id, WORD code, HWND) {
    switch (id) {
    case kComboBox1:
    case kComboBox2: return code == CBN_SELCHANGE;
    case kEdit1:
        if (code == EN_KILLFOCUS) Edit1Exit();
        return code == EN_CHANGE;
    case kIsEnabled: return code == BN_CLICKED;
    case kButton1:
        if (code == BN_CLICKED) Button1Click();
        return false;
    default: return false;
    }
}

// Only digits, backspace and Enter reach the box.
bool KassinSettingsPage::Edit1KeyPress(wchar_t key) { return (key >= L'0' && key <= L'9') || key == 8 || key == 13; }

// A box that holds only zeros is emptied.
void KassinSettingsPage::Edit1Exit() {
    const std::string text = windowText1251(Edit1);
    if (!text.empty() && DeviceNumberOf(text) == 0) SetWindowTextW(Edit1, L"");
}

void KassinSettingsPage::Button1Click() {
    if (searching_) return;
    searching_ = true;
    PageView view(ComboBox2, ComboBox1, Edit1, IsEnabled, Slogan, Button1);
    addin::IComponentSettings* s = settings();
    ObjectSettings object(s);
    bool changed = false;
    try {
        changed = RunDeviceSearch(link_, view, s ? &object : nullptr);
    } catch (...) {
    }
    if (s) s->Release();
    searching_ = false;
    if (changed) markDirty();   // the found port and speed reach the object on Apply
}

LRESULT CALLBACK KassinSettingsPage::edit1Proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                           DWORD_PTR) {
    if (message == WM_CHAR && !Edit1KeyPress(static_cast<wchar_t>(wparam))) return 0;
    if (message == WM_CONTEXTMENU) return 0;   // the box's own menu is replaced by an empty one
    if (message == WM_NCDESTROY) RemoveWindowSubclass(edit, &KassinSettingsPage::edit1Proc, 1);
    return DefSubclassProc(edit, message, wparam, lparam);
}

void KassinSettingsPage::drawItem(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (item.itemID == static_cast<UINT>(-1)) return;
    wchar_t buf[32] = {};
    SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(buf));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, font_);
    RECT r = item.rcItem;
    r.left += 2;
    DrawTextW(dc, buf, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    SelectObject(dc, old);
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
        if (reinterpret_cast<HWND>(lparam) == StaticText1) {
            HDC dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkColor(dc, RGB(0, 0, 255));
            result = reinterpret_cast<LRESULT>(blue_);
            return true;
        }
        return false;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window(), &ps);
        RECT bevel = kBevel1;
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
    ComboBox2 = ComboBox1 = Edit1 = IsEnabled = Button1 = Slogan = StaticText1 = nullptr;
    if (font_) DeleteObject(font_);
    if (boldFont_) DeleteObject(boldFont_);
    if (blue_) DeleteObject(blue_);
    font_ = boldFont_ = nullptr;
    blue_ = nullptr;
}

}  // namespace kassin
