// Zelvar12Device: the 400 ms poll timer and the waiting cycle. Each tick
// stops the timer first, so ticks never overlap even when one runs for
// minutes; a tick that sees no request starts it again, a tick that sees the
// cashier's request ("ФЦ", "ВВ") transfers and prints once and leaves it
// stopped, with TransferOutcome telling the outcome. The first answered poll
// of a wait also looks for a keyboard an earlier process left locked
// (Zelvar12StaleLock.cpp).
#include "rivona/zelvar12/ReceiptTransfer.h"
#include "rivona/zelvar12/Zelvar12Device.h"

namespace rivona {

void Zelvar12Device::StartWaiting() {
    requestTaken_ = false;  // a request belongs to the wait that saw it
    staleLockCheckDue_ = true;
    failedPolls_ = 0;
    transferOutcome_.reset();
    log_.note([] { return "waiting for the cashier's request, a poll every " + common::milliseconds(kPollIntervalMs); });
    pollTimer_->start(kPollIntervalMs, [this] { OnPollTimer(); });
}

void Zelvar12Device::StopWaiting() {
    pollTimer_->stop();
    requestTaken_ = false;
}

bool Zelvar12Device::IsWaiting() const { return pollTimer_->isRunning(); }

void Zelvar12Device::OnPollTimer() {
    pollTimer_->stop();  // ticks never overlap, however long this one runs
    // An unlock owed since the last receipt comes first; the tick stays
    // quiet about its outcome.
    RetryPendingUnlock();
    const bool wasLocked = keyboardLocked_ && !unlockPending_;
    // Only state 2 with twelve zero digits is the request; anything else,
    // a failed poll included, waits for the next tick. A request seen by an
    // earlier tick of this wait whose answer did not get through counts too:
    // the register may have taken the answer and no longer shows it.
    bool request = false;
    std::string digits;
    const bool polled = PollStatus(request, digits);
    failedPolls_ = polled ? 0 : failedPolls_ + 1;
    // The first answered poll of a wait also gives back a keyboard an
    // earlier process left locked, with the request pending then; that
    // tick takes no request.
    if (!polled || !CheckStaleLockAtFirstPoll(digits == "0") || (digits != "0" && !requestTaken_)) {
        pollTimer_->start(kPollIntervalMs);
        return;
    }
    // Clear the key buffer and tell the register the request was seen.
    log_.note([&] {
        return std::string(requestTaken_ ? "the cashier's request, seen before, taken again" : "the cashier's request seen");
    });
    requestTaken_ = true;
    const Bytes zeros(kKeyBufferBytes, 0);
    if (!WriteBlock(map_->KeyBuffer, zeros) || !WriteBlock(map_->RequestByte, kRequestSeen)) {
        pollTimer_->start(kPollIntervalMs);
        return;
    }
    requestTaken_ = false;
    // A wait cancelled while this tick ran ends here, with nothing written
    // of the receipt; past this point the transfer runs to its outcome.
    if (transferGate_ && !transferGate_()) {
        log_.note("the wait was cancelled: no transfer, nothing printed");
        return;  // the timer stays stopped: the wait is over
    }
    // The keyboard stays locked while the driver writes the receipt; a
    // failed lock does not stop the transfer.
    LockKeyboard();
    transferOutcome_ = transfer_->TransferAndPrint();
    // One attempt only: the timer stays stopped either way, and the keyboard
    // goes back to the cashier unless the script had locked it.
    if (wasLocked) return;
    const Outcome unlocked = UnlockKeyboard();
    if (unlocked) return;
    // The unlock is owed until a later tick or operation gets it through.
    // Once "ВВ" has gone out the print's own outcome stands (a failed unlock
    // is no reason to report a printed receipt as not printed); before that
    // nothing was printed and the failed unlock leaves its own code.
    unlockPending_ = true;
    if (!transfer_->PrintRequested()) transferOutcome_ = unlocked;
}

}  // namespace rivona
