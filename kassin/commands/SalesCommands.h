// The receipt operations: mode password, sale registration by price and
// name or by PLU, quantity, department, taxes, return and credit marks,
// subtotal, closing, cash in and out, cancelling a sale. Each checks its
// arguments, then the register's settings, then sends one execute block,
// and returns 0, -1 (link failure: nothing ran), a check code, the
// register's result, or kOutcomeUnknown when the block may have run but no
// answer tells (a missing result byte is never read as success).
//
// The commands that change the receipt (department, cancelling a sale,
// closing, cash in and out) are never sent blindly again: the register's
// memory is read before and after, so a lost acknowledgement or a spoilt
// result byte does not register a sale twice or report a closed receipt as
// not closed. A price only replaces the pending one and may go again.
//
// The record a department adds is held against what the register was told
// for the sale (department, price, quantity, tax): a block that a stray or
// doubled byte shifted on the line passes the register's plain sum, and a
// sale registered so is cancelled again and reported as kSaleCancelled. A
// block whose content no memory shows (the cash of a close, an amount of
// cash, the number of a cancelled sale) that may have run shifted is an
// unknown outcome.
#pragma once

#include <functional>
#include <string>

#include "kassin/commands/ExecuteCodes.h"
#include "kassin/commands/ReceiptState.h"
#include "kassin/link/RegisterLink.h"

namespace kassin {

inline constexpr double kMaxAmount = 335544.31;
inline constexpr double kMinPrice = 0.01;
inline constexpr double kMaxQuantity = 999999.999;
inline constexpr double kMinQuantity = 0.001;
inline constexpr double kMaxCash = 9999999.99;
inline constexpr int kStatusPolls = 100;

class SalesCommands {
public:
    explicit SalesCommands(RegisterLink& link) : link_(link) {}

    // The component's own idea of the registration's amount; only the range
    // checks use it, it is never sent.
    double RunningAmount() const { return runningAmount_; }
    void SetRunningAmount(double amount) { runningAmount_ = amount; }

    int ReadMode(int& mode);
    int SendModePassword(int password);
    int ResetMode();
    int SetPrice(double price, const std::string& name);
    int SetPricePLU(int plu);
    int SetQuantity(double quantity);
    int SetDepartment(int department);
    int CloseCheck();
    int SetSignCheck(int isReturn, int isCredit);
    int SubResult();
    int SetTaxSale(int tax);
    int SetTaxCheck(int tax);
    int CloseCheckDelivery(double cash);
    int AddCash(double cash);
    int RemoveCash(double cash);
    int SaleAnnulate(int number);

    // What a command that changes the receipt sent back after its
    // acknowledged block.
    struct Reply {
        bool complete = false;   // every byte the command sends came
        int code = 0;            // 0, or the refusal those bytes say
    };
    // What a command that changes the receipt does to the register's memory
    // when it runs.
    enum class Effect { AddsRecord, RemovesRecord, EmptiesReceipt, MovesCounters };
    // Whether it ran, judged from the memory before and after.
    enum class Ran { Yes, No, Unclear };
    struct Evidence {
        int records = 0;   // of the receipt in progress
        SaleRecordBytes last{};   // its last record, when there is one
        MoneyCounterBytes counters{};
    };
    // Whether the record a department added is the sale sent.
    using RecordCheck = std::function<bool(const SaleRecordBytes&)>;

private:
    // Execute, then the result byte; -1 when the execute failed, the
    // unknown-outcome code when no result byte came.
    int ExecuteForResult(std::uint8_t code, const ExecuteData& data);
    // A command that changes the receipt, never sent blindly a second time:
    // the register's memory is read before and after each attempt, and only
    // an attempt that left it unchanged is sent again. A refusal counts only
    // when the memory confirms that nothing ran; a change counts as success
    // whatever the (unchecked) result byte said.
    // `fits` (a department): the record added must pass it, or the sale is
    // cancelled again.
    int RunVerified(std::uint8_t code, const ExecuteData& data, Effect effect, const std::function<Reply()>& readReply,
                    const RecordCheck& fits = {});
    // After a wrong echo: whether the register answered a block shifted on
    // the way (reads what came after the echo).
    bool AnsweredShifted(std::uint8_t code, const ExecuteData& data);
    // The command ran: was it the block sent? `shifted`: it may have run with
    // other data.
    int ConfirmRan(std::uint8_t code, const ExecuteData& data, bool shifted, const Evidence& after,
                   const RecordCheck& fits);
    // A line of the exchange log about the command's outcome. Texts that
    // take work to build are built only when Logging().
    bool Logging();
    void Note(std::uint8_t code, const std::string& what);
    void Note(std::uint8_t code, const char* what);
    // Cancels the last sale of the receipt (verified like every cancel).
    int CancelLastSale();
    Reply CancelReply();
    // The quantity block, sent again only while it surely did not run.
    int SendQuantity(const ExecuteData& data);
    // A close that ran leaves nothing pending.
    int AfterClose(int result);
    // The register took a price (free) or a PLU for the sale in progress.
    void TookPrice(PendingSale::Goods goods, std::int64_t priceThousandths, int plu);
    // A command whose effect the register's memory does not show (subtotal,
    // return and credit marks): sent again only when the block surely did
    // not leave; otherwise an unknown outcome is reported as such.
    int RunUnverifiable(std::uint8_t code, const ExecuteData& data, const std::function<Reply()>& readReply);
    // `recordsGuess`: the record count most likely to be found (read first).
    bool ReadEvidence(Effect effect, int recordsGuess, Evidence& evidence);
    Reply ResultReply();
    int CashOperation(std::uint8_t code, double cash);
    // Reads the set-tax mask; kOk when the tax is set, kTaxNotSet or kNoLink.
    int CheckTaxSet(int tax);

    RegisterLink& link_;
    double runningAmount_ = 0.0;
    int recordsSeen_ = 0;   // the receipt's record count last read: the guess for the next read
    PendingSale pending_;
};

}  // namespace kassin
