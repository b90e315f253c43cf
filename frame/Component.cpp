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

}  // namespace frame
