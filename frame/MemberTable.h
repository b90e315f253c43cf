// What a component tells the host about each of its members, by index: per
// property its value kind and whether the host may read and write it, per
// method its parameter count and whether it returns a value. Component's
// defaults answer the host's questions from it.
#pragma once

#include <cstddef>

#include "frame/Value.h"

namespace frame {

struct PropertyInfo {
    Value::Kind kind;
    bool readable;
    bool writable;
};

struct MethodInfo {
    int parameters;
    bool returnsValue;
};

class MemberTable {
public:
    template <std::size_t P, std::size_t M>
    constexpr MemberTable(const PropertyInfo (&properties)[P], const MethodInfo (&methods)[M])
        : properties_(properties), propertyCount_(static_cast<int>(P)), methods_(methods),
          methodCount_(static_cast<int>(M)) {}

    constexpr int propertyCount() const { return propertyCount_; }
    constexpr int methodCount() const { return methodCount_; }
    constexpr bool isProperty(long index) const { return index >= 0 && index < propertyCount_; }
    constexpr bool isMethod(long index) const { return index >= 0 && index < methodCount_; }
    // Only for an index inside the table.
    constexpr const PropertyInfo& property(long index) const { return properties_[index]; }
    constexpr const MethodInfo& method(long index) const { return methods_[index]; }

private:
    const PropertyInfo* properties_;
    int propertyCount_;
    const MethodInfo* methods_;
    int methodCount_;
};

}  // namespace frame
