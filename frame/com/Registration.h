// Registry entries and type library of the library's two classes.
#pragma once

#include <windows.h>

#include "frame/com/ServerDefinition.h"

namespace frame::com {

HRESULT registerServer(const ServerDefinition& definition, HMODULE module);
HRESULT unregisterServer(const ServerDefinition& definition, HMODULE module);

}  // namespace frame::com
