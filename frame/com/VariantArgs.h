// Method parameters as they come from the host (a SAFEARRAY of VARIANT,
// element 0 first) and the single value of a property write.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "frame/Args.h"

namespace frame::com {

// Reads element i into `out` (cleared first); anything the array cannot give
// (no array, another element type, an index outside it) yields VT_EMPTY.
void GetArrayElement(SAFEARRAY* array, long index, VARIANT* out);
// Stores `value` as element i; failures are ignored.
void PutArrayElement(SAFEARRAY* array, long index, VARIANT* value);

class SafeArrayArgs : public Args {
public:
    explicit SafeArrayArgs(SAFEARRAY** params) : array_(params ? *params : nullptr) {}
    bool toInteger(int index, int32_t& out) const override;
    bool toReal(int index, double& out) const override;
    bool toText(int index, std::string& out) const override;
    void put(int index, const Value& value) override;

private:
    SAFEARRAY* array_;
};

class SingleValueArgs : public Args {
public:
    explicit SingleValueArgs(VARIANT* value);
    bool toInteger(int index, int32_t& out) const override;
    bool toReal(int index, double& out) const override;
    bool toText(int index, std::string& out) const override;
    void put(int, const Value&) override {}

private:
    const VARIANT& at(int index) const;
    VARIANT value_;
    VARIANT empty_;
};

}  // namespace frame::com
