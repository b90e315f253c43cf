// The process-wide objects of rivona.dll as its windows reach them: made
// when the library loads, freed when it unloads.
#pragma once

#include "rivona/RivonaProcess.h"
#include "rivona/WaitUnit.h"

namespace rivona {

TRivonaProcess& Process();
TWaitForm& WaitForm();

}  // namespace rivona
