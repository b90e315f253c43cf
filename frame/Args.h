// Parameters of one call as the component sees them: each is converted on
// request and a conversion may fail. A property write is a call with one
// parameter at position 0.
#pragma once

#include <cstdint>
#include <string>

#include "frame/Value.h"

namespace frame {

class Args {
public:
    // A missing parameter reads as an empty value: 0 or the empty text.
    virtual bool toInteger(int index, int32_t& out) const = 0;
    virtual bool toReal(int index, double& out) const = 0;
    // Text in code page 1251.
    virtual bool toText(int index, std::string& out) const = 0;
    // Writes a value back into the caller's parameter (by-reference arguments).
    virtual void put(int index, const Value& value) = 0;

protected:
    ~Args() = default;
};

// Parameter `index` as a value of `kind` (Integer, Real or Text); false when
// it does not convert.
inline bool convertTo(const Args& args, int index, Value::Kind kind, Value& out) {
    out = Value();
    out.kind = kind;
    switch (kind) {
    case Value::Kind::Integer: return args.toInteger(index, out.integer);
    case Value::Kind::Real: return args.toReal(index, out.real);
    case Value::Kind::Text: return args.toText(index, out.text);
    case Value::Kind::Empty: break;
    }
    return false;
}

}  // namespace frame
