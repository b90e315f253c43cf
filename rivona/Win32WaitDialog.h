// Win32WaitDialog: the wait dialog shown while a print method waits for the
// cashier — caption "Информация ", always on top, centred, a two-line bold
// label and "Отмена" with the focus. Cancel, Esc and the window's close box
// all set the cancel flag; the waiting print method hides the dialog. Under
// the label a red line "Нет связи с ККМ" shows while the register is silent.
// Once the transfer begins the label says "Печать чека…", Отмена is
// disabled, and none of the three sets the flag until the next Show.
// Plain Win32; the window is made on first use (never inside DllMain).
#pragma once

#include <windows.h>

#include "platform/win32/UniqueHandle.h"
#include "rivona/WaitDialog.h"

namespace rivona {

class Win32WaitDialog : public WaitDialog {
public:
    enum Control { kInfoIcon = 1201, kPromptLabel = 1202, kNoLinkLabel = 1203, kCancelButton = IDCANCEL };
    static constexpr int kClientWidth = 338;
    static constexpr int kClientHeight = 96;

    explicit Win32WaitDialog(bool& cancel);
    ~Win32WaitDialog() override;
    Win32WaitDialog(const Win32WaitDialog&) = delete;
    Win32WaitDialog& operator=(const Win32WaitDialog&) = delete;

    void Show() override;          // modeless
    bool Visible() const override;
    void Close() override;         // hides
    void ShowNoLink(bool shown) override;
    void ShowPrinting() override;
    // The dialog's window (made hidden when needed); null if it cannot be made.
    HWND Handle();

    // Handlers.
    void FormActivate();
    void CancelButtonClick();
    void CancelButtonKeyPress(wchar_t key);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    bool Create();
    void Destroy();

    bool& cancel_;
    platform::UniqueWindow window_;
    HWND button_ = nullptr;
    HWND prompt_ = nullptr;
    HWND noLink_ = nullptr;
    bool printing_ = false;   // the transfer has begun: Отмена no longer counts
    platform::UniqueFont font_;
    platform::UniqueFont bold_;
};

}  // namespace rivona
