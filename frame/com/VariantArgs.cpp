/*
 * Gives component code typed access to the host's VARIANT parameters. SafeArrayArgs copies one
 * element out of the array for each read, converts it and clears the copy; a write packs a Value
 * and stores it back. SingleValueArgs serves a property write from a shallow copy of the host's
 * value, which must therefore outlive it.
 */
#include "frame/com/VariantArgs.h"

#include "frame/com/ComText.h"

namespace frame::com {
namespace {

bool holdsVariants(SAFEARRAY* array) {
    if (!array || SafeArrayGetDim(array) != 1) return false;
    VARTYPE type = VT_EMPTY;
    return SUCCEEDED(SafeArrayGetVartype(array, &type)) && type == VT_VARIANT;
}

// One parameter fetched for the length of a conversion.
class Element {
public:
    // The initialisation must come first, because GetArrayElement clears its output before filling
    // it.
    Element(SAFEARRAY* array, int index) { VariantInit(&v_); GetArrayElement(array, index, &v_); }
    ~Element() { VariantClear(&v_); }
    const VARIANT& get() const { return v_; }

private:
    VARIANT v_;
};

}  // namespace

void GetArrayElement(SAFEARRAY* array, long index, VARIANT* out) {
    VARIANT tmp;
    VariantInit(&tmp);
    // When nothing can be fetched, tmp stays VT_EMPTY and that is what the caller receives.
    if (holdsVariants(array)) SafeArrayGetElement(array, &index, &tmp);
    VariantClear(out);
    *out = tmp;  // ownership moves to `out`
}

void PutArrayElement(SAFEARRAY* array, long index, VARIANT* value) {
    if (holdsVariants(array)) SafeArrayPutElement(array, &index, value);
}

bool SafeArrayArgs::toInteger(int index, int32_t& out) const {
    return variantToInteger(Element(array_, index).get(), out);
}

bool SafeArrayArgs::toReal(int index, double& out) const {
    return variantToReal(Element(array_, index).get(), out);
}

bool SafeArrayArgs::toText(int index, std::string& out) const {
    return variantToText(Element(array_, index).get(), out);
}

void SafeArrayArgs::put(int index, const Value& value) {
    VARIANT v;
    VariantInit(&v);
    packValue(value, &v);
    // SafeArrayPutElement stores its own copy, so v is still owned here and has to be cleared.
    PutArrayElement(array_, index, &v);
    VariantClear(&v);
}

SingleValueArgs::SingleValueArgs(VARIANT* value) {
    VariantInit(&empty_);
    VariantInit(&value_);
    if (value) value_ = *value;  // borrowed: never cleared here
}

// The value counts as parameter 0; other indexes read as VT_EMPTY.
const VARIANT& SingleValueArgs::at(int index) const { return index == 0 ? value_ : empty_; }

bool SingleValueArgs::toInteger(int index, int32_t& out) const { return variantToInteger(at(index), out); }
bool SingleValueArgs::toReal(int index, double& out) const { return variantToReal(at(index), out); }
bool SingleValueArgs::toText(int index, std::string& out) const { return variantToText(at(index), out); }

}  // namespace frame::com
