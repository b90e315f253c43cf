#include "kassin/link/LinkAlerts.h"

namespace kassin {

const std::string& LinkAlertText(LinkAlert alert) {
    static const std::string kInterfaceError = "\xCE\xF8\xE8\xE1\xEA\xE0 \xE8\xED\xF2\xE5\xF0\xF4\xE5\xE9\xF1\xE0!";
    static const std::string kWriteError = "\xCE\xF8\xE8\xE1\xEA\xE0 \xE7\xE0\xEF\xE8\xF1\xE8!";
    return alert == LinkAlert::InterfaceError ? kInterfaceError : kWriteError;
}

const std::string& LinkAlertCaption() {
    static const std::string kCaption = "\xCE\xF8\xE8\xE1\xEA\xE0";
    return kCaption;
}

}  // namespace kassin
