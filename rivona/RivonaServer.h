// The process-wide objects of rivona.dll as its windows reach them: made
// when the library loads, freed when it unloads.
#pragma once

#include "rivona/RivonaProcess.h"
#include "rivona/Win32WaitDialog.h"

namespace rivona {

RivonaProcess& Process();
Win32WaitDialog& WaitForm();

}  // namespace rivona
