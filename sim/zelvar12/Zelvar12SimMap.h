// The simulated register's own copy of the working-memory map, kept apart from the driver's so that the simulator checks the
// driver's addresses instead of sharing them.
#pragma once

#include <cstdint>

namespace sim {

struct Zelvar12SimMap {
    int firmware;  // 22 or 23
    std::uint16_t discountModeByte, footerArea, registerNumber, headerArea, headerEndMark, nameArea, commaModeByte;
    std::uint16_t nameLinesByte, receiptFlag1, noCashAmountFlag, printStatus, commandByte, purchaseCount;
    std::uint16_t nonCashFlag, cashTendered, kindArea, priceArea, discountPercent, drawerCash, tapeState;
    std::uint16_t controlByte, receiptFlag2, returnFlag, receiptFlag3, paperStatus, keyBuffer, discountKind;
    std::uint16_t runByte, keyCount, keyPrefixByte, requestByte, clockArea;
    std::uint8_t runValue;   // RunByte value that runs the key buffer
    std::uint8_t lockValue;  // RunByte value that locks the keyboard
    int maxHeaderLines;
};

inline constexpr Zelvar12SimMap kSimMap22 = {
    22,     0xF012, 0xF03C, 0xF082, 0xF086, 0xF105, 0xF106, 0xF2FA,  // .. commaModeByte
    0xF302, 0xF303, 0xF304, 0xF305, 0xF30B, 0xF372,                  // .. purchaseCount
    0xF392, 0xF393, 0xF3B1, 0xF3D9, 0xF596, 0xF641, 0xF64C,          // .. tapeState
    0xF657, 0xF66B, 0xF670, 0xF677, 0xF679, 0xF67A, 0xF710,          // .. discountKind
    0xF718, 0xF71B, 0xF71C, 0xF721, 0xF792,                          // .. clockArea
    0x02,   0x01,   7,
};

inline constexpr Zelvar12SimMap kSimMap23 = {
    23,     0xF012, 0xF0CC, 0xF082, 0xF086, 0xF105, 0xF106, 0xF2FA,
    0xF382, 0xF383, 0xF37B, 0xF66B, 0xF389, 0xF37C,
    0xF390, 0xF391, 0xF3B1, 0xF3D9, 0xF37E, 0xF641, 0xF64C,
    0xF595, 0xF385, 0xF381, 0xF380, 0xF679, 0xF39F, 0xF384,
    0xF37A, 0xF597, 0xF379, 0xF39D, 0xF792,
    0x16,   0x0B,   3,
};

}  // namespace sim
