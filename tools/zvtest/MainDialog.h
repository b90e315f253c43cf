// zv-test's window: pick a driver, connect, see and set its properties, call
// its methods, open its settings page, watch its external events, and the
// buttons for the common jobs. Every driver call is made from here, one at a
// time: while one runs (its own dialogs may pump messages), the window is
// disabled and its status line says "Выполняется".
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "tools/zvtest/DriverSession.h"

namespace zvtest {

class MainDialog {
public:
    explicit MainDialog(DriverSession& session) : session_(session) {}
    // Runs the window until it is closed; the result of DialogBoxParam.
    INT_PTR run(HINSTANCE instance);

private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    void onInit();
    void onCommand(int control, int code);
    void onPropertyChosen(int row);
    void onTimer();

    void connect();
    void disconnect(const std::wstring& why);
    void setProperty();
    void callChosenMethod();
    void runJob(int control);
    void call(const MethodRow& method, const std::wstring& argumentText);
    void openSettings();

    const DriverInfo& chosenDriver() const;
    void showJobs();
    void enableMembers();
    void refreshProperties();
    void fillMembers();
    void showLastError();
    void clearResult();
    void setState(const std::wstring& text);
    void log(const std::wstring& line);

    HWND item(int id) const { return GetDlgItem(window_, id); }
    std::wstring text(int id) const;
    void setText(int id, const std::wstring& text);

    // Marks the window busy for one driver call.
    class Busy {
    public:
        Busy(MainDialog& dialog, const std::wstring& what);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        MainDialog& dialog_;
    };

    DriverSession& session_;
    HWND window_ = nullptr;
    bool busy_ = false;
    std::vector<PropertyRow> properties_;
    std::vector<MethodRow> methods_;
    std::vector<long> writable_;  // property combo item -> property index
};

}  // namespace zvtest
