#include "dislet/SettingsPage.h"

#include "dislet/protocol/DisplayProtocol.h"
#include "dislet/resource.h"
#include "frame/com/Module.h"

namespace dislet {
namespace {

const wchar_t* const kCodeTableNames[] = {L"U.S.A.", L"France", L"Germany", L"U.K.",   L"Denmark 1", L"Sweden",
                                          L"Italy",  L"Spain",  L"Japan",   L"Norway", L"Russia"};

HWND makeControl(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int w,
                 int h, HFONT font) {
    HWND control = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), frame::com::moduleHandle(),
                                   nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// Selects item n - 1, or item 0 for n = 0.
void selectItemFor(HWND combo, long n) { SendMessageW(combo, CB_SETCURSEL, n != 0 ? n - 1 : 0, 0); }

}  // namespace

DisplaySettingsPage::DisplaySettingsPage() : PropertyPage(L"Дисплей покупателя", SIZE{313, 110}) {}

DisplaySettingsPage::~DisplaySettingsPage() { controlsDestroyed(); }

void DisplaySettingsPage::createControls(HWND page) {
    // "MS Sans Serif", 8 points at 96 dots per inch.
    font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    white_ = CreateSolidBrush(RGB(255, 255, 255));
    SendMessageW(page, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

    makeControl(page, L"STATIC", L"COM порт", SS_LEFT, kLabel9, 55, 16, 50, 13, font_);
    makeControl(page, L"STATIC", L"Кодовая страница", SS_LEFT, kLabel8, 12, 51, 93, 13, font_);
    // The drop-down height includes the list that opens under the box.
    CBPort = makeControl(page, L"COMBOBOX", L"", CBS_DROPDOWN | WS_TABSTOP | WS_VSCROLL, kCBPort, 112, 12, 113, 200,
                         font_);
    CBCodeTable = makeControl(page, L"COMBOBOX", L"", CBS_DROPDOWN | WS_TABSTOP | WS_VSCROLL, kCBCodeTable, 112, 47,
                              113, 220, font_);
    for (int i = 1; i <= 9; ++i)
        SendMessageW(CBPort, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((L"COM" + std::to_wstring(i)).c_str()));
    for (const wchar_t* name : kCodeTableNames)
        SendMessageW(CBCodeTable, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SetWindowTextW(CBPort, L"COM1");
    SetWindowTextW(CBCodeTable, L"U.S.A.");

    picture_ = static_cast<HBITMAP>(LoadImageW(frame::com::moduleHandle(), MAKEINTRESOURCEW(IDB_REGISTER),
                                               IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    HWND image = makeControl(page, L"STATIC", nullptr, SS_BITMAP, kImage1, 234, 9, 61, 64, font_);
    SendMessageW(image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture_));
}

void DisplaySettingsPage::LoadPage() {
    addin::IComponentSettings* s = settings();
    if (!s) return;
    long port = 0, table = 0;
    s->GetSetting0(&port);
    selectItemFor(CBPort, port);
    s->GetSetting1(&table);
    selectItemFor(CBCodeTable, table);
    s->Release();
}

void DisplaySettingsPage::ApplyPage() {
    addin::IComponentSettings* s = settings();
    if (!s) return;
    s->SetSetting0(static_cast<long>(SendMessageW(CBPort, CB_GETCURSEL, 0, 0)) + 1);
    s->SetSetting1(static_cast<long>(SendMessageW(CBCodeTable, CB_GETCURSEL, 0, 0)) + 1);
    s->Release();
}

// The lists have no change handlers: choosing another item does not make the page dirty.
bool DisplaySettingsPage::onCommand(WORD, WORD, HWND) { return false; }

bool DisplaySettingsPage::onMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window(), &r);
        FillRect(reinterpret_cast<HDC>(wparam), &r, white_);
        result = 1;
        return true;
    }
    case WM_CTLCOLORSTATIC:  // transparent labels on the white page
        SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
        result = reinterpret_cast<LRESULT>(white_);
        return true;
    default:
        return false;
    }
}

void DisplaySettingsPage::controlsDestroyed() {
    CBPort = CBCodeTable = nullptr;
    if (font_) DeleteObject(font_);
    if (white_) DeleteObject(white_);
    if (picture_) DeleteObject(picture_);
    font_ = nullptr;
    white_ = nullptr;
    picture_ = nullptr;
}

}  // namespace dislet
