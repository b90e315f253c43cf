// Execute codes: byte 0 of an execute block.
#pragma once

#include <cstdint>

namespace kassin {

// Execute codes.
namespace execute {
// Names the operation codes that callers pass to the link's Execute together with the data bytes,
// as the clock setters do; the register acts on the numbers, so they cannot be renumbered.
inline constexpr std::uint8_t kModePassword = 0x00;
inline constexpr std::uint8_t kResetMode = 0x01;
inline constexpr std::uint8_t kSetPrice = 0x02;
inline constexpr std::uint8_t kSetPricePlu = 0x03;
// The numbering skips 0x04 here, so the codes must not be derived by counting.
inline constexpr std::uint8_t kSetQuantity = 0x05;
inline constexpr std::uint8_t kSetTaxSale = 0x06;
inline constexpr std::uint8_t kSetDepartment = 0x07;
inline constexpr std::uint8_t kSubResult = 0x08;
inline constexpr std::uint8_t kAddCash = 0x09;
inline constexpr std::uint8_t kRemoveCash = 0x0A;
inline constexpr std::uint8_t kReturnReceipt = 0x0B;
inline constexpr std::uint8_t kSetTaxCheck = 0x0C;
inline constexpr std::uint8_t kCloseCheckDelivery = 0x0D;
inline constexpr std::uint8_t kCloseCheck = 0x0E;
inline constexpr std::uint8_t kCreditReceipt = 0x0F;
// SetTime and SetDate send these two through ExecuteClock.
inline constexpr std::uint8_t kSetTime = 0x10;
inline constexpr std::uint8_t kSetDate = 0x11;
inline constexpr std::uint8_t kSaleAnnulate = 0x12;
}  // namespace execute

}  // namespace kassin
