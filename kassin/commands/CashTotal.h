// The cash that should be in the drawer: the money counters, plus the
// shift's sales (receipt in progress and control tape), less its returns;
// credit sales do not count. The cash is whole hundredths, as the amounts
// it is made of.
#pragma once

#include "kassin/commands/RecordArea.h"
#include "kassin/link/RegisterLink.h"

namespace kassin {

// Reads each area in blocks of whole records up to its first all-zero
// record; a PLU's price record is read once per call and forgotten after it.
int GetSumm(RegisterLink& link, double& Cash, const TapeBlocks& blocks = TapeBlocks{});

}  // namespace kassin
