#include "frame/Component.h"

#include <cstdio>

#include "common/Cp1251.h"
#include "common/Hex.h"

namespace frame {
namespace {

template <class Info>
NameTable namesOf(const Info* rows, int count) {
    std::vector<std::u16string> entries;
    for (int i = 0; i < count; ++i) entries.push_back(std::u16string(rows[i].english) + u"," + rows[i].russian);
    return NameTable(std::move(entries));
}

}  // namespace

Component::Component(const MemberTable& members)
    : members_(members),
      propertyNames_(namesOf(&members.property(0), members.propertyCount())),
      methodNames_(namesOf(&members.method(0), members.methodCount())) {}

// Goes by the name table, not the member table: an entry without a comma, asked for alias 1, still
// answers Ok with an empty name.
Answer Component::propertyName(long index, long alias, std::u16string& out) const {
    out = propertyNames_.name(index, alias);
    return propertyNames_.contains(index) ? Answer::Ok : Answer::False;
}

Answer Component::methodName(long index, long alias, std::u16string& out) const {
    out = methodNames_.name(index, alias);
    return methodNames_.contains(index) ? Answer::Ok : Answer::False;
}

Answer Component::isPropertyReadable(long index, bool& readable) const {
    if (!members_.isProperty(index)) return Answer::False;
    readable = members_.property(index).readable;
    return Answer::Ok;
}

Answer Component::isPropertyWritable(long index, bool& writable) const {
    if (!members_.isProperty(index)) return Answer::False;
    writable = members_.property(index).writable;
    return Answer::Ok;
}

Answer Component::getProperty(long index, Value& out) {
    // Only the range is checked here; the readable flag is not consulted.
    return members_.isProperty(index) ? get(index, out) : Answer::False;
}

namespace {

// A text as one log line can hold it: control bytes as \xNN.
std::string quotedForLog(const std::string& cp1251) {
    std::string plain;
    for (const unsigned char c : cp1251) {
        if (c < 0x20 || c == 0x7F) {
            plain += "\\x" + common::hexByte(c);
        } else {
            plain += static_cast<char>(c);
        }
    }
    return "\"" + text::cp1251ToUtf8(plain) + "\"";
}

std::string valueForLog(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Empty: return "nothing";
    case Value::Kind::Integer: return std::to_string(v.integer);
    case Value::Kind::Real: {
        char text[40];
        // At most ten significant digits; the longest result, such as -1.234567891e+308, has 17
        // characters and fits the buffer.
        std::snprintf(text, sizeof text, "%.10g", v.real);
        return text;
    }
    case Value::Kind::Text: return quotedForLog(v.text);
    }
    return {};
}

std::string argumentForLog(const Args& args, int index, bool secret) {
    // Tested before the conversion, so a secret is not even read here; "?" below marks a parameter
    // that does not convert to text.
    if (secret) return "***";
    std::string t;
    if (!args.toText(index, t)) return "?";
    return quotedForLog(t);
}

}  // namespace

// "Русское/English" from the name table.
std::string Component::memberName(const NameTable& names, long index) const {
    // The entry "Port,Порт" gives "Порт/Port": alias 1 is the part after the comma and comes first
    // here.
    const std::string russian = text::cp1251ToUtf8(text::toCp1251(names.name(index, 1)));
    const std::string english = text::cp1251ToUtf8(text::toCp1251(names.name(index, 0)));
    return russian + "/" + english;
}

Answer Component::setProperty(long index, const Args& value) {
    if (!members_.isProperty(index)) return Answer::False;
    common::ExchangeLog* log = exchangeLog();
    if (log == nullptr) return set(index, value);
    const std::string name = "set " + memberName(propertyNames_, index);
    const std::string assigned = name + " = " + argumentForLog(value, 0, isSecretProperty(index));
    const bool onBefore = log->on();
    log->call(assigned);
    const Answer answer = set(index, value);
    log->call([&] { return onBefore ? std::string() : assigned + " (the log started during the write)"; });
    log->call([&] {
        const std::string outcome = outcomeForLog();
        return name + (answer == Answer::Ok ? " done" : " refused") + (outcome.empty() ? "" : ", " + outcome);
    });
    return answer;
}

// Logs the call with its arguments, runs it, and logs its result and the
// component's error state; without a log it only runs it. A call that
// switched the log on (it opened the port) gets its lines afterwards.
Answer Component::loggedCall(long method, Args& params, Value& result) {
    common::ExchangeLog* log = exchangeLog();
    if (log == nullptr) return call(method, params, result);
    const bool onBefore = log->on();
    const auto callLine = [&] {
        std::string line = memberName(methodNames_, method) + "(";
        for (int i = 0; i < members_.method(method).parameters; ++i) {
            if (i) line += ", ";
            line += argumentForLog(params, i, isSecretParameter(method, i));
        }
        return line + ")";
    };
    log->call(callLine);
    const Answer answer = call(method, params, result);
    log->call([&] { return onBefore ? std::string() : callLine() + " (the log started during the call)"; });
    log->call([&] {
        std::string outcome = memberName(methodNames_, method) + " ->";
        if (members_.method(method).returnsValue) outcome += " " + valueForLog(result);
        if (answer != Answer::Ok) outcome += " (refused)";
        const std::string state = outcomeForLog();
        if (!state.empty()) outcome += (members_.method(method).returnsValue ? ", " : " ") + state;
        return outcome;
    });
    return answer;
}

Answer Component::parameterCount(long method, long& count) const {
    if (!members_.isMethod(method)) return Answer::False;
    count = members_.method(method).parameters;
    return Answer::Ok;
}

Answer Component::hasReturnValue(long method, bool& has) const {
    // isMethod must stay on the left: the table's method() does not check its index, and the short
    // circuit skips it for one outside.
    has = members_.isMethod(method) && members_.method(method).returnsValue;
    return Answer::Ok;
}

Answer Component::callProcedure(long method, Args& params) {
    // loggedCall and call() take the index as valid, so the range has to be checked before they
    // run.
    if (!members_.isMethod(method) || members_.method(method).returnsValue) return Answer::False;
    Value dropped;
    return loggedCall(method, params, dropped);
}

Answer Component::callFunction(long method, Args& params, Value& result) {
    if (!members_.isMethod(method) || !members_.method(method).returnsValue) return Answer::False;
    return loggedCall(method, params, result);
}

}  // namespace frame
