/*
 * Copies VARIANTs between a vector and a one-dimensional SAFEARRAY. Both directions reach the
 * elements in place through SafeArrayPtrOfIndex and copy them by way of copyVariant(), so a null
 * BSTR stays null.
 */
#include "tools/host/lib/SafeArrays.h"

namespace host {

SafeArrayPtr makeVariantArray(const std::vector<Variant>& items, long lowerBound) {
    SAFEARRAYBOUND bound = {static_cast<ULONG>(items.size()), lowerBound};
    SafeArrayPtr array(SafeArrayCreate(VT_VARIANT, 1, &bound));
    if (!array) return array;
    for (size_t i = 0; i < items.size(); ++i) {
        // With lowerBound 1, item 0 goes to index 1. Fresh slots are VT_EMPTY, which matters
        // because copyVariant() clears its target first.
        long index = lowerBound + static_cast<long>(i);
        void* slot = nullptr;
        if (FAILED(SafeArrayPtrOfIndex(array.get(), &index, &slot)) ||
            FAILED(copyVariant(static_cast<VARIANT*>(slot), items[i].get())))
            return nullptr;
    }
    return array;
}

HRESULT readVariantArray(SAFEARRAY* array, std::vector<Variant>& out) {
    out.clear();
    if (!array) return E_POINTER;
    if (SafeArrayGetDim(array) != 1) return E_INVALIDARG;
    VARTYPE type = VT_EMPTY;
    HRESULT hr = SafeArrayGetVartype(array, &type);
    if (FAILED(hr)) return hr;
    if (type != VT_VARIANT) return DISP_E_BADVARTYPE;
    long lower = 0, upper = -1;
    if (FAILED(hr = SafeArrayGetLBound(array, 1, &lower))) return hr;
    if (FAILED(hr = SafeArrayGetUBound(array, 1, &upper))) return hr;
    // Both bounds are inclusive. An empty array has upper == lower - 1, so nothing is copied and
    // the result is S_OK.
    for (long i = lower; i <= upper; ++i) {
        long index = i;
        void* slot = nullptr;
        if (FAILED(hr = SafeArrayPtrOfIndex(array, &index, &slot))) {
            out.clear();
            return hr;
        }
        out.emplace_back(*static_cast<const VARIANT*>(slot));
    }
    return S_OK;
}

}  // namespace host
