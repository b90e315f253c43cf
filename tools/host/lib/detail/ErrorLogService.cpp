// IErrorLog: every AddError is recorded.
#include "tools/host/lib/detail/ConnectionCore.h"

namespace host {
namespace {

std::wstring text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

}  // namespace

HRESULT ErrorLogService::AddError(LPCOLESTR property, EXCEPINFO* info) {
    return guarded([&] {
        ErrorRecord r;
        if (property) r.property = property;
        if (info) {
            r.description = text(info->bstrDescription);
            r.source = text(info->bstrSource);
            // scode wins and wCode counts only when scode is 0: with scode 0 and wCode 1006 the
            // record gets 1006. A null INFO leaves the record with the property name alone.
            r.code = info->scode != 0 ? info->scode : info->wCode;
        }
        std::lock_guard<std::mutex> lock(core_.mutex);
        core_.errors.push_back(r);
        return S_OK;
    });
}

}  // namespace host
