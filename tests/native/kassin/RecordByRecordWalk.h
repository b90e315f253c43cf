// The control-tape walks as they were before the tape was read in blocks:
// one 6-byte read per record, one price read per PLU sale. Kept as the
// reference that the block walks must agree with, record for record.
// GetSumm adds in doubles and rounds the total to hundredths.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kassin/commands/ControlTapeReader.h"
#include "kassin/link/RegisterLink.h"

namespace ktest {
namespace record_by_record {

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
