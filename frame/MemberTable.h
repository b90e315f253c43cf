// What a component tells the host about each of its members, by index: its
// English and Russian names, per property its value kind and whether the host
// may read and write it, per method its parameter count and whether it
// returns a value. Component's defaults answer the host's questions from it.
//
// A driver writes its members once, as the rows of two list macros in
// <driver>/<Driver>Members.h, one row per member in the host's order:
//
//   P(EnglishName, u"Русское", Integer | Real | Text, ReadWrite | ReadOnly, handlers...)
//   M(EnglishName, u"Русское", parameter count, Procedure | Function, handler...)
//
// The expansions below make of them the index constants (k<EnglishName>) and
// the rows of a MemberTable; the driver's extension object expands the same
// rows once more into its handlers. tools/members prints the tables for the
// libraries' string resources and for the reference documents.
#pragma once

#include <cstddef>

#include "frame/Args.h"
#include "frame/Value.h"

namespace frame {

// String resource numbers of the names in a library: property i is
// kPropertyNameBase + i, method i is kMethodNameBase + i, each "English,Russian".
inline constexpr int kPropertyNameBase = 1000;
inline constexpr int kMethodNameBase = 3000;

struct PropertyInfo {
    const char16_t* english;
    const char16_t* russian;
    Value::Kind kind;
    bool readable;
    bool writable;
};

struct MethodInfo {
    const char16_t* english;
    const char16_t* russian;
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

// The handlers a property row names, members of the driver's object: the
// read answers the value, the write gets a value of the property's kind. The
// index lets one pair serve several rows.
template <class Object>
struct PropertyHandlers {
    Value (Object::*read)(long index) const;
    void (Object::*write)(long index, const Value& value);
};

// A property read: what the row's read handler answers.
template <class Object>
Value readProperty(const Object& object, const PropertyHandlers<Object>& handlers, long index) {
    return (object.*handlers.read)(index);
}
// A property write: the host's value converted to the property's kind and
// handed to the row's write handler; false, and nothing written, when it
// does not convert.
template <class Object>
bool writeProperty(Object& object, const PropertyHandlers<Object>& handlers, Value::Kind kind, long index,
                   const Args& value) {
    Value v;
    if (!convertTo(value, 0, kind, v)) return false;
    (object.*handlers.write)(index, v);
    return true;
}

// The words of the rows.
namespace row {
inline constexpr Value::Kind Integer = Value::Kind::Integer;
inline constexpr Value::Kind Real = Value::Kind::Real;
inline constexpr Value::Kind Text = Value::Kind::Text;
struct Access {
    bool readable;
    bool writable;
};
inline constexpr Access ReadWrite = {true, true};
inline constexpr Access ReadOnly = {true, false};
inline constexpr bool Procedure = false;   // returns no value
inline constexpr bool Function = true;
}  // namespace row

}  // namespace frame

// u"EnglishName" from the row's first word.
#define ZV_MEMBER_U16_(quoted) u##quoted
#define ZV_MEMBER_NAME(name) ZV_MEMBER_U16_(#name)

// Expansions of either list: k<EnglishName>, (the index in the host's order).
#define ZV_MEMBER_INDEX(name, ...) k##name,
// Of the property list and of the method list: one frame::PropertyInfo or
// frame::MethodInfo initializer.
#define ZV_PROPERTY_INFO(name, russian, kind, access, ...) \
    {ZV_MEMBER_NAME(name), russian, ::frame::row::kind, ::frame::row::access.readable, ::frame::row::access.writable},
#define ZV_METHOD_INFO(name, russian, parameters, kind, ...) \
    {ZV_MEMBER_NAME(name), russian, parameters, ::frame::row::kind},
// Inside the object's class: the table of its property rows' handlers
// (kPropertyHandlers), and `Self`, the class's alias for itself.
#define ZV_PROPERTY_HANDLER_TABLE(Class) \
    using Self = Class;                  \
    static const ::frame::PropertyHandlers<Class> kPropertyHandlers[kPropertyCount];
// Of the property list in the object's source file: the row's pair of
// handlers, members of `Self`.
#define ZV_PROPERTY_HANDLERS(name, russian, kind, access, read, write) {&Self::read, &Self::write},
// Of the property list inside the object's class, where each row names its
// own pair: the declarations of the handlers.
#define ZV_PROPERTY_HANDLER_DECLARATIONS(name, russian, kind, access, read, write) \
    ::frame::Value read(long index) const;                                          \
    void write(long index, const ::frame::Value& value);
