#include "rivona/SettingsPage.h"

#include "frame/com/Module.h"
#include "platform/win32/Win32Text.h"
#include "rivona/RivonaServer.h"
#include "rivona/resource.h"

namespace rivona {
namespace {

const wchar_t* const kLineItems[] = {L"Нет наименования (40 покупок)", L"1 строка (26 покупок)",
                                     L"2 строки (13 покупок)", L"3 строки (7 покупок)"};
const COLORREF kGreen = RGB(0, 128, 0);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255);

HFONT makeFont(int weight) {
    // "MS Sans Serif", 8 points at 96 dots per inch.
    return CreateFontW(-11, 0, 0, 0, weight, FALSE, FALSE, FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

HWND makeControl(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int w,
                 int h, HFONT font, DWORD exStyle = 0) {
    HWND c = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), frame::com::moduleHandle(), nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
}

// The edit part's own window procedure, under LinesCombo's subclass.
WNDPROC g_editProc = nullptr;

}  // namespace

RivonaSettingsPage::RivonaSettingsPage() : PropertyPage(L"Чековый On-Line для \"ЗЕЛВАР-12\"", SIZE{407, 297}) {
    FolderBrowse.Title = L"Выбор директории";
}

RivonaSettingsPage::~RivonaSettingsPage() { controlsDestroyed(); }

void RivonaSettingsPage::createControls(HWND page) {
    font_ = makeFont(FW_NORMAL);
    bold_ = makeFont(FW_BOLD);
    grey_ = CreateSolidBrush(RGB(128, 128, 128));
    navy_ = CreateSolidBrush(RGB(0, 0, 128));
    SendMessageW(page, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    HINSTANCE module = frame::com::moduleHandle();

    StaticText1 = makeControl(page, L"STATIC", L"Страница свойств компоненты", SS_CENTER | SS_CENTERIMAGE | WS_BORDER,
                              kStaticText1, 4, 4, 399, 20, bold_);
    makeControl(page, L"STATIC", nullptr, SS_ETCHEDFRAME, kPanel1, 4, 30, 116, 262, font_);
    picture_ = static_cast<HBITMAP>(
        LoadImageW(module, MAKEINTRESOURCEW(IDB_REGISTER), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    HWND image = makeControl(page, L"STATIC", nullptr, SS_BITMAP, kImage1, 12, 40, 100, 150, font_);
    SendMessageW(image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture_));
    Panel2 = makeControl(page, L"STATIC", L"ЗЕЛВАР-12", SS_CENTER | SS_CENTERIMAGE, kPanel2, 12, 200, 100, 24, bold_);

    makeControl(page, L"STATIC", L"Номер порта RS232:", SS_LEFT, kLabel1, 132, 36, 160, 14, font_);
    PortCombo = makeControl(page, L"COMBOBOX", L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP,
                            kPortCombo, 132, 52, 110, 200, font_);
    for (const wchar_t* item : {L"COM1", L"COM2", L"COM3", L"COM4"})
        SendMessageW(PortCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    ConnectButton = makeControl(page, L"BUTTON", L"Проверить связь", BS_PUSHBUTTON | WS_TABSTOP, kConnectButton,
                                252, 50, 120, 25, font_);
    ConnectLabel = makeControl(page, L"STATIC", L"", SS_LEFT, kConnectLabel, 252, 80, 150, 14, font_);

    makeControl(page, L"STATIC", L"Путь к базам данных для чека:", SS_LEFT, kLabel2, 132, 104, 240, 14, font_);
    DirEdit = makeControl(page, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kDirEdit, 132, 120, 240, 21, font_,
                          WS_EX_CLIENTEDGE);
    folder_ = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(IDB_FOLDER), IMAGE_BITMAP, 0, 0,
                                              LR_DEFAULTCOLOR));
    FolderButton = makeControl(page, L"BUTTON", L"", BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, kFolderButton, 376, 119,
                               24, 23, font_);
    SendMessageW(FolderButton, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(folder_));

    makeControl(page, L"STATIC", L"Количество строк наименования:", SS_LEFT, kLabel4, 132, 154, 240, 14, font_);
    LinesCombo = makeControl(page, L"COMBOBOX", L"", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, kLinesCombo, 132, 170,
                             240, 200, font_);
    for (const wchar_t* item : kLineItems) SendMessageW(LinesCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Typing into the list's edit part is blocked (LinesComboKeyPress).
    if (HWND edit = FindWindowExW(LinesCombo, nullptr, L"EDIT", nullptr))
        g_editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RivonaSettingsPage::LinesEditProc)));

    EnabledCheckBox = makeControl(page, L"BUTTON", L"Компонента включена", BS_AUTOCHECKBOX | WS_TABSTOP,
                                  kEnabledCheckBox, 132, 210, 200, 20, font_);
    makeControl(page, L"STATIC", L"Версия 2.2", SS_LEFT, kLabel3, 132, 268, 200, 14, bold_);
}

LRESULT CALLBACK RivonaSettingsPage::LinesEditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CHAR) wparam = LinesComboKeyPress(static_cast<wchar_t>(wparam));  // BEL types nothing
    return CallWindowProcW(g_editProc, hwnd, message, wparam, lparam);
}

std::wstring RivonaSettingsPage::Text(HWND control) const {
    const int n = GetWindowTextLengthW(control);
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(control, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

void RivonaSettingsPage::LockControls() {
    const BOOL unlocked = SendMessageW(EnabledCheckBox, BM_GETCHECK, 0, 0) != BST_CHECKED;
    for (HWND c : {PortCombo, DirEdit, FolderButton, LinesCombo, ConnectButton}) EnableWindow(c, unlocked);
}

void RivonaSettingsPage::LoadPage() {
    RivonaSettings& s = Process().Settings;
    SendMessageW(EnabledCheckBox, BM_SETCHECK, s.IsEnabled() != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    SetWindowTextW(PortCombo, platform::wideFrom1251(s.PortNumber()).c_str());
    SetWindowTextW(DirEdit, platform::wideFrom1251(s.PathToDBF()).c_str());
    const int lines = s.LinesCount();
    SendMessageW(LinesCombo, CB_SETCURSEL, (lines >= 0 && lines <= 3) ? lines : -1, 0);
    LockControls();
    InvalidateRect(DirEdit, nullptr, TRUE);
}

void RivonaSettingsPage::ApplyPage() {
    RivonaSettings& s = Process().Settings;
    s.SetIsEnabled(SendMessageW(EnabledCheckBox, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
    s.SetPortNumber(platform::cp1251FromWide(Text(PortCombo)));
    s.SetPathToDBF(platform::cp1251FromWide(Text(DirEdit)));
    s.SetLinesCount(static_cast<int>(SendMessageW(LinesCombo, CB_GETCURSEL, 0, 0)));
    LockControls();
}

void RivonaSettingsPage::FolderButtonClick() {
    std::wstring dir = Text(DirEdit);
    if (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    FolderBrowse.Directory = dir;
    if (!FolderBrowse.Execute(WaitForm().Handle())) return;
    dir = FolderBrowse.Directory;
    if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
    SetWindowTextW(DirEdit, dir.c_str());  // its change notification makes the page dirty
}

void RivonaSettingsPage::ConnectButtonClick() {
    SetWindowTextW(ConnectLabel, L"");
    connectColour_ = GetSysColor(COLOR_BTNFACE);
    InvalidateRect(ConnectLabel, nullptr, TRUE);
    UpdateWindow(ConnectLabel);
    RivonaProcess& p = Process();
    p.Device.Close();
    p.Device.SetPortNumber(PortFromText(p.Settings.PortNumber()));
    const bool ok = p.Device.Open();
    connectColour_ = ok ? kGreen : kRed;
    SetWindowTextW(ConnectLabel, ok ? L"Связь установлена" : L"Связь не установлена");
    InvalidateRect(ConnectLabel, nullptr, TRUE);
    p.Device.Close();
}

bool RivonaSettingsPage::onCommand(WORD id, WORD code, HWND) {
    switch (id) {
    case kPortCombo: return code == CBN_EDITCHANGE || code == CBN_SELCHANGE;
    case kDirEdit: return code == EN_CHANGE;
    case kLinesCombo: return code == CBN_SELCHANGE;
    case kEnabledCheckBox: return code == BN_CLICKED;
    case kFolderButton:
        if (code == BN_CLICKED) FolderButtonClick();
        return false;
    case kConnectButton:
        if (code == BN_CLICKED) ConnectButtonClick();
        return false;
    default: return false;
    }
}

bool RivonaSettingsPage::onMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    if (message != WM_CTLCOLORSTATIC) return false;
    HDC dc = reinterpret_cast<HDC>(wparam);
    HWND control = reinterpret_cast<HWND>(lparam);
    if (control == StaticText1 || control == Panel2) {
        SetTextColor(dc, kWhite);
        SetBkColor(dc, control == StaticText1 ? RGB(128, 128, 128) : RGB(0, 0, 128));
        result = reinterpret_cast<LRESULT>(control == StaticText1 ? grey_ : navy_);
        return true;
    }
    if (control == ConnectLabel) {
        SetTextColor(dc, connectColour_);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        return true;
    }
    return false;
}

void RivonaSettingsPage::controlsDestroyed() {
    StaticText1 = Panel2 = PortCombo = ConnectButton = ConnectLabel = DirEdit = FolderButton = LinesCombo =
        EnabledCheckBox = nullptr;
    for (HGDIOBJ* o : {reinterpret_cast<HGDIOBJ*>(&font_), reinterpret_cast<HGDIOBJ*>(&bold_),
                       reinterpret_cast<HGDIOBJ*>(&grey_), reinterpret_cast<HGDIOBJ*>(&navy_),
                       reinterpret_cast<HGDIOBJ*>(&picture_), reinterpret_cast<HGDIOBJ*>(&folder_)}) {
        if (*o) DeleteObject(*o);
        *o = nullptr;
    }
}

}  // namespace rivona
