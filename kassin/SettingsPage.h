// KassinSettingsPage: the register's settings page — COM port, speed, device
// number and the enabled flag, read from the object when shown and written
// back on Apply through its settings accessors — and the device search.
#pragma once

#include <string>

#include "frame/com/PropertyPage.h"
#include "kassin/link/RegisterLink.h"

namespace kassin {

// Control ids, for tests that drive the page.
enum PageControl {
    kComboBox2 = 1001,   // COM port
    kComboBox1 = 1002,   // speed
    kEdit1 = 1003,       // device number
    kIsEnabled = 1004,
    kButton1 = 1005,     // device search
    kSlogan = 1006,
    kStaticText1 = 1007,
    kLabel2 = 1011,
    kLabel1 = 1012,
    kLabel3 = 1013,
};

class KassinSettingsPage : public frame::com::PropertyPage {
public:
    // The search drives the process's register link directly.
    explicit KassinSettingsPage(RegisterLink& link);
    ~KassinSettingsPage() override;

protected:
    void createControls(HWND page) override;
    void LoadPage() override;
    void ApplyPage() override;
    bool onCommand(WORD id, WORD code, HWND control) override;
    bool onMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
    void controlsDestroyed() override;

private:
    void Edit1Exit();
    void Button1Click();
    static bool Edit1KeyPress(wchar_t key);
    static LRESULT CALLBACK edit1Proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                      DWORD_PTR page);
    void drawItem(const DRAWITEMSTRUCT& item);

    RegisterLink& link_;
    HWND ComboBox2 = nullptr;
    HWND ComboBox1 = nullptr;
    HWND Edit1 = nullptr;
    HWND IsEnabled = nullptr;
    HWND Button1 = nullptr;
    HWND Slogan = nullptr;
    HWND StaticText1 = nullptr;
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    HBRUSH blue_ = nullptr;
    bool searching_ = false;
};

}  // namespace kassin
