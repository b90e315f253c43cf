// What the print methods need of the wait dialog: show it without blocking,
// ask whether it is visible, close (hide) it, and show or remove the line
// "Нет связи с ККМ" while the register does not answer. Win32WaitDialog is
// the Win32 dialog; native tests give a stand-in.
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
};

}  // namespace rivona
