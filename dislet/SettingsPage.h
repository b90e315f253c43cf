// DisplaySettingsPage: the display's settings page — the COM port and the code
// table, read from the object when shown and written back on Apply.
#pragma once

#include "frame/com/PropertyPage.h"
#include "platform/win32/UniqueHandle.h"

namespace dislet {

// Control ids, for tests that drive the page.
enum PageControl {
    kPortLabel = 1009,
    kCodeTableLabel = 1008,
    kPortCombo = 1001,
    kCodeTableCombo = 1002,
    kPicture = 1003,
};

class DisplaySettingsPage : public frame::com::PropertyPage {
public:
    DisplaySettingsPage();

protected:
    void createControls(HWND page) override;
    void LoadPage() override;
    void ApplyPage() override;
    bool onCommand(WORD id, WORD code, HWND control) override;
    bool onMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
    void controlsDestroyed() override;

private:
    HWND portCombo_ = nullptr;
    HWND codeTableCombo_ = nullptr;
    platform::UniqueFont font_;
    platform::UniqueBrush white_;
    platform::UniqueBitmap picture_;
};

}  // namespace dislet
