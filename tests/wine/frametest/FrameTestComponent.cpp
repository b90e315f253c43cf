/*
 * Gives the frame a component whose properties and methods make the frame's own work visible from
 * outside. Two constant tables describe the members to the base class, while get, set and call
 * answer by index, so the order of the tables and of the enums in the header must agree. A failed
 * conversion is not reported through the answer: it is noted in lastConversion_, which a caller
 * reads back as a property. Number and text can also be kept in a profile, and the number is
 * reachable as setting slot 0.
 */
#include "FrameTestComponent.h"

#include <iterator>

using frame::Answer;
using frame::Value;

namespace frametest {
namespace {

using Kind = Value::Kind;
// Two properties share an English name, one has no Russian name: the
// frame's lookup rules see both.
constexpr frame::PropertyInfo kProperties[] = {
    {u"Number", u"Число", Kind::Integer, true, true},
    {u"Text", u"Текст", Kind::Text, true, true},
    {u"Real", u"Вещественное", Kind::Real, true, true},
    {u"ReadOnly", u"", Kind::Integer, true, false},
    {u"Twin", u"Двойник", Kind::Text, true, false},
    {u"Twin", u"Близнец", Kind::Text, true, false},
    {u"LastConversion", u"ПоследнееПреобразование", Kind::Text, true, false},
};
// Checks only the number of entries. Two swapped rows would still compile and answer under each
// other's names.
static_assert(std::size(kProperties) == kPropertyCount);

// The number is the count of arguments, and the flag tells functions from procedures: Sum takes
// two and returns a value, Reset takes none and returns nothing.
constexpr frame::MethodInfo kMethods[] = {
    {u"Sum", u"Сумма", 2, true},        // Sum(a, b)
    {u"Half", u"Половина", 1, true},    // Half(x)
    {u"Echo", u"Эхо", 1, true},         // Echo(text)
    {u"Reset", u"Сброс", 0, false},
    {u"Store", u"Записать", 1, false},  // Store(out text)
    {u"CountCalls", u"ЧислоВызовов", 0, true},
};
static_assert(std::size(kMethods) == kMethodCount);

constexpr frame::MemberTable kMembers(kProperties, kMethods);

}  // namespace

FrameTestComponent::FrameTestComponent() : Component(kMembers) {}

Answer FrameTestComponent::get(long index, Value& out) {
    switch (index) {
    case kNumber: out = Value::ofInteger(number_); return Answer::Ok;
    case kText: out = Value::ofText(text_); return Answer::Ok;
    case kReal: out = Value::ofReal(real_); return Answer::Ok;
    case kReadOnly: out = Value::ofFlag(sawMainWindow_); return Answer::Ok;
    case kTwinA: out = Value::ofText("A"); return Answer::Ok;
    case kTwinB: out = Value::ofText("B"); return Answer::Ok;
    case kLastConversion: out = Value::ofText(lastConversion_); return Answer::Ok;
    default: return Answer::False;
    }
}

// A value that can't be converted leaves the property as it was, and the answer is Ok all the
// same; the difference shows only in lastConversion_. That is why each case converts into a local
// first.
Answer FrameTestComponent::set(long index, const frame::Args& value) {
    switch (index) {
    case kNumber: {
        int32_t v = 0;
        const bool ok = value.toInteger(0, v);
        if (ok) number_ = v;
        noteConversion(ok);
        return Answer::Ok;
    }
    case kText: {
        std::string v;
        const bool ok = value.toText(0, v);
        if (ok) text_ = v;
        noteConversion(ok);
        return Answer::Ok;
    }
    case kReal: {
        double v = 0;
        const bool ok = value.toReal(0, v);
        if (ok) real_ = v;
        noteConversion(ok);
        return Answer::Ok;
    }
    default:
        // These leave lastConversion_ alone too, so it still tells of the conversion before.
        return Answer::Ok;   // the read-only ones
    }
}

Answer FrameTestComponent::callProcedure(long method, frame::Args& params) {
    ++calls_;
    return Component::callProcedure(method, params);
}

Answer FrameTestComponent::callFunction(long method, frame::Args& params, Value& result) {
    ++calls_;
    return Component::callFunction(method, params, result);
}

Answer FrameTestComponent::call(long method, frame::Args& params, Value& result) {
    switch (method) {
    // Resets the three writable properties; the call count and the last conversion survive.
    case kReset:
        number_ = 0;
        text_.clear();
        real_ = 0;
        return Answer::Ok;
    case kStore: {
        // Writes the current text back into the caller's first argument.
        std::string ignored;
        // The incoming argument is converted only for the note. Its text is dropped, and the
        // argument is overwritten even if the conversion failed.
        noteConversion(params.toText(0, ignored));
        params.put(0, Value::ofText(text_));
        return Answer::Ok;
    }
    case kSum: {
        int32_t a = 0, b = 0;
        // If the first argument fails, the second is not converted at all.
        const bool ok = params.toInteger(0, a) && params.toInteger(1, b);
        noteConversion(ok);
        // Added in 64 bits because overflow of a signed 32-bit sum is undefined: 2147483647 + 1
        // gives 2147483648, which wraps to -2147483648 when narrowed.
        result = ok ? Value::ofInteger(static_cast<int32_t>(static_cast<int64_t>(a) + b)) : Value::ofInteger(0);
        return Answer::Ok;
    }
    case kHalf: {
        double v = 0;
        const bool ok = params.toReal(0, v);
        noteConversion(ok);
        result = Value::ofReal(ok ? v / 2 : 0.0);
        return Answer::Ok;
    }
    case kEcho: {
        std::string v;
        const bool ok = params.toText(0, v);
        noteConversion(ok);
        result = Value::ofText(v);
        return Answer::Ok;
    }
    case kCountCalls:
        // A call that arrives through callFunction has been counted before it gets here, so a
        // first CountCalls gives 1.
        result = Value::ofInteger(calls_);
        return Answer::Ok;
    default:
        return Answer::False;
    }
}

bool FrameTestComponent::loadSettings(frame::Profile& profile) {
    Value v = Value::ofInteger(0);
    // The number decides whether there are settings: without it nothing is changed. A missing text
    // is no failure and keeps the present one.
    if (!profile.read("Number:0", v)) return false;
    number_ = v.integer;
    Value t = Value::ofText("");
    if (profile.read("Text:0", t)) text_ = t.text;
    return true;
}

void FrameTestComponent::saveSettings(frame::Profile& profile) {
    // The keys must match those in loadSettings, or a saved value is not found again.
    profile.write("Number:0", Value::ofInteger(number_));
    profile.write("Text:0", Value::ofText(text_));
}

// Only the presence of a main window is kept, to be read through the ReadOnly property.
void FrameTestComponent::onInit(const frame::HostServices& host) { sawMainWindow_ = host.mainWindow != nullptr; }

// Slot 0 is the number; any other slot reads as 0, and setSetting ignores writes to it.
int32_t FrameTestComponent::getSetting(int slot) { return slot == 0 ? number_ : 0; }

void FrameTestComponent::setSetting(int slot, int32_t value) {
    if (slot == 0) number_ = value;
}

}  // namespace frametest
