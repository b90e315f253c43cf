// DisplaySettingsPage: the display's settings page — the COM port and the code
// table, read from the object when shown and written back on Apply.
#pragma once

#include "frame/com/PropertyPage.h"

namespace dislet {

// Control ids, for tests that drive the page.
enum PageControl { kLabel9 = 1009, kLabel8 = 1008, kCBPort = 1001, kCBCodeTable = 1002, kImage1 = 1003 };

class DisplaySettingsPage : public frame::com::PropertyPage {
public:
    DisplaySettingsPage();
    ~DisplaySettingsPage() override;

protected:
    void createControls(HWND page) override;
    void LoadPage() override;
    void ApplyPage() override;
    bool onCommand(WORD id, WORD code, HWND control) override;
    bool onMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
    void controlsDestroyed() override;

private:
    HWND CBPort = nullptr;
    HWND CBCodeTable = nullptr;
    HFONT font_ = nullptr;
    HBRUSH white_ = nullptr;
    HBITMAP picture_ = nullptr;
};

}  // namespace dislet
