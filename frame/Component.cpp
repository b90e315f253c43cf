#include "frame/Component.h"

namespace frame {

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
    return members_.isProperty(index) ? get(index, out) : Answer::False;
}

Answer Component::setProperty(long index, const Args& value) {
    return members_.isProperty(index) ? set(index, value) : Answer::False;
}

Answer Component::parameterCount(long method, long& count) const {
    if (!members_.isMethod(method)) return Answer::False;
    count = members_.method(method).parameters;
    return Answer::Ok;
}

Answer Component::hasReturnValue(long method, bool& has) const {
    has = members_.isMethod(method) && members_.method(method).returnsValue;
    return Answer::Ok;
}

Answer Component::callProcedure(long method, Args& params) {
    if (!members_.isMethod(method) || members_.method(method).returnsValue) return Answer::False;
    Value dropped;
    return call(method, params, dropped);
}

Answer Component::callFunction(long method, Args& params, Value& result) {
    if (!members_.isMethod(method) || !members_.method(method).returnsValue) return Answer::False;
    return call(method, params, result);
}

}  // namespace frame
