/*
 * Runs the shell's folder dialog and turns the chosen item into a path, with a static callback
 * that preselects the current Directory.
 */
#include "rivona/FolderPicker.h"

#include <shlobj.h>

#include "platform/win32/UniqueHandle.h"

namespace rivona {

int CALLBACK FolderPicker::Callback(HWND browser, UINT message, LPARAM, LPARAM data) {
    auto* self = reinterpret_cast<FolderPicker*>(data);
    // The selection can be sent only once the dialog exists; TRUE marks the argument as a path
    // string, not an item list.
    if (message == BFFM_INITIALIZED && self && !self->Directory.empty())
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(self->Directory.c_str()));
    return 0;
}

bool FolderPicker::Execute(HWND owner) {
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = displayName;
    info.lpszTitle = Title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = &FolderPicker::Callback;
    info.lParam = reinterpret_cast<LPARAM>(this);
    // The caller owns the returned list; the wrapper frees it on either return.
    const platform::UniqueCoTaskMem<ITEMIDLIST> item(SHBrowseForFolderW(&info));
    if (!item) return false;
    wchar_t path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListW(item.get(), path) != FALSE;
    Directory = ok ? path : L"";
    return ok;
}

}  // namespace rivona
