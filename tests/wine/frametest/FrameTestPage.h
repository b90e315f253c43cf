// The test component's settings page: one edit box bound to settings slot 0.
#pragma once

#include "frame/com/PropertyPage.h"

namespace frametest {

constexpr int kNumberEditId = 101;

class FrameTestPage : public frame::com::PropertyPage {
public:
    FrameTestPage();

protected:
    void createControls(HWND page) override;
    void LoadPage() override;
    void ApplyPage() override;
    bool onCommand(WORD id, WORD code, HWND control) override;

private:
    HWND edit_ = nullptr;
};

}  // namespace frametest
