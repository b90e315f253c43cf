// RivonaSettingsPage: the settings page — port, table folder, name lines and
// the enabled flag in "Rivona22.ini", and a connection test on the port the
// file names. It uses the process-wide device and settings, not the object
// the host hands it.
#pragma once

#include <string>

#include "frame/com/PropertyPage.h"
#include "rivona/FolderPicker.h"

namespace rivona {

// Control ids, for tests that drive the page.
enum PageControl {
    kStaticText1 = 1100, kPanel1 = 1101, kImage1 = 1102, kPanel2 = 1103, kLabel1 = 1104, kPortCombo = 1105,
    kConnectButton = 1106, kConnectLabel = 1107, kLabel2 = 1108, kDirEdit = 1109, kFolderButton = 1110,
    kLabel4 = 1111, kLinesCombo = 1112, kEnabledCheckBox = 1113, kLabel3 = 1114,
};

class RivonaSettingsPage : public frame::com::PropertyPage {
public:
    RivonaSettingsPage();
    ~RivonaSettingsPage() override;

    // Handlers.
    void FolderButtonClick();
    void ConnectButtonClick();
    static wchar_t LinesComboKeyPress(wchar_t key) { return key ? 7 : key; }

protected:
    void createControls(HWND page) override;
    void LoadPage() override;
    void ApplyPage() override;
    bool onCommand(WORD id, WORD code, HWND control) override;
    bool onMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
    void controlsDestroyed() override;

private:
    static LRESULT CALLBACK LinesEditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void LockControls();
    std::wstring Text(HWND control) const;

    HWND StaticText1 = nullptr, Panel2 = nullptr, PortCombo = nullptr, ConnectButton = nullptr,
         ConnectLabel = nullptr, DirEdit = nullptr, FolderButton = nullptr, LinesCombo = nullptr,
         EnabledCheckBox = nullptr;
    FolderPicker FolderBrowse;
    COLORREF connectColour_ = 0;
    HFONT font_ = nullptr, bold_ = nullptr;
    HBRUSH grey_ = nullptr, navy_ = nullptr;
    HBITMAP picture_ = nullptr, folder_ = nullptr;
};

}  // namespace rivona
