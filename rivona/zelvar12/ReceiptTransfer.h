// ReceiptTransfer: the receipt image on its way into the register, run from
// the poll tick once the cashier asks: the pre-transfer check, the writes in
// their exact order, the read-back of what the device's write journal says
// was written, the final key "ВВ" and the completion check, and the outcome.
#pragma once

#include <cstdint>

#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Zelvar12Map.h"

namespace rivona {

class ReceiptImage;
class Zelvar12Device;

// What the read-back of the last TransferAndPrint cost.
struct ReadBackStats {
    std::uint64_t reads = 0;   // read requests
    std::uint64_t bytes = 0;   // data bytes they asked for
    std::uint64_t ms = 0;      // time spent in them
};

class ReceiptTransfer {
public:
    static constexpr int kMaxPaymentRecords = 1180;
    static constexpr int kMaxReadBack = 255;           // bytes one read request carries
    // Unwritten bytes between two written ones that the read-back reads
    // along rather than start another request (one costs 15 bytes of frame,
    // acknowledgement and check byte, and a turnaround).
    static constexpr int kReadBackGap = 16;
    // After "ВВ" a short payment-record count is read again this long, this
    // far apart, before the print is called unconfirmed.
    static constexpr std::uint32_t kRecordsWaitMs = 5000;
    static constexpr std::uint32_t kRecordsPollMs = 200;

    ReceiptTransfer(Zelvar12Device& device, ReceiptImage& image);

    // The register's clock, payment memory, state, tape, paper and cash,
    // before anything is written.
    Outcome CheckRegisterReady();
    // Writes the image, reads it back, prints with "ВВ" and confirms the
    // print. Fails with the failing step's code; a difference on read-back
    // fails with kErrImageMismatch before anything is printed; a run of "ВВ"
    // that never reached the register is kErrInterface; after "ВВ" a print
    // that cannot be confirmed is kErrOutcomeUnknown.
    Outcome TransferAndPrint();
    // Whether the last TransferAndPrint went as far as running "ВВ" (and
    // the run may have reached the register).
    bool PrintRequested() const { return printRequested_; }
    // Whether the last check found the clocks within the same hour, so that
    // the register takes the PC's minutes.
    bool ClockSync() const { return clockSync_; }
    // The read-back before "ВВ" (on unless a benchmark compares without it).
    void SetVerifyWrites(bool on) { verifyWrites_ = on; }
    bool VerifyWrites() const { return verifyWrites_; }
    const ReadBackStats& LastReadBack() const { return readBack_; }

private:
    Outcome WriteImage();
    Outcome WriteInternalBytes(const InternalBytes& list);
    Outcome VerifyWritten();
    Outcome ConfirmPrinted(bool ran);

    Zelvar12Device& device_;
    ReceiptImage& image_;
    bool clockSync_ = false;
    bool verifyWrites_ = true;
    bool printRequested_ = false;
    ReadBackStats readBack_;
};

}  // namespace rivona
