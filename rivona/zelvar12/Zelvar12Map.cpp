#include "rivona/zelvar12/Zelvar12Map.h"

namespace rivona {

namespace {

// Field order as in FirmwareMap: the addresses, then the behaviour.
constexpr FirmwareMap kMap22Value = {
    22,
    0xF012,  // DiscountModeByte
    0xF03C,  // FooterArea
    0xF082,  // RegisterNumber
    0xF086,  // HeaderArea
    0xF105,  // HeaderEndMark
    0xF106,  // NameArea
    0xF2FA,  // CommaModeByte
    0xF302,  // NameLinesByte
    0xF303,  // ReceiptFlag1
    0xF304,  // NoCashAmountFlag
    0xF305,  // PrintStatus
    0xF30B,  // CommandByte
    0xF372,  // PurchaseCount
    0xF392,  // NonCashFlag
    0xF393,  // CashTendered
    0xF3B1,  // KindArea
    0xF3D9,  // PriceArea
    0xF596,  // DiscountPercent
    0xF641,  // DrawerCash
    0xF64C,  // TapeState
    0xF657,  // ControlByte
    0xF66B,  // ReceiptFlag2
    0xF670,  // ReturnFlag
    0xF677,  // ReceiptFlag3
    0xF679,  // PaperStatus
    0xF67A,  // KeyBuffer
    0xF710,  // DiscountKind
    0xF718,  // RunByte
    0xF71B,  // KeyCount
    0xF71C,  // KeyPrefixByte
    0xF721,  // RequestByte
    0xF792,  // ClockArea
    0x02,    // runKeysValue
    0x01,    // lockValue
    7,       // maxHeaderLines
    UnlockSequence::ClearInternal,
    ClockWrite::Direct,
    false,   // pointZeroZeroKeys
    {1, {{kInternalReceiptStarted, 1}}},  // afterHeader
    true,    // internalPurchaseCount
    {4, {{kInternalReceiptLoaded, 1}, {kInternalEntryState, 0}, {kInternalSubState, 0}, {kInternalState, 5}}},  // afterFlags
};

// The unidentified firmware: 2.2's addresses without its requests.
constexpr FirmwareMap Unidentified(FirmwareMap m) {
    m.version = 0;
    m.maxHeaderLines = 3;
    m.unlock = UnlockSequence::None;
    m.clock = ClockWrite::None;
    m.afterHeader = {0, {}};
    m.internalPurchaseCount = false;
    m.afterFlags = {0, {}};
    return m;
}

}  // namespace

// Constant-initialised: usable by objects built before main.
const FirmwareMap kMap22 = kMap22Value;
const FirmwareMap kMapUnidentified = Unidentified(kMap22Value);

const FirmwareMap kMap23 = {
    23,
    0xF012,  // DiscountModeByte
    0xF0CC,  // FooterArea
    0xF082,  // RegisterNumber
    0xF086,  // HeaderArea
    0xF105,  // HeaderEndMark
    0xF106,  // NameArea
    0xF2FA,  // CommaModeByte
    0xF382,  // NameLinesByte
    0xF383,  // ReceiptFlag1
    0xF37B,  // NoCashAmountFlag
    0xF66B,  // PrintStatus
    0xF389,  // CommandByte
    0xF37C,  // PurchaseCount
    0xF390,  // NonCashFlag
    0xF391,  // CashTendered
    0xF3B1,  // KindArea
    0xF3D9,  // PriceArea
    0xF37E,  // DiscountPercent
    0xF641,  // DrawerCash
    0xF64C,  // TapeState
    0xF595,  // ControlByte
    0xF385,  // ReceiptFlag2
    0xF381,  // ReturnFlag
    0xF380,  // ReceiptFlag3
    0xF679,  // PaperStatus
    0xF39F,  // KeyBuffer
    0xF384,  // DiscountKind
    0xF37A,  // RunByte
    0xF597,  // KeyCount
    0xF379,  // KeyPrefixByte
    0xF39D,  // RequestByte
    0xF792,  // ClockArea
    0x16,    // runKeysValue
    0x0B,    // lockValue
    3,       // maxHeaderLines
    UnlockSequence::Plain,
    ClockWrite::ThroughControl,
    true,    // pointZeroZeroKeys
    {0, {}},  // afterHeader
    false,   // internalPurchaseCount
    {0, {}},  // afterFlags
};

const FirmwareMap& AddressMapFor(int version) {
    if (version == 22) return kMap22;
    if (version == 23) return kMap23;
    return kMapUnidentified;
}

}  // namespace rivona
