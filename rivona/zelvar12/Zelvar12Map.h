// The working-memory map of the ЗЕЛВАР-12, one per firmware, and what else
// differs between firmware 2.2 and 2.3 (the RunByte values, the header-line
// limit, the unlock and clock sequences, the internal-memory bytes that 2.2
// keeps of the receipt). Zelvar12Device selects the map once per Open from
// the version byte; code that depends on the firmware reads it from here
// instead of testing the version.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rivona {

// One internal-memory byte the transfer sets.
struct InternalByte {
    std::uint8_t address;
    std::uint8_t value;
};

// A short list of internal-memory writes, made in order.
struct InternalBytes {
    static constexpr std::size_t kMax = 4;
    std::size_t count;
    InternalByte bytes[kMax];
};

// How the keyboard is given back.
enum class UnlockSequence {
    None,          // unidentified firmware: nothing is sent
    Plain,         // ControlByte 1, RunByte 0, ControlByte 0
    ClearInternal, // the same with internal 0x4D cleared after each ControlByte write
};

// How the PC's time reaches the register clock.
enum class ClockWrite {
    None,          // unidentified firmware: nothing is sent
    Direct,        // minutes and hours straight into ClockArea + 3
    ThroughControl // the minutes in KeyBuffer, then ControlByte 0x56 and 0 (the hours stay)
};

struct FirmwareMap {
    int version;                  // 22, 23, or 0 while the firmware is unidentified
    std::uint16_t DiscountModeByte;
    std::uint16_t FooterArea;
    std::uint16_t RegisterNumber;
    std::uint16_t HeaderArea;
    std::uint16_t HeaderEndMark;
    std::uint16_t NameArea;
    std::uint16_t CommaModeByte;
    std::uint16_t NameLinesByte;
    std::uint16_t ReceiptFlag1;
    std::uint16_t NoCashAmountFlag;
    std::uint16_t PrintStatus;
    std::uint16_t CommandByte;
    std::uint16_t PurchaseCount;
    std::uint16_t NonCashFlag;
    std::uint16_t CashTendered;
    std::uint16_t KindArea;
    std::uint16_t PriceArea;
    std::uint16_t DiscountPercent;
    std::uint16_t DrawerCash;
    std::uint16_t TapeState;
    std::uint16_t ControlByte;
    std::uint16_t ReceiptFlag2;
    std::uint16_t ReturnFlag;
    std::uint16_t ReceiptFlag3;
    std::uint16_t PaperStatus;
    std::uint16_t KeyBuffer;
    std::uint16_t DiscountKind;
    std::uint16_t RunByte;
    std::uint16_t KeyCount;
    std::uint16_t KeyPrefixByte;
    std::uint16_t RequestByte;
    std::uint16_t ClockArea;

    std::uint8_t runKeysValue;    // RunByte value that runs the key buffer
    std::uint8_t lockValue;       // RunByte value that locks the keyboard
    int maxHeaderLines;           // header lines a receipt may have
    UnlockSequence unlock;
    ClockWrite clock;
    // 2.3 wants the keys ".,00" once the header is written (receipts with purchases).
    bool pointZeroZeroKeys;
    // Internal bytes set right after the header end mark.
    InternalBytes afterHeader;
    // Whether the purchase count is also written to internal memory, before PurchaseCount.
    bool internalPurchaseCount;
    // Internal bytes set after ReceiptFlag3, before NonCashFlag.
    InternalBytes afterFlags;
};

extern const FirmwareMap kMap22;
extern const FirmwareMap kMap23;
// Before identification and after an unsupported version byte: the 2.2
// addresses (never reached, the link is closed then), three header lines,
// and no unlock or clock requests.
extern const FirmwareMap kMapUnidentified;

// The map of firmware 2.2 for version 22, of 2.3 for 23, kMapUnidentified otherwise.
const FirmwareMap& AddressMapFor(int version);

// Sizes of the working-memory fields of more than one byte, the same on
// every firmware (the map gives where each starts; the receipt areas are
// ReceiptImage's).
inline constexpr int kRegisterNumberBytes = 4;  // 8 BCD digits
inline constexpr int kCashBytes = 6;            // CashTendered and DrawerCash: 12 BCD digits
inline constexpr int kClockAreaBytes = 5;       // day, month, year, minutes, hours (BCD)
inline constexpr int kClockMinutesOffset = 3;   // the minutes, then the hours, within ClockArea
inline constexpr int kKeyBufferBytes = 6;       // the key codes; the poll clears them all

// Addresses outside the working memory.
inline constexpr std::uint16_t kIdentityVersionAddress = 0xFFFD;

// Internal memory bytes. CheckIdleState reads the state pair; firmware 2.2
// also keeps a copy of the receipt's state in internal memory, which the
// transfer sets with the working-memory flags (what the register does with
// each byte beyond that is its own business).
inline constexpr std::uint8_t kInternalState = 0x50;          // 5, 6, 0x30, 0x31: idle in "Касса"
inline constexpr std::uint8_t kInternalSubState = 0x47;       // 1 with the state above (not for 0x30)
inline constexpr std::uint8_t kInternalUnlock = 0x4D;         // cleared by the unlock on 2.2
inline constexpr std::uint8_t kInternalReceiptStarted = 0x49; // 1 after the header end mark
inline constexpr std::uint8_t kInternalPurchaseCount = 0x58;  // the purchase count
inline constexpr std::uint8_t kInternalReceiptLoaded = 0x56;  // 1 after the receipt's flags
inline constexpr std::uint8_t kInternalEntryState = 0x46;     // 0 after the receipt's flags

// Values written to working-memory control bytes.
inline constexpr std::uint8_t kControlUnlockOn = 0x01;        // ControlByte around the unlock
inline constexpr std::uint8_t kControlSetMinutes = 0x56;      // ControlByte: take the minutes from KeyBuffer (2.3)
inline constexpr std::uint8_t kCommandPrint = 0x13;           // CommandByte before the final key "ВВ"
inline constexpr std::uint8_t kHeaderEndValue = 3;            // HeaderEndMark with every receipt
inline constexpr std::uint8_t kRequestSeen = 2;               // RequestByte: the cashier's request was seen
inline constexpr std::uint8_t kPrintStatusNoPaper = 2;        // PrintStatus after the final key
inline constexpr std::uint8_t kPaperMissingBit = 0x40;        // PaperStatus
inline constexpr std::uint8_t kTapeMustBePrinted = 3;         // TapeState

// Services.
inline constexpr std::uint16_t kServiceStatusPoll = 0x0105;
inline constexpr std::uint16_t kServiceStatusRefresh = 0x0401;
inline constexpr std::uint16_t kServiceFeedLine = 0x0301;

}  // namespace rivona
