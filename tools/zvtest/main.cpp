// zv-test: a window for trying the three drivers without the accounting
// application, built on the host stand-in's library (tools/host/lib).
//
//   zv-test.exe [--profile FILE | --no-profile-file]
//
// The host's profile store (the settings kassin and dislet keep through the
// host) lives in FILE, by default %APPDATA%\Zelvar\zv-test-profile.txt, so
// that settings made on the pages survive; --no-profile-file keeps them in
// memory for this run only.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <cstdlib>
#include <string>

#include "tools/zvtest/DriverSession.h"
#include "tools/zvtest/MainDialog.h"

namespace {

std::wstring defaultProfileFile() {
    wchar_t appData[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::wstring folder = std::wstring(appData) + L"\\Zelvar";
    CreateDirectoryW(folder.c_str(), nullptr);  // there already is fine
    return folder + L"\\zv-test-profile.txt";
}

bool readCommandLine(host::HostOptions& options, std::wstring& error) {
    // The C runtime's split of the command line (-municode: wide).
    const int argc = __argc;
    wchar_t** argv = __wargv;
    if (!argv) return true;
    bool profileGiven = false, ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--profile" && i + 1 < argc) {
            options.profileFile = argv[++i];
            profileGiven = true;
        } else if (arg == L"--no-profile-file") {
            options.profileFile.clear();
            profileGiven = true;
        } else {
            error = L"Неизвестный параметр: " + arg +
                    L"\n\nzv-test.exe [--profile ФАЙЛ | --no-profile-file]";
            ok = false;
        }
    }
    if (ok && !profileGiven) options.profileFile = defaultProfileFile();
    return ok;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    host::HostOptions options;
    std::wstring error;
    if (!readCommandLine(options, error)) {
        MessageBoxW(nullptr, error.c_str(), L"zv-test", MB_ICONERROR | MB_OK);
        return 2;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    if (FAILED(OleInitialize(nullptr))) {
        MessageBoxW(nullptr, L"Не удалось инициализировать OLE.", L"zv-test", MB_ICONERROR | MB_OK);
        return 2;
    }
    int result = 0;
    {
        zvtest::DriverSession session(options);
        zvtest::MainDialog dialog(session);
        result = dialog.run(instance) < 0 ? 1 : 0;
    }
    OleUninitialize();
    return result;
}
