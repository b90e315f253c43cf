// FolderPicker: the system folder browser (SHBrowseForFolderW) with a
// title, opened at the current directory; file-system folders only.
#pragma once

#include <string>

#include <windows.h>

namespace rivona {

class FolderPicker {
public:
    std::wstring Title;
    std::wstring Directory;

    // True with Directory set to the chosen folder; false when the user
    // cancels (Directory unchanged) or the choice is not a file-system
    // folder (Directory empty).
    bool Execute(HWND owner);

private:
    static int CALLBACK Callback(HWND browser, UINT message, LPARAM, LPARAM data);
};

}  // namespace rivona
