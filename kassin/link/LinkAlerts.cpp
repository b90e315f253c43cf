/*
 * Supplies the message box texts, each converted from UTF-8 once, on first use, and then kept in a
 * static string, so the returned references stay valid between calls.
 */
#include "kassin/link/LinkAlerts.h"

#include "common/Cp1251.h"

namespace kassin {

const std::string& LinkAlertText(LinkAlert alert) {
    static const std::string kInterfaceError = text::utf8ToCp1251("Ошибка интерфейса!");
    static const std::string kWriteError = text::utf8ToCp1251("Ошибка записи!");
    return alert == LinkAlert::InterfaceError ? kInterfaceError : kWriteError;
}

const std::string& LinkAlertCaption() {
    static const std::string kCaption = text::utf8ToCp1251("Ошибка");
    return kCaption;
}

}  // namespace kassin
