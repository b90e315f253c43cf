#include "tools/zvtest/MainDialog.h"

#include <commctrl.h>

#include "tools/host/lib/HResultText.h"
#include "tools/host/lib/QuotedText.h"
#include "tools/host/lib/VariantText.h"
#include "tools/zvtest/Controls.h"
#include "tools/zvtest/ValueInput.h"

namespace zvtest {
namespace {

constexpr UINT_PTR kEventTimer = 1;
constexpr UINT kEventPollMs = 200;
constexpr size_t kLogLines = 200;
constexpr const wchar_t* kIdle = L"Готово";
constexpr const wchar_t* kBusy = L"Выполняется: ";

std::wstring writableText(const PropertyRow& p) { return p.writable ? L"да" : L"нет"; }

std::wstring propertyValueText(const PropertyRow& p) {
    if (!p.readable) return L"";
    if (FAILED(p.read)) return L"(не читается: " + host::formatHResult(p.read) + L")";
    return valueText(*p.value.get());
}

// An argument as the journal shows it: text in quotes, numbers as they are.
std::wstring argumentText(const host::Variant& v) {
    if (v.type() == VT_BSTR) {
        BSTR b = V_BSTR(v.get());
        return host::quote(b ? std::wstring(b, SysStringLen(b)) : std::wstring());
    }
    return valueText(*v.get());
}

std::wstring memberLabel(const std::wstring& russian, const std::wstring& english) {
    if (russian.empty()) return english;
    if (english.empty() || english == russian) return russian;
    return russian + L" (" + english + L")";
}

std::wstring clockText() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t buffer[16];
    wsprintfW(buffer, L"%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
    return buffer;
}

void setListText(HWND list, int row, int column, const std::wstring& text) {
    LVITEMW it = {};
    it.iSubItem = column;
    it.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
}

}  // namespace

INT_PTR MainDialog::run(HINSTANCE instance) {
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, &MainDialog::dialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK MainDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<MainDialog*>(lParam)->window_ = window;
    }
    auto* self = reinterpret_cast<MainDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (!self) return FALSE;
    try {
        return self->handle(message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind through the system's dialog code.
        self->log(L"внутренняя ошибка программы при обработке сообщения");
        return TRUE;
    }
}

INT_PTR MainDialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: onInit(); return TRUE;
    case WM_COMMAND: onCommand(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_PROPERTIES && header->code == LVN_ITEMCHANGED) {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
                onPropertyChosen(change->iItem);
        }
        return FALSE;
    }
    case WM_TIMER:
        if (wParam == kEventTimer) onTimer();
        return TRUE;
    case WM_CLOSE:
        if (busy_) {
            MessageBeep(MB_ICONWARNING);  // a driver call is under way: it must end first
            return TRUE;
        }
        KillTimer(window_, kEventTimer);
        disconnect(L"");
        EndDialog(window_, 0);
        return TRUE;
    default: return FALSE;
    }
}

void MainDialog::onInit() {
    if (HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512))) {  // IDI_APPLICATION
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    HWND combo = item(IDC_DRIVER);
    for (size_t i = 0; i < driverCount(); ++i) {
        const DriverInfo& d = drivers()[i];
        const std::wstring label = std::wstring(d.name) + L" — " + d.device + L" (" + d.progId + L")";
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);

    HWND list = item(IDC_PROPERTIES);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    struct Column {
        const wchar_t* title;
        int width;
    };
    const Column columns[] = {{L"Свойство", 180}, {L"Значение", 120}, {L"Тип", 55}, {L"Запись", 55}};
    for (int i = 0; i < 4; ++i) {
        LVCOLUMNW c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = const_cast<wchar_t*>(columns[i].title);
        c.cx = columns[i].width;
        c.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
    }
    for (size_t i = 0; i < driverCount(); ++i)
        for (const Job& job : drivers()[i].jobs) setText(job.control, job.label);
    showJobs();
    enableMembers();
    setState(L"Не подключён");
    SetTimer(window_, kEventTimer, kEventPollMs, nullptr);
}

void MainDialog::onCommand(int control, int code) {
    if (control == IDCANCEL) return;  // Esc: the window closes by its close box only
    if (busy_) return;                 // one driver call at a time
    if (control == IDOK) {
        // Enter in an edit presses its button.
        const HWND focus = GetFocus();
        if (focus == item(IDC_VALUE)) setProperty();
        else if (focus == item(IDC_ARGUMENTS)) callChosenMethod();
        return;
    }
    if (control == IDC_DRIVER) {
        if (code == CBN_SELCHANGE) {
            if (session_.connected() && session_.driver() != &chosenDriver()) disconnect(L"выбран другой драйвер");
            showJobs();
            enableMembers();
        }
        return;
    }
    if (code != BN_CLICKED) return;
    switch (control) {
    case IDC_CONNECT: connect(); break;
    case IDC_DISCONNECT: disconnect(L"по кнопке"); break;
    case IDC_SETTINGS: openSettings(); break;
    case IDC_SET: setProperty(); break;
    case IDC_CALL: callChosenMethod(); break;
    default:
        if (findJob(control)) runJob(control);
        break;
    }
}

void MainDialog::onPropertyChosen(int row) {
    if (busy_ || row < 0 || static_cast<size_t>(row) >= properties_.size()) return;
    const PropertyRow& p = properties_[static_cast<size_t>(row)];
    for (size_t i = 0; i < writable_.size(); ++i)
        if (writable_[i] == p.index) {
            SendMessageW(item(IDC_PROPERTY), CB_SETCURSEL, i, 0);
            setText(IDC_VALUE, propertyValueText(p));
        }
}

void MainDialog::onTimer() {
    if (!session_.connected()) return;
    const std::vector<host::EventRecord> events = session_.takeEvents();
    if (events.empty()) return;
    HWND list = item(IDC_EVENTS);
    for (const host::EventRecord& e : events) {
        const std::wstring line = clockText() + L"  " + e.source + L" / " + e.name + L" / " + e.data;
        const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(at), 0);
    }
    // The driver may have changed its properties with the event (kassin's Штрихкод).
    if (!busy_) refreshProperties();
}

const DriverInfo& MainDialog::chosenDriver() const {
    LRESULT chosen = SendMessageW(item(IDC_DRIVER), CB_GETCURSEL, 0, 0);
    if (chosen < 0 || static_cast<size_t>(chosen) >= driverCount()) chosen = 0;
    return drivers()[chosen];
}

void MainDialog::showJobs() {
    const DriverInfo& chosen = chosenDriver();
    for (size_t i = 0; i < driverCount(); ++i)
        for (const Job& job : drivers()[i].jobs) ShowWindow(item(job.control), &drivers()[i] == &chosen ? SW_SHOW : SW_HIDE);
}

void MainDialog::enableMembers() {
    const bool on = session_.connected();
    const int members[] = {IDC_DISCONNECT, IDC_PROPERTY, IDC_VALUE, IDC_SET, IDC_METHOD, IDC_ARGUMENTS, IDC_CALL};
    for (int id : members) EnableWindow(item(id), on);
    EnableWindow(item(IDC_SETTINGS), on && session_.hasSettingsPage());
    for (const Job& job : chosenDriver().jobs) EnableWindow(item(job.control), on);
}

void MainDialog::connect() {
    const DriverInfo& driver = chosenDriver();
    std::wstring failure;
    bool ok = false;
    {
        Busy busy(*this, L"подключение " + std::wstring(driver.progId));
        ok = session_.connect(driver, failure);
        if (ok) fillMembers();
    }
    clearResult();
    if (!ok) {
        log(std::wstring(driver.name) + L": " + failure);
        setState(L"Не подключён: " + failure);
    } else {
        log(std::wstring(driver.name) + L": подключён (" + driver.progId + L"), свойств " +
            std::to_wstring(properties_.size()) + L", методов " + std::to_wstring(methods_.size()));
        setState(std::wstring(kIdle) + L". Подключён: " + driver.name + L" (" + driver.progId + L")");
    }
    enableMembers();
}

void MainDialog::disconnect(const std::wstring& why) {
    if (!session_.connected()) return;
    const std::wstring name = session_.driver() ? session_.driver()->name : L"";
    session_.disconnect();
    properties_.clear();
    methods_.clear();
    writable_.clear();
    SendMessageW(item(IDC_PROPERTIES), LVM_DELETEALLITEMS, 0, 0);
    SendMessageW(item(IDC_PROPERTY), CB_RESETCONTENT, 0, 0);
    SendMessageW(item(IDC_METHOD), CB_RESETCONTENT, 0, 0);
    clearResult();
    if (!why.empty()) log(name + L": отключён (" + why + L")");
    setState(L"Не подключён");
    enableMembers();
}

void MainDialog::fillMembers() {
    methods_ = session_.methods();
    HWND methods = item(IDC_METHOD);
    SendMessageW(methods, CB_RESETCONTENT, 0, 0);
    for (const MethodRow& m : methods_) {
        const std::wstring label = memberLabel(m.russian, m.english) + L" [" + std::to_wstring(m.parameters) + L"]";
        SendMessageW(methods, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    }
    SendMessageW(methods, CB_SETCURSEL, 0, 0);
    SendMessageW(item(IDC_PROPERTIES), LVM_DELETEALLITEMS, 0, 0);
    refreshProperties();
    HWND props = item(IDC_PROPERTY);
    SendMessageW(props, CB_RESETCONTENT, 0, 0);
    writable_.clear();
    for (const PropertyRow& p : properties_) {
        if (!p.writable) continue;
        const std::wstring label = memberLabel(p.russian, p.english);
        SendMessageW(props, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
        writable_.push_back(p.index);
    }
    SendMessageW(props, CB_SETCURSEL, 0, 0);
}

void MainDialog::refreshProperties() {
    properties_ = session_.properties();
    HWND list = item(IDC_PROPERTIES);
    // Rows are rewritten in place, so the selection and the scroll stay.
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    if (rows != static_cast<int>(properties_.size())) {
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        for (size_t i = 0; i < properties_.size(); ++i) {
            LVITEMW it = {};
            it.mask = LVIF_TEXT;
            it.iItem = static_cast<int>(i);
            it.pszText = const_cast<wchar_t*>(L"");
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
        }
    }
    for (size_t i = 0; i < properties_.size(); ++i) {
        const PropertyRow& p = properties_[i];
        const int row = static_cast<int>(i);
        setListText(list, row, 0, memberLabel(p.russian, p.english));
        setListText(list, row, 1, propertyValueText(p));
        setListText(list, row, 2, p.readable && SUCCEEDED(p.read) ? host::formatVarType(p.value.type()) : L"");
        setListText(list, row, 3, writableText(p));
    }
}

void MainDialog::setProperty() {
    const LRESULT chosen = SendMessageW(item(IDC_PROPERTY), CB_GETCURSEL, 0, 0);
    if (chosen < 0 || static_cast<size_t>(chosen) >= writable_.size()) return;
    const long index = writable_[static_cast<size_t>(chosen)];
    std::wstring name;
    for (const PropertyRow& p : properties_)
        if (p.index == index) name = p.russian.empty() ? p.english : p.russian;
    const host::Variant value = parseValue(text(IDC_VALUE));
    HRESULT hr = E_FAIL;
    {
        Busy busy(*this, name + L" = " + argumentText(value));
        hr = session_.setProperty(index, value);
        showLastError();
        refreshProperties();
    }
    setText(IDC_RESULT, hr == S_OK ? L"записано" : L"не записано: " + host::formatHResult(hr));
    log(name + L" = " + argumentText(value) + L": " + host::formatHResult(hr) + L"; ошибка " + text(IDC_ERROR_CODE) +
        L" " + host::quote(text(IDC_ERROR_TEXT)));
}

void MainDialog::callChosenMethod() {
    const LRESULT chosen = SendMessageW(item(IDC_METHOD), CB_GETCURSEL, 0, 0);
    if (chosen < 0 || static_cast<size_t>(chosen) >= methods_.size()) return;
    call(methods_[static_cast<size_t>(chosen)], text(IDC_ARGUMENTS));
}

void MainDialog::runJob(int control) {
    const DriverInfo* owner = nullptr;
    const Job* job = findJob(control, &owner);
    if (!job || owner != session_.driver()) return;
    const long index = session_.findMethod(job->method);
    for (size_t i = 0; i < methods_.size(); ++i)
        if (methods_[i].index == index) {
            // The job shows as the chosen method with its arguments.
            SendMessageW(item(IDC_METHOD), CB_SETCURSEL, i, 0);
            setText(IDC_ARGUMENTS, job->arguments);
            call(methods_[i], job->arguments);
            return;
        }
    log(std::wstring(job->label) + L": у драйвера нет метода " + job->method);
}

void MainDialog::call(const MethodRow& method, const std::wstring& arguments) {
    const std::wstring name = method.russian.empty() ? method.english : method.russian;
    std::vector<host::Variant> values;
    std::wstring error;
    if (!parseArguments(arguments, values, error)) {
        setText(IDC_RESULT, L"параметры не разобраны: " + error);
        return;
    }
    if (static_cast<long>(values.size()) != method.parameters) {
        setText(IDC_RESULT, L"нужно параметров: " + std::to_wstring(method.parameters) + L", дано " +
                                std::to_wstring(values.size()));
        return;
    }
    std::wstring shown = name + L"(";
    for (size_t i = 0; i < values.size(); ++i) shown += (i ? L", " : L"") + argumentText(values[i]);
    shown += L")";
    CallOutcome outcome;
    {
        Busy busy(*this, shown);
        outcome = session_.call(method, values);
        showLastError();
        refreshProperties();
    }
    std::wstring result;
    if (FAILED(outcome.result))
        result = L"вызов не выполнен: " + host::formatHResult(outcome.result);
    else if (outcome.function)
        result = valueText(*outcome.value.get()) + L" (" + host::formatVarType(outcome.value.type()) + L")";
    else
        result = L"процедура выполнена";
    if (outcome.result == S_FALSE) result += L", ответ S_FALSE";
    setText(IDC_RESULT, result);
    log(shown + (outcome.function && SUCCEEDED(outcome.result) ? L" = " + valueText(*outcome.value.get()) : L"") +
        L": " + host::formatHResult(outcome.result) + L"; ошибка " + text(IDC_ERROR_CODE) + L" " +
        host::quote(text(IDC_ERROR_TEXT)));
}

void MainDialog::openSettings() {
    HRESULT hr = E_FAIL;
    {
        Busy busy(*this, L"страница настройки");
        hr = session_.openSettings(window_);
        refreshProperties();
    }
    log(std::wstring(L"Настройка: ") + (SUCCEEDED(hr) ? L"закрыта" : L"не открылась: " + host::formatHResult(hr)));
}

void MainDialog::showLastError() {
    const LastError error = session_.lastError();
    setText(IDC_ERROR_CODE, error.known ? std::to_wstring(error.code) : L"?");
    setText(IDC_ERROR_TEXT, error.known ? error.text : L"драйвер не сказал");
}

void MainDialog::clearResult() {
    setText(IDC_RESULT, L"");
    setText(IDC_ERROR_CODE, L"");
    setText(IDC_ERROR_TEXT, L"");
}

void MainDialog::setState(const std::wstring& text) { setText(IDC_STATE, text); }

void MainDialog::log(const std::wstring& line) {
    HWND edit = item(IDC_LOG);
    std::wstring all = text(IDC_LOG);
    if (!all.empty()) all += L"\r\n";
    all += clockText() + L"  " + line;
    size_t lines = 1;
    for (wchar_t c : all) lines += c == L'\n';
    while (lines-- > kLogLines) all.erase(0, all.find(L'\n') + 1);
    SetWindowTextW(edit, all.c_str());
    const int end = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, end, end);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

std::wstring MainDialog::text(int id) const {
    HWND w = item(id);
    const int n = GetWindowTextLengthW(w);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    s.resize(static_cast<size_t>(GetWindowTextW(w, &s[0], n + 1)));
    return s;
}

void MainDialog::setText(int id, const std::wstring& text) { SetWindowTextW(item(id), text.c_str()); }

MainDialog::Busy::Busy(MainDialog& dialog, const std::wstring& what) : dialog_(dialog) {
    dialog_.busy_ = true;
    dialog_.setState(kBusy + what + L"…");
    EnableWindow(dialog_.window_, FALSE);
    UpdateWindow(dialog_.window_);
}

MainDialog::Busy::~Busy() {
    EnableWindow(dialog_.window_, TRUE);
    const DriverInfo* d = dialog_.session_.driver();
    dialog_.setState(d ? std::wstring(kIdle) + L". Подключён: " + d->name + L" (" + d->progId + L")"
                       : std::wstring(kIdle) + L". Не подключён");
    dialog_.busy_ = false;
}

}  // namespace zvtest
