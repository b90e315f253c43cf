// The connection's own IDispatch: no members; components only query it for
// the services.
#include "tools/host/lib/detail/ConnectionCore.h"

namespace host {

HRESULT ConnectionDispatch::GetTypeInfoCount(UINT* count) {
    return guarded([&] {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    });
}

HRESULT ConnectionDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    return guarded([&] {
        // Nulled so that a caller cleaning up after E_NOTIMPL does not release a stray pointer.
        if (info) *info = nullptr;
        return E_NOTIMPL;
    });
}

HRESULT ConnectionDispatch::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
    return guarded([&] {
        // Each of the COUNT ids is set, so a caller that overlooks the error does not go on with
        // an unset one; a null IDS skips the loop.
        if (ids)
            for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    });
}

HRESULT ConnectionDispatch::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return DISP_E_MEMBERNOTFOUND;
}

}  // namespace host
