// Zelvar12Device: a keyboard lock that an earlier process left behind. The
// register keeps its keyboard locked while RunByte holds the lock value; a
// host killed between the poll tick's lock and its unlock leaves it so, and
// a cashier who then presses "ФЦ" "ВВ" again leaves a request that belongs
// to no receipt of this process. A press while no lock is left (the usual
// early press before the wait) is not touched: it still counts.
#include "rivona/zelvar12/Zelvar12Device.h"

namespace rivona {

std::optional<bool> Zelvar12Device::FindStaleLock() {
    // This process's own lock (the script's, or one whose unlock is owed)
    // is not stale; the unidentified firmware has no unlock to give.
    if (keyboardLocked_ || map_->unlock == UnlockSequence::None) return false;
    std::uint8_t run = 0;
    if (!ReadBlock(map_->RunByte, 1, &run)) return std::nullopt;
    runByte_ = run;
    return run == map_->lockValue;
}

bool Zelvar12Device::GiveBackStaleLock(bool requestPending) {
    log_.note([&] {
        return "RunByte " + common::hexByte(map_->lockValue) +
               ": the keyboard was left locked by an earlier process, this one never locked it" +
               (requestPending ? "; the cashier's request pending with it is cleared, this receipt waits for a new one"
                               : "");
    });
    if (requestPending) {
        const Bytes zeros(kKeyBufferBytes, 0);
        if (!WriteBlock(map_->KeyBuffer, zeros) || !WriteBlock(map_->RequestByte, kRequestSeen)) return false;
    }
    return bool(UnlockKeyboard());
}

bool Zelvar12Device::ReleaseStaleLock() {
    if (!IsOpen()) return false;
    const std::optional<bool> stale = FindStaleLock();
    if (!stale) return false;
    if (!*stale) return true;
    bool request = false;
    std::string digits;
    if (!PollStatus(request, digits)) return false;
    return GiveBackStaleLock(digits == "0");
}

bool Zelvar12Device::CheckStaleLockAtFirstPoll(bool requestPending) {
    if (!staleLockCheckDue_) return true;
    const std::optional<bool> stale = FindStaleLock();
    if (!stale) return false;
    if (*stale && !GiveBackStaleLock(requestPending)) return false;
    staleLockCheckDue_ = false;
    return !*stale;
}

}  // namespace rivona
