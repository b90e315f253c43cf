// The receipt operations: mode password, sale registration by price and
// name or by PLU, quantity, department, taxes, return and credit marks,
// subtotal, closing, cash in and out, cancelling a sale. Each checks its
// arguments, then the register's settings, then sends its execute block,
// and returns 0, kNoLink (the link failed before the block left, or the
// block provably never reached the register), a check code, the register's
// refusal, kSaleCancelled (below), or kOutcomeUnknown when the block may have
// run and neither its answer nor the register's memory tells.
//
// The register's answer is the first witness (RegisterAnswer). The memory the
// documents fix is the second: the records of the receipt in progress, which
// a department adds to, cancelling removes from and closing empties. The
// commands that change the receipt read it before (a department and a close
// take the count the receipt's previous sale confirmed instead) and after
// (after a clean 0 only the record that shows the effect, else the records
// around the count expected, watched); where the two
// witnesses disagree the outcome is unknown, and a block is sent again only
// when its echo never came right, nothing answered it and the records show
// no effect for as long as a register takes to show one. Cash in and out
// are judged by their answer: what the money counters count is not
// documented, so counters that moved show a block ran, unmoved ones show
// nothing, and such a block is never sent again.
//
// The record a department adds is held against what the register was told
// for the sale (department, price, quantity, tax): a block that a stray or
// doubled byte shifted on the line passes the register's plain sum, and a
// sale registered so is cancelled by its own number and reported as
// kSaleCancelled. A block whose content no memory shows (the cash of a close,
// an amount of cash, the number of a cancelled sale) that may have run
// shifted is an unknown outcome.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "kassin/commands/ExecuteCodes.h"
#include "kassin/commands/ReceiptState.h"
#include "kassin/commands/RegisterAnswer.h"
#include "kassin/commands/RequestExchange.h"
#include "kassin/link/RegisterLink.h"

namespace kassin {

inline constexpr double kMaxAmount = 335544.31;
inline constexpr double kMinPrice = 0.01;
inline constexpr double kMaxQuantity = 999999.999;
inline constexpr double kMinQuantity = 0.001;
inline constexpr double kMaxCash = 9999999.99;
inline constexpr int kStatusPolls = 100;
// How long after a block the component looks for its effect in memory
// before it takes the effect as absent (a register may store a line once it
// has printed it), and how often it looks meanwhile.
inline constexpr std::uint32_t kEffectWaitMs = 1000;
inline constexpr std::uint32_t kEffectPollMs = 200;

class SalesCommands {
public:
    explicit SalesCommands(RegisterLink& link) : link_(link) {}

    // The component's own idea of the registration's amount; only the range
    // checks use it, it is never sent.
    double RunningAmount() const { return runningAmount_; }
    void SetRunningAmount(double amount) { runningAmount_ = amount; }

    // For the benchmark only, which measures what the checks cost: with
    // false, the commands that change the receipt are judged by their answer
    // alone, as those whose effect memory does not show (no memory read).
    void SetMemoryChecks(bool on) { memoryChecks_ = on; }

    // The receipt's record count as the last check of this receipt confirmed
    // it (a department done), which the next department or close takes for
    // its "before" instead of reading it. Anything but a department done
    // drops it: a refusal, an unknown outcome, a close, a cancel, a call
    // that failed. Whoever runs other calls on the register between two
    // sales drops it too (the extension object does, for every call but a
    // sale's own steps done, and whenever its port or device changes).
    void ForgetReceiptCount() { carriedRecords_ = kCountUnknown; }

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

    // What a command that changes the receipt does to the register's memory
    // when it runs.
    enum class Effect {
        AddsRecord,          // a department
        EmptiesReceipt,      // a close
        RemovesRecord,       // cancelling a sale by its number: one record goes
        AnnulsZero,          // cancelling sale 0: the last record or all of them go
        RemovesLastRecord,   // cancelling the garbled sale by its number: exactly the last record goes
        MovesCounters,       // cash in and out
    };
    // Whether it ran, judged from the memory before and after.
    enum class Ran { Yes, No, Unclear };
    struct Evidence {
        int records = 0;                // of the receipt in progress
        SaleRecordBytes last{};         // its last record, when there is one
        ReceiptRecordList list;         // every record (the annulments)
        MoneyCounterBytes counters{};
    };
    // Whether the record a department added is the sale sent.
    using RecordCheck = std::function<bool(const SaleRecordBytes&)>;

private:
    // A command that changes the receipt, never sent blindly a second time:
    // the records before the block, the answer, the records after (looked at
    // until the effect shows or kEffectWaitMs have passed), and the two
    // witnesses weighed. `readReply`: the answer after an acknowledged block.
    // `fits` (a department): the record added must pass it, or the sale is
    // cancelled again.
    int RunVerified(std::uint8_t code, const ExecuteData& data, Effect effect,
                    const std::function<RegisterAnswer()>& readReply, const RecordCheck& fits = {});
    // One cycle of such a command: the block, then its answer (`readReply`)
    // when it was acknowledged, or after a wrong echo whether the register
    // answered it shifted. False when the block did not leave.
    struct SentCycle {
        std::uint64_t at = 0;        // when the block went
        bool acknowledged = false;
        bool shifted = false;        // the register answered a block shifted on the line
        RegisterAnswer answer;       // after an acknowledged block
        // For the log: "answered 0", "no right echo".
        std::string Witness() const { return acknowledged ? AnswerWitness(answer) : std::string("no right echo"); }
    };
    bool SendCycle(std::uint8_t code, const ExecuteData& data, int cycle,
                   const std::function<RegisterAnswer()>& readReply, SentCycle& sent);
    // The memory after a block sent at `sentAt`: read again while it shows no
    // effect, until kEffectWaitMs have passed. False on a link failure.
    // `found`: what it showed, for the log.
    bool Observe(Effect effect, const Evidence& before, std::uint64_t sentAt, Evidence& after, Ran& ran,
                 std::string& found);
    // After a block answered 0: the one record that shows the effect, read
    // once (a department's record at the count before; a close's record 0).
    // Seen when it shows it (a department's record the sale sent), with
    // `after` and `found` filled in; NotSeen when it does not or the effect
    // has no such record; Failed on a link failure.
    enum class Look { Seen, NotSeen, Failed };
    Look LookAtExpected(Effect effect, const Evidence& before, const RecordCheck& fits, Evidence& after,
                        std::string& found);
    // After a wrong echo: whether the register answered a block shifted on the
    // way (reads what came after the echo).
    bool AnsweredShifted(std::uint8_t code, const ExecuteData& data);
    // The command ran: was it the block sent? `shifted`: it may have run with
    // other data.
    int ConfirmRan(std::uint8_t code, const ExecuteData& data, bool shifted, const Evidence& after,
                   const RecordCheck& fits);
    // A line of the exchange log about the command's outcome: a text, or a
    // callable that builds it while the log is on (NoteCheck).
    template <typename Text>
    void Note(std::uint8_t code, Text&& what) {
        NoteCheck(link_, code, std::forward<Text>(what));
    }
    // Cancels sale `number` of the receipt, which must be its last (the one a
    // department registered garbled), and confirms that exactly it went.
    int CancelGarbledSale(int number);
    RegisterAnswer CancelReply();
    // A close that ran leaves nothing pending.
    int AfterClose(int result);
    // The register took a price (free) or a PLU for the sale in progress.
    void TookPrice(PendingSale::Goods goods, std::int64_t priceThousandths, int plu);
    // A command whose effect the register's memory does not show (subtotal,
    // return and credit marks, the receipt's tax): sent again only while the
    // block surely did not leave; otherwise its answer is the outcome, and a
    // block without a right echo an unknown one.
    int RunUnverifiable(std::uint8_t code, const ExecuteData& data, const std::function<RegisterAnswer()>& readReply);
    // A request: sent, then `pauseMs`, then its result byte (alone).
    int RunRequest(std::uint8_t code, const ExecuteData& data, std::uint32_t pauseMs);
    // `recordsGuess`: the record count most likely to be found (read first).
    bool ReadEvidence(Effect effect, int recordsGuess, Evidence& evidence);
    int CashOperation(std::uint8_t code, double cash);
    // The bodies of a sale's own steps, and what keeps or drops the
    // receipt's carried count after them.
    int SendPrice(double price, const std::string& name);
    int SendPricePLU(int plu);
    int SendQuantity(double quantity);
    int SendTaxSale(int tax);
    int RegisterDepartment(int department);
    int SaleStep(int result);
    // Reads the set-tax mask; kOk when the tax is set, kTaxNotSet or kNoLink.
    int CheckTaxSet(int tax);

    RegisterLink& link_;
    bool memoryChecks_ = true;
    double runningAmount_ = 0.0;
    int recordsSeen_ = 0;   // the receipt's record count last read: the guess for the next read
    static constexpr int kCountUnknown = -1;
    int carriedRecords_ = kCountUnknown;
    PendingSale pending_;
};

}  // namespace kassin
