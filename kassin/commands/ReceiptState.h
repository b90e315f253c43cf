// What the register shows of the receipt in its settings memory, read to find
// out whether a command that changes the receipt ran when its answer was
// lost or garbled: the records of the receipt in progress (a department adds
// one, cancelling a sale removes one, closing moves them all onto the tape),
// the control-tape write position (closing advances it) and the money
// counters (cash in and out change them).
#pragma once

#include <array>
#include <cstdint>

#include "kassin/link/RegisterLink.h"

namespace kassin {

struct ReceiptState {
    int records = 0;                   // records of the receipt in progress, up to the first all-zero one
    std::uint16_t tapePosition = 0;    // control-tape write position
};

// The four money counters (0x0134 ... 0x0146) as they stand.
using MoneyCounterBytes = std::array<std::uint8_t, 19>;

// False on a link failure.
bool ReadReceiptState(RegisterLink& link, ReceiptState& state);
bool ReadMoneyCounters(RegisterLink& link, MoneyCounterBytes& counters);

}  // namespace kassin
