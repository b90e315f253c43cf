/*
 * A property page with one numeric edit box: LoadPage fills the box from the settings object,
 * ApplyPage parses its text and writes the number back, and onCommand picks out the box's change
 * notifications.
 */
#include "FrameTestPage.h"

#include <cwchar>
#include <string>

namespace frametest {

FrameTestPage::FrameTestPage() : PropertyPage(L"Проверка", SIZE{240, 120}) {}

void FrameTestPage::createControls(HWND page) {
    CreateWindowExW(0, L"STATIC", L"Число:", WS_CHILD | WS_VISIBLE, 8, 12, 60, 20, page, nullptr, nullptr, nullptr);
    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 72,
                            10, 120, 22, page, reinterpret_cast<HMENU>(kNumberEditId), nullptr, nullptr);
}

void FrameTestPage::LoadPage() {
    // Without a settings object the box shows this 0.
    long value = 0;
    if (const auto s = settings()) s->GetSetting0(&value);
    SetWindowTextW(edit_, std::to_wstring(value).c_str());
}

void FrameTestPage::ApplyPage() {
    wchar_t buffer[32] = {};
    GetWindowTextW(edit_, buffer, 31);
    // Leading digits decide: "12ab" stores 12, and empty text stores 0.
    if (const auto s = settings()) s->SetSetting0(std::wcstol(buffer, nullptr, 10));
}

bool FrameTestPage::onCommand(WORD id, WORD code, HWND) { return id == kNumberEditId && code == EN_CHANGE; }

}  // namespace frametest
