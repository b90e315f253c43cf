// The working-memory map of the ЗЕЛВАР-12, one column per
// firmware. Zelvar12Device selects the map once per Open from the version byte.
#pragma once

#include <cstdint>

namespace rivona {

struct FirmwareMap {
    int version;                  // 22 or 23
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
};

extern const FirmwareMap kMap22;
extern const FirmwareMap kMap23;

// The map of firmware 2.3 for version 23, of 2.2 otherwise.
const FirmwareMap& AddressMapFor(int version);

// Addresses outside the working memory.
inline constexpr std::uint16_t kIdentityVersionAddress = 0xFFFD;
// Internal memory bytes.
inline constexpr std::uint8_t kInternalState = 0x50;
inline constexpr std::uint8_t kInternalSubState = 0x47;
inline constexpr std::uint8_t kInternalUnlock = 0x4D;
// Services.
inline constexpr std::uint16_t kServiceStatusPoll = 0x0105;
inline constexpr std::uint16_t kServiceStatusRefresh = 0x0401;
inline constexpr std::uint16_t kServiceFeedLine = 0x0301;

}  // namespace rivona
