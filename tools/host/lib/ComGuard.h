// Nothing leaves a COM method as a C++ exception.
#pragma once

#include <windows.h>

namespace host {

// Runs a COM method body; an escaping exception becomes E_UNEXPECTED.
template <class Body>
HRESULT guarded(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace host
