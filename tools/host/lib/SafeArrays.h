// One-dimensional SAFEARRAYs of VARIANT, the way parameters travel.
#pragma once

#include <memory>
#include <vector>

#include "tools/host/lib/Variant.h"

namespace host {

struct SafeArrayDestroyer {
    void operator()(SAFEARRAY* array) const {
        if (array) SafeArrayDestroy(array);
    }
};
using SafeArrayPtr = std::unique_ptr<SAFEARRAY, SafeArrayDestroyer>;

// Copies of the items, element 0 first, at indices lowerBound, lowerBound+1, ...
SafeArrayPtr makeVariantArray(const std::vector<Variant>& items, long lowerBound = 0);

// Copies of every element in index order. Fails with E_POINTER for a null
// array, E_INVALIDARG for more than one dimension, DISP_E_BADVARTYPE when the
// elements are not VARIANTs.
HRESULT readVariantArray(SAFEARRAY* array, std::vector<Variant>& out);

}  // namespace host
