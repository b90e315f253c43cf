/*
 * Converts an alert's texts to UTF-16 and shows them in a box that blocks the caller until it is
 * closed.
 */
#include "kassin/link/win32/Win32LinkAlerts.h"

#include "common/Cp1251.h"

namespace kassin {

void Win32LinkAlerts::Show(LinkAlert alert) {
    const std::u16string text = text::fromCp1251(LinkAlertText(alert));
    const std::u16string caption = text::fromCp1251(LinkAlertCaption());
    // A given window that no longer exists is passed over.
    HWND owner = owner_ && IsWindow(owner_) ? owner_ : GetActiveWindow();
    MessageBoxW(owner, reinterpret_cast<const wchar_t*>(text.c_str()),
                reinterpret_cast<const wchar_t*>(caption.c_str()), MB_OK | MB_ICONERROR | MB_APPLMODAL);
}

}  // namespace kassin
