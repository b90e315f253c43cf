// A value a component answers to the host: nothing, a 32-bit integer, a real
// or a text (code page 1251 bytes). The COM layer turns it into a VARIANT.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace frame {

struct Value {
    enum class Kind { Empty, Integer, Real, Text };

    Kind kind = Kind::Empty;
    int32_t integer = 0;
    double real = 0.0;
    std::string text;

    static Value ofInteger(int32_t v) { Value x; x.kind = Kind::Integer; x.integer = v; return x; }
    static Value ofFlag(bool v) { return ofInteger(v ? 1 : 0); }
    static Value ofReal(double v) { Value x; x.kind = Kind::Real; x.real = v; return x; }
    static Value ofText(std::string v) { Value x; x.kind = Kind::Text; x.text = std::move(v); return x; }
};

}  // namespace frame
