// The cash that should be in the drawer: the money counters, plus the
// shift's sales (receipt in progress and control tape), less its returns;
// credit sales do not count.
#pragma once

#include "kassin/link/RegisterLink.h"

namespace kassin {

int GetSumm(RegisterLink& link, double& Cash);

}  // namespace kassin
