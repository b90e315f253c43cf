// The Russian text (code page 1251) of every code a command can return:
// the component's own codes and the register's result bytes; any other
// value reads "Ошибка".
#pragma once

#include <string>

namespace kassin {

const std::string& ErrorDescription(int code);

}  // namespace kassin
