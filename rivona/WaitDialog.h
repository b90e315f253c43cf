// What the print methods need of the wait dialog: show it without blocking,
// ask whether it is visible, close (hide) it, show or remove the line
// "Нет связи с ККМ" while the register does not answer, and say "Печать
// чека…" once the transfer has begun, when Отмена can no longer undo what
// the register does. Win32WaitDialog is the Win32 dialog; native tests give
// a stand-in.
#pragma once

namespace rivona {

class WaitDialog {
public:
    virtual ~WaitDialog() = default;
    virtual void Show() = 0;
    virtual bool Visible() const = 0;
    virtual void Close() = 0;
    // Each Show starts without the line; a dialog without one ignores it.
    virtual void ShowNoLink(bool /*shown*/) {}
    // The transfer has begun: Отмена is no longer offered (and no longer
    // sets the cancel flag) until the next Show.
    virtual void ShowPrinting() {}
};

}  // namespace rivona
