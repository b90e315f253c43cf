// What the register shows of the receipt in its settings memory, read to find
// out whether a command that changes the receipt ran when its answer was
// lost or garbled: the records of the receipt in progress (a department adds
// one, cancelling a sale removes one, closing moves them all onto the tape)
// and the money counters (cash in and out change them).
#pragma once

#include <array>
#include <cstdint>

#include "kassin/link/RegisterLink.h"

namespace kassin {

// Counts the records of the receipt in progress, up to the first all-zero
// one. `expected` is a guess (the count last seen or the one a command makes), checked with one short
// read of the records around it; the whole area is read only when the guess
// was wrong. False on a link failure.
bool ReadReceiptRecordCount(RegisterLink& link, int expected, int& records);

// The four money counters (0x0134 ... 0x0146) as they stand.
using MoneyCounterBytes = std::array<std::uint8_t, 19>;
bool ReadMoneyCounters(RegisterLink& link, MoneyCounterBytes& counters);

}  // namespace kassin
