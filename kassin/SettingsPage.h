// KassinSettingsPage: the register's settings page — COM port, speed, device
// number and the enabled flag, read from the object when shown and written
// back on Apply through its settings accessors — and the device search.
#pragma once

#include <string>

#include "frame/com/PropertyPage.h"
#include "kassin/link/RegisterLink.h"
#include "platform/win32/UniqueHandle.h"

namespace kassin {

// Control ids, for tests that drive the page.
enum PageControl {
    kPortCombo = 1001,
    kSpeedCombo = 1002,
    kDeviceNumberEdit = 1003,
    kEnabledCheckBox = 1004,
    kSearchButton = 1005,
    kSearchStatus = 1006,
    kTitleText = 1007,
    kPortLabel = 1011,
    kSpeedLabel = 1012,
    kDeviceNumberLabel = 1013,
};

class KassinSettingsPage : public frame::com::PropertyPage {
public:
    // The search drives the process's register link directly.
    explicit KassinSettingsPage(RegisterLink& link);

protected:
    void createControls(HWND page) override;
    void LoadPage() override;
    void ApplyPage() override;
    bool onCommand(WORD id, WORD code, HWND control) override;
    bool onMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
    void controlsDestroyed() override;

private:
    void emptyZeroDeviceNumber();
    void runSearch();
    static bool isDeviceNumberKey(wchar_t key);
    static LRESULT CALLBACK deviceNumberProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                             DWORD_PTR page);
    void drawItem(const DRAWITEMSTRUCT& item);

    RegisterLink& link_;
    HWND portCombo_ = nullptr;
    HWND speedCombo_ = nullptr;
    HWND deviceNumberEdit_ = nullptr;
    HWND enabledCheckBox_ = nullptr;
    HWND searchButton_ = nullptr;
    HWND searchStatus_ = nullptr;
    HWND titleText_ = nullptr;
    platform::UniqueFont font_;
    platform::UniqueFont boldFont_;
    platform::UniqueBrush blue_;
    bool searching_ = false;
};

}  // namespace kassin
