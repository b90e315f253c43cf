/*
 * Fills the page's controls from the settings store in LoadPage and writes them back in ApplyPage;
 * onCommand decides which control notifications count as an edit in between. The connection test
 * works on the stored port and the shared device, not on what the controls show. Its outcome
 * travels through connectColour_, which onMessage reads when the label is painted. Fonts, brushes
 * and bitmaps made in createControls belong to the page and are freed in controlsDestroyed.
 */
#include "rivona/SettingsPage.h"

#include "frame/com/Module.h"
#include "frame/com/PageControls.h"
#include "platform/win32/Win32Text.h"
#include "rivona/resource.h"

namespace rivona {
namespace {

using frame::com::makeControl;

// The position in this list is the stored LinesCount: item 0 is "Нет наименования", item 3 is "3
// строки". Reordering the items would change what existing settings files mean.
const wchar_t* const kLineItems[] = {L"Нет наименования (40 покупок)", L"1 строка (26 покупок)",
                                     L"2 строки (13 покупок)", L"3 строки (7 покупок)"};
const COLORREF kGreen = RGB(0, 128, 0);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kGrey = RGB(128, 128, 128);
const COLORREF kNavy = RGB(0, 0, 128);

// The bitmap is loaded without LR_SHARED, so the caller owns it; picture_ and folder_ take that
// ownership.
HBITMAP loadBitmap(int id) {
    return static_cast<HBITMAP>(
        LoadImageW(frame::com::moduleHandle(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

// The edit part's own window procedure, under LinesCombo's subclass.
WNDPROC g_editProc = nullptr;

}  // namespace

RivonaSettingsPage::RivonaSettingsPage(RivonaProcess& process, Win32WaitDialog& waitDialog)
    : PropertyPage(L"Чековый On-Line для \"ЗЕЛВАР-12\"", SIZE{407, 297}), process_(process), waitDialog_(waitDialog) {
    folderBrowse_.Title = L"Выбор директории";
}

void RivonaSettingsPage::createControls(HWND page) {
    // Windows does not copy these handles when a control or a paint message uses them, so they are
    // kept in members for as long as the controls exist.
    font_ = frame::com::makePageFont();
    bold_ = frame::com::makePageFont(true);
    grey_.reset(CreateSolidBrush(kGrey));
    navy_.reset(CreateSolidBrush(kNavy));
    HFONT font = font_.get(), bold = bold_.get();
    SendMessageW(page, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    titleText_ = makeControl(page, L"STATIC", L"Страница свойств компоненты", SS_CENTER | SS_CENTERIMAGE | WS_BORDER,
                             kTitleText, 4, 4, 399, 20, bold);
    makeControl(page, L"STATIC", nullptr, SS_ETCHEDFRAME, kPicturePanel, 4, 30, 116, 262, font);
    picture_.reset(loadBitmap(IDB_REGISTER));
    HWND image = makeControl(page, L"STATIC", nullptr, SS_BITMAP, kPicture, 12, 40, 100, 150, font);
    // The control only displays the bitmap; picture_ remains its owner.
    SendMessageW(image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture_.get()));
    modelPanel_ = makeControl(page, L"STATIC", L"ЗЕЛВАР-12", SS_CENTER | SS_CENTERIMAGE, kModelPanel, 12, 200, 100,
                              24, bold);

    makeControl(page, L"STATIC", L"Номер порта RS232:", SS_LEFT, kPortLabel, 132, 36, 160, 14, font);
    // A list, not an edit: the settings file can only name COM1..COM4, any
    // other text would be stored and then run as COM1.
    portCombo_ = makeControl(page, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kPortCombo, 132,
                             52, 110, 200, font);
    // ShowStoredPort selects index port - 1, so it counts on these items being COM1 to COM4 in
    // that order.
    frame::com::addComPortItems(portCombo_, 4);
    connectButton_ = makeControl(page, L"BUTTON", L"Проверить связь", BS_PUSHBUTTON | WS_TABSTOP, kConnectButton,
                                 252, 50, 120, 25, font);
    connectLabel_ = makeControl(page, L"STATIC", L"", SS_LEFT, kConnectLabel, 252, 80, 150, 14, font);

    makeControl(page, L"STATIC", L"Путь к базам данных для чека:", SS_LEFT, kDirLabel, 132, 104, 240, 14, font);
    dirEdit_ = makeControl(page, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, kDirEdit, 132, 120, 240, 21, font,
                           WS_EX_CLIENTEDGE);
    folder_.reset(loadBitmap(IDB_FOLDER));
    folderButton_ = makeControl(page, L"BUTTON", L"", BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, kFolderButton, 376,
                                119, 24, 23, font);
    SendMessageW(folderButton_, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(folder_.get()));

    makeControl(page, L"STATIC", L"Количество строк наименования:", SS_LEFT, kLinesLabel, 132, 154, 240, 14, font);
    // Unlike the port list, this style has an edit part, which is why typing has to be blocked
    // separately below.
    linesCombo_ = makeControl(page, L"COMBOBOX", L"", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, kLinesCombo, 132, 170,
                              240, 200, font);
    for (const wchar_t* item : kLineItems)
        SendMessageW(linesCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // Typing into the list's edit part is blocked (LinesComboKeyPress).
    if (HWND edit = FindWindowExW(linesCombo_, nullptr, L"EDIT", nullptr))
        g_editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RivonaSettingsPage::LinesEditProc)));

    enabledCheckBox_ = makeControl(page, L"BUTTON", L"Компонента включена", BS_AUTOCHECKBOX | WS_TABSTOP,
                                   kEnabledCheckBox, 132, 210, 200, 20, font);
    // 2.2 is the version of the "Чековый On-Line" interface (its settings file
    // is Rivona22.ini), not the register's firmware; then the file's own.
    makeControl(page, L"STATIC", L"Версия 2.2, файл " RIVONA_FILE_VERSION, SS_LEFT, kVersionLabel, 132, 268, 200, 14,
                bold);
}

// Replaces the window procedure of the edit inside linesCombo_. Only WM_CHAR is altered: a typed
// "5" arrives as character 7. Every other message goes unchanged to the procedure saved in
// g_editProc, so the edit still draws itself and takes the text of the chosen list item.
LRESULT CALLBACK RivonaSettingsPage::LinesEditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CHAR) wparam = LinesComboKeyPress(static_cast<wchar_t>(wparam));  // BEL types nothing
    return CallWindowProcW(g_editProc, hwnd, message, wparam, lparam);
}

// While the box is ticked the other settings and the connection test are disabled. It runs from
// LoadPage and ApplyPage, not from the click on the box, so unticking it frees the controls only
// once the page is applied.
void RivonaSettingsPage::LockControls() {
    const BOOL unlocked = SendMessageW(enabledCheckBox_, BM_GETCHECK, 0, 0) != BST_CHECKED;
    for (HWND c : {portCombo_, dirEdit_, folderButton_, linesCombo_, connectButton_}) EnableWindow(c, unlocked);
}

void RivonaSettingsPage::LoadPage() {
    RivonaSettings& s = process_.Settings;
    SendMessageW(enabledCheckBox_, BM_SETCHECK, s.IsEnabled() != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    ShowStoredPort(s.PortNumber());
    frame::com::setWindowText1251(dirEdit_, s.PathToDBF());
    const int lines = s.LinesCount();
    // A count outside 0 to 3 matches no item: 2 selects "2 строки", while 7 becomes -1, which
    // clears the selection.
    SendMessageW(linesCombo_, CB_SETCURSEL, (lines >= 0 && lines <= 3) ? lines : -1, 0);
    LockControls();
    InvalidateRect(dirEdit_, nullptr, TRUE);
}

// Selects the stored port. A text the driver does not take (it runs as COM1)
// shows COM1, and the connection label says why.
void RivonaSettingsPage::ShowStoredPort(const std::string& stored) {
    const int port = PortFromText(stored);
    // Rebuilding the text from the number shows whether the fallback was used: "COM3" gives 3 and
    // "COM3" again, but "COM7" gives 1 and "COM1", which differs.
    const bool taken = stored == "COM" + std::to_string(port);
    SendMessageW(portCombo_, CB_SETCURSEL, static_cast<WPARAM>(port - 1), 0);
    if (taken) return;
    std::wstring shown = platform::wideFrom1251(stored);
    // Keeps the message short enough for the narrow label: a ten-character "COM1:9600," is cut to
    // "COM1:96…", eight characters with the ellipsis.
    if (shown.size() > 8) shown = shown.substr(0, 7) + L"…";
    // Set before the text, because the repaint that follows asks onMessage for this colour.
    connectColour_ = kRed;
    SetWindowTextW(connectLabel_, (L"«" + shown + L"»: только COM1…COM4").c_str());
}

void RivonaSettingsPage::ApplyPage() {
    RivonaSettings& s = process_.Settings;
    s.SetIsEnabled(SendMessageW(enabledCheckBox_, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
    s.SetPortNumber(frame::com::windowText1251(portCombo_));
    s.SetPathToDBF(frame::com::windowText1251(dirEdit_));
    s.SetLinesCount(static_cast<int>(SendMessageW(linesCombo_, CB_GETCURSEL, 0, 0)));
    LockControls();
}

// The chooser gets the folder without its last backslash, and the result is stored with exactly
// one: "D:\Base\" goes in as "D:\Base", and a chosen "D:\New" comes back as "D:\New\". A chosen
// root such as "E:\" already ends in one and gets no second. Cancelling leaves the edit untouched.
void RivonaSettingsPage::FolderButtonClick() {
    std::wstring dir = frame::com::windowText(dirEdit_);
    if (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    folderBrowse_.Directory = dir;
    if (!folderBrowse_.Execute(waitDialog_.Handle())) return;
    dir = folderBrowse_.Directory;
    if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
    SetWindowTextW(dirEdit_, dir.c_str());  // its change notification makes the page dirty
}

// Tests the port in the settings file, so a port just picked in the list has to be applied first.
void RivonaSettingsPage::ConnectButtonClick() {
    SetWindowTextW(connectLabel_, L"");
    connectColour_ = GetSysColor(COLOR_BTNFACE);
    InvalidateRect(connectLabel_, nullptr, TRUE);
    // Paints the emptied label now: Open runs on this thread, and no paint message is handled
    // until it returns.
    UpdateWindow(connectLabel_);
    Zelvar12Device& device = process_.Device;
    // The device is shared with the extension objects, so a port one of them opened is closed here
    // before the number changes.
    device.Close();
    device.SetPortNumber(PortFromText(process_.Settings.PortNumber()));
    const bool ok = bool(device.Open());
    connectColour_ = ok ? kGreen : kRed;
    SetWindowTextW(connectLabel_, ok ? L"Связь установлена" : L"Связь не установлена");
    InvalidateRect(connectLabel_, nullptr, TRUE);
    // The port is left closed whatever the result; an extension object must open it again before
    // it can print.
    device.Close();
}

// True marks the page as changed. The two buttons return false: the connection test edits no
// setting, and a chosen folder is reported by the edit's own EN_CHANGE.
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

// Colours the static controls. The brush in result fills the control and SetBkColor fills behind
// the letters, so both must be the same colour or the text would stand in a differently coloured
// box. False leaves the message to the base page.
bool RivonaSettingsPage::onMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    if (message != WM_CTLCOLORSTATIC) return false;
    HDC dc = reinterpret_cast<HDC>(wparam);
    HWND control = reinterpret_cast<HWND>(lparam);
    if (control == titleText_ || control == modelPanel_) {
        const bool title = control == titleText_;
        SetTextColor(dc, kWhite);
        SetBkColor(dc, title ? kGrey : kNavy);
        result = reinterpret_cast<LRESULT>(title ? grey_.get() : navy_.get());
        return true;
    }
    if (control == connectLabel_) {
        SetTextColor(dc, connectColour_);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // A system brush, which must not be deleted, so no member holds it.
        result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        return true;
    }
    return false;
}

// Runs once the windows are gone, since a control must not outlive the font or bitmap it uses.
// Clearing the handles keeps onMessage from matching a stale one.
void RivonaSettingsPage::controlsDestroyed() {
    titleText_ = modelPanel_ = portCombo_ = connectButton_ = connectLabel_ = dirEdit_ = folderButton_ = linesCombo_ =
        enabledCheckBox_ = nullptr;
    font_.reset();
    bold_.reset();
    grey_.reset();
    navy_.reset();
    picture_.reset();
    folder_.reset();
}

}  // namespace rivona
