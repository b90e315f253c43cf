/*
 * Builds a property page with two drop-down lists, for the COM port and the code table, and a
 * picture, on a white background. createControls makes the controls and the GDI objects they draw
 * with, LoadPage turns the stored numbers into list selections, and ApplyPage turns the selections
 * back into numbers. Stored numbers count from 1 and list items from 0, so both directions shift
 * by one.
 */
#include "dislet/SettingsPage.h"

#include "dislet/protocol/DisplayProtocol.h"
#include "dislet/resource.h"
#include "frame/com/Module.h"
#include "frame/com/PageControls.h"

namespace dislet {
namespace {

using frame::com::makeControl;

// Item i is code table i + 1, so the order here must match the names in codeTableName.
const wchar_t* const kCodeTableNames[] = {L"U.S.A.", L"France", L"Germany", L"U.K.",   L"Denmark 1", L"Sweden",
                                          L"Italy",  L"Spain",  L"Japan",   L"Norway", L"Russia"};

// Selects item n - 1, or item 0 for n = 0.
void selectItemFor(HWND combo, long n) { SendMessageW(combo, CB_SETCURSEL, n != 0 ? n - 1 : 0, 0); }

// The table the display runs with: a number outside 1..11 (0 too) is 11, "Russia".
void selectCodeTable(HWND combo, long table) {
    // Table 3 selects item 2, "Germany"; table 0 first becomes 11 and selects item 10.
    SendMessageW(combo, CB_SETCURSEL, codeTableOrDefault(static_cast<int32_t>(table)) - 1, 0);
}

}  // namespace

DisplaySettingsPage::DisplaySettingsPage() : PropertyPage(L"Дисплей покупателя", SIZE{313, 110}) {}

void DisplaySettingsPage::createControls(HWND page) {
    font_ = frame::com::makePageFont();
    white_.reset(CreateSolidBrush(RGB(255, 255, 255)));
    HFONT font = font_.get();
    SendMessageW(page, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // The labels end where the lists begin, whatever font stands in for the page's.
    frame::com::makeRightAlignedLabel(page, L"COM порт", kPortLabel, 55, 16, 50, 13, font);
    frame::com::makeRightAlignedLabel(page, L"Кодовая страница", kCodeTableLabel, 12, 51, 93, 13, font);
    // The drop-down height includes the list that opens under the box.
    portCombo_ = makeControl(page, L"COMBOBOX", L"", CBS_DROPDOWN | WS_TABSTOP | WS_VSCROLL, kPortCombo, 112, 12,
                             113, 200, font);
    codeTableCombo_ = makeControl(page, L"COMBOBOX", L"", CBS_DROPDOWN | WS_TABSTOP | WS_VSCROLL, kCodeTableCombo,
                                  112, 47, 113, 220, font);
    frame::com::addComPortItems(portCombo_, 9);
    for (const wchar_t* name : kCodeTableNames)
        SendMessageW(codeTableCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // This sets only the text in the edit box. No list item is selected by it, so CB_GETCURSEL
    // gives -1 until LoadPage or the user selects one.
    SetWindowTextW(portCombo_, L"COM1");
    SetWindowTextW(codeTableCombo_, L"U.S.A.");

    picture_.reset(static_cast<HBITMAP>(LoadImageW(frame::com::moduleHandle(), MAKEINTRESOURCEW(IDB_REGISTER),
                                                   IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
    HWND image = makeControl(page, L"STATIC", nullptr, SS_BITMAP, kPicture, 234, 9, 61, 64, font);
    // The static control does not take over the bitmap, so picture_ has to keep it alive while the
    // control shows it.
    SendMessageW(image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture_.get()));
}

void DisplaySettingsPage::LoadPage() {
    const auto s = settings();
    if (!s) return;
    long port = 0, table = 0;
    s->GetSetting0(&port);
    selectItemFor(portCombo_, port);
    s->GetSetting1(&table);
    selectCodeTable(codeTableCombo_, table);
}

void DisplaySettingsPage::ApplyPage() {
    const auto s = settings();
    if (!s) return;
    // With no item selected CB_GETCURSEL returns -1, so 0 is stored; LoadPage shows a 0 as the
    // first port and, for the table, as "Russia".
    s->SetSetting0(static_cast<long>(SendMessageW(portCombo_, CB_GETCURSEL, 0, 0)) + 1);
    s->SetSetting1(static_cast<long>(SendMessageW(codeTableCombo_, CB_GETCURSEL, 0, 0)) + 1);
}

// The lists have no change handlers: choosing another item does not make the page dirty.
bool DisplaySettingsPage::onCommand(WORD, WORD, HWND) { return false; }

bool DisplaySettingsPage::onMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window(), &r);
        FillRect(reinterpret_cast<HDC>(wparam), &r, white_.get());
        // A nonzero result tells Windows that the background is already erased.
        result = 1;
        return true;
    }
    case WM_CTLCOLORSTATIC:  // transparent labels on the white page
        SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
        // Windows fills the label's background with the returned brush and does not free it, so
        // white_ stays the owner.
        result = reinterpret_cast<LRESULT>(white_.get());
        return true;
    default:
        return false;
    }
}

// The font, brush and bitmap are released here and not earlier, because the controls only borrow
// them.
void DisplaySettingsPage::controlsDestroyed() {
    portCombo_ = codeTableCombo_ = nullptr;
    font_.reset();
    white_.reset();
    picture_.reset();
}

}  // namespace dislet
