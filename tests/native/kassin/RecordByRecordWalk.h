// The control-tape walks as they were before the tape was read in blocks:
// one 6-byte read per record, one price read per PLU sale. Kept as the
// reference that the block walks must agree with, record for record. The
// areas' limits come from this file's own reading of the memory layout, not
// from the driver's constants; GetSumm adds in doubles and rounds the total
// to hundredths.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kassin/commands/ControlTapeReader.h"
#include "kassin/link/RegisterLink.h"

namespace ktest {
namespace record_by_record {

// Settings memory: the receipt in progress is 6-byte records from 0x0200;
// the next thing the register keeps there is the extension-module byte at
// 0x07FB, so the area holds the whole records below it.
inline constexpr int kReceiptAreaStart = 0x0200;
inline constexpr int kReceiptAreaEnd = 0x07FB;
inline constexpr int kReceiptAreaRecords = (kReceiptAreaEnd - kReceiptAreaStart) / 6;
// Tape memory: a half is 0x3C80 bytes, its records from offset 0x80.
inline constexpr int kTapeHalfBytes = 0x3C80;
inline constexpr int kTapeHalfRecordsOffset = 0x80;
inline constexpr int kTapeHalfRecords = (kTapeHalfBytes - kTapeHalfRecordsOffset) / 6;

int GetSumm(kassin::RegisterLink& link, double& Cash);

class ControlTapeReader {
public:
    explicit ControlTapeReader(kassin::RegisterLink& link) : link_(link) {}

    int ResetReadSale();
    int ReadSale(kassin::TapeSale& sale);
    int Position() const { return position_; }

private:
    enum class Area { ControlTape, ReceiptInProgress };
    struct Tax {
        double rate = 0;
        int kind = 0;
    };

    int StartPass(bool& shiftOpen);
    int DeliverPluSale(int plu, double quantity, int tax, kassin::TapeSale& sale);
    void DeliverFreeSale(double amount, bool isReturn, int department, bool credit, int tax, kassin::TapeSale& sale);

    kassin::RegisterLink& link_;
    int position_ = 0;
    Area area_ = Area::ControlTape;
    std::uint16_t halfStart_ = 0;
    int tapeNumber_ = 0;
    int receipts_ = 0;
    int records_ = 0;
    std::string openingDate_;
    std::string followingDate_;
    int openingMinutes_ = 0;
    std::array<Tax, 16> taxes_{};
};

}  // namespace record_by_record
}  // namespace ktest
