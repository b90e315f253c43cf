// RivonaSettingsPage: the settings page — port, table folder, name lines and
// the enabled flag in "Rivona22.ini", and a connection test on the port the
// file names. It uses the process-wide device and settings it is given, not
// the object the host hands it.
#pragma once

#include <string>

#include "frame/com/PropertyPage.h"
#include "platform/win32/UniqueHandle.h"
#include "rivona/FolderPicker.h"
#include "rivona/RivonaProcess.h"
#include "rivona/Win32WaitDialog.h"

namespace rivona {

// Control ids, for tests that drive the page.
enum PageControl {
    kTitleText = 1100, kPicturePanel = 1101, kPicture = 1102, kModelPanel = 1103, kPortLabel = 1104,
    kPortCombo = 1105, kConnectButton = 1106, kConnectLabel = 1107, kDirLabel = 1108, kDirEdit = 1109,
    kFolderButton = 1110, kLinesLabel = 1111, kLinesCombo = 1112, kEnabledCheckBox = 1113, kVersionLabel = 1114,
};

class RivonaSettingsPage : public frame::com::PropertyPage {
public:
    // The wait dialog's window owns the folder chooser.
    RivonaSettingsPage(RivonaProcess& process, Win32WaitDialog& waitDialog);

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
    void ShowStoredPort(const std::string& stored);

    RivonaProcess& process_;
    Win32WaitDialog& waitDialog_;
    HWND titleText_ = nullptr, modelPanel_ = nullptr, portCombo_ = nullptr, connectButton_ = nullptr,
         connectLabel_ = nullptr, dirEdit_ = nullptr, folderButton_ = nullptr, linesCombo_ = nullptr,
         enabledCheckBox_ = nullptr;
    FolderPicker folderBrowse_;
    COLORREF connectColour_ = 0;
    platform::UniqueFont font_, bold_;
    platform::UniqueBrush grey_, navy_;
    platform::UniqueBitmap picture_, folder_;
};

}  // namespace rivona
