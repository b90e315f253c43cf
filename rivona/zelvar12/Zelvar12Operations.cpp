// Zelvar12Device: key emulation, keyboard lock, paper, register number,
// drawer cash, clock, payment-memory count, idle-state check, status poll.
#include "rivona/zelvar12/Zelvar12Device.h"
#include "rivona/zelvar12/Zelvar12Codec.h"
#include "rivona/zelvar12/Zelvar12Errors.h"
#include "rivona/zelvar12/Zelvar12Keys.h"
#include "rivona/zelvar12/Zelvar12Describer.h"

namespace rivona {
namespace {

std::uint8_t Low(std::uint16_t a) { return static_cast<std::uint8_t>(a & 0xFF); }
std::uint8_t High(std::uint16_t a) { return static_cast<std::uint8_t>(a >> 8); }

}  // namespace

Outcome Zelvar12Device::EmulateKeys(const std::string& sequence) {
    if (const Outcome loaded = LoadKeys(sequence); !loaded) return loaded;
    return RunKeys() == KeyRun::NotReached ? kErrInterface : kErrOk;
}

Outcome Zelvar12Device::LoadKeys(const std::string& sequence) {
    keysLoaded_ = sequence;  // for the log's lines about the run
    const std::vector<std::uint8_t> codes = KeySequenceCodes(sequence);
    if (const Outcome o = WriteBlock(map_->KeyPrefixByte, 0); !o) return o;
    if (const Outcome o = WriteBlock(map_->KeyCount, static_cast<std::uint8_t>(codes.size())); !o) return o;
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (const Outcome o = WriteBlock(static_cast<std::uint16_t>(map_->KeyBuffer + i), codes[i]); !o) return o;
    return kErrOk;
}

// The run write is the one write that acts: a register may run its key
// buffer (and print) on every run write it takes. So, unlike the other
// writes, it is made again only while the run value provably did not reach
// the register.
KeyRun Zelvar12Device::RunKeys() {
    const std::optional<std::uint8_t> before = runByte_;
    const std::uint8_t value = map_->runKeysValue;
    const std::uint8_t low = Low(map_->RunByte), high = High(map_->RunByte);
    // What ended the attempts: the run's echo, or the witnesses of a run
    // write whose echo did not confirm it.
    bool echoed = false;
    RunSeen seen = RunSeen::NotTaken;
    const bool ended = Repeat(kAttempts, [&] {
        echoed = WriteAttempt(kCmdWriteBlock, low, high, 1, &value, kWriteBlockLimitMs);
        if (echoed) return true;
        ++stats_.failedAttempts;
        if (!dataSent_) return false;  // the run value did not go out: nothing can have started
        seen = WatchRunWrite(before);
        return seen != RunSeen::NotTaken;
    });
    if (echoed) {
        settleFirst_ = false;
        runByte_ = value;
        WaitUntilKeysDone();
        return KeyRun::Ran;
    }
    if (ended) {
        switch (seen) {
        case RunSeen::Taken: WaitUntilKeysDone(); return KeyRun::Ran;
        case RunSeen::MaybeTaken: WaitUntilKeysDone(); return KeyRun::MayHaveRun;
        case RunSeen::Unreadable: RelockIfLocked(); return KeyRun::MayHaveRun;
        case RunSeen::NotTaken: break;
        }
    }
    runByte_.reset();
    Fail(kErrInterface, [&] {
        return "run of \"" + describer::KeysText(keysLoaded_) + "\": given up after " + std::to_string(kAttempts) +
               " attempts; the run value never reached the register";
    });
    return KeyRun::NotReached;
}

// RunByte and the payment records after a run write whose data went out
// but whose echo was missing or wrong. The register took the run value when
// RunByte holds it (or a record was added); it did not when RunByte still
// holds its value from before (or the first byte of a later frame, taken as
// the lost data) and no record was added. Anything else, RunByte 0 after a
// 0 before say, may be either. Unreadable witnesses are read again for up to
// 240 s.
Zelvar12Device::RunSeen Zelvar12Device::WatchRunWrite(std::optional<std::uint8_t> before) {
    platform::Clock& clock = system_.clock();
    const std::uint64_t start = clock.now();
    const std::uint8_t value = map_->runKeysValue;
    // One note with both witnesses.
    auto note = [&](std::uint8_t run, const int* count, const char* verdict) {
        log_.note([&] {
            std::string text = "RunByte " + common::hexByte(run) + " (before the write " +
                               (before ? common::hexByte(*before) : std::string("unknown")) + ")";
            if (count)
                text += ", payment records " + std::to_string(*count) + " (before " +
                        std::to_string(savedPaymentCount_) + ")";
            return text + ": " + verdict + " \"" + describer::KeysText(keysLoaded_) + "\"";
        });
    };
    for (;;) {
        std::uint8_t run = 0;
        if (ReadBlock(map_->RunByte, 1, &run)) {
            runByte_ = run;
            const bool unchanged = before && (run == *before || run == kFrameLead);
            if (!unchanged && before && run == value) {
                note(run, nullptr, "the register took the run of");
                return RunSeen::Taken;
            }
            if (!unchanged && run != 0) {
                note(run, nullptr, "not written again: the register may be running");
                return RunSeen::MaybeTaken;
            }
            int count = 0;
            if (CountPaymentRecords(count)) {
                if (count > savedPaymentCount_) {
                    note(run, &count,
                         unchanged ? "RunByte says no run, the payment records say the register ran"
                                   : "the register ran");
                    return RunSeen::Taken;
                }
                if (unchanged && *before != 0 && *before != value) {
                    note(run, &count, "written again: the register did not get the run of");
                    return RunSeen::NotTaken;
                }
                note(run, &count, "not written again: the register may have run");
                return RunSeen::MaybeTaken;
            }
        }
        if (clock.now() - start >= kKeyWaitLimitMs) {
            log_.note([&] {
                return "RunByte and the payment records unreadable for " + common::milliseconds(clock.now() - start) +
                       ": not written again, the register may have run \"" + describer::KeysText(keysLoaded_) + "\"";
            });
            return RunSeen::Unreadable;
        }
        clock.sleep(kKeyPollSleepMs);
    }
}

void Zelvar12Device::WaitUntilKeysDone() {
    // Wait until the register clears RunByte. The 240-second limit ends the
    // wait with success on purpose: a register that never reports
    // the keys done is not judged here; after "ВВ" the completion check of
    // TransferAndPrint (PrintStatus, then the payment-record count) is what
    // decides whether the receipt came out.
    platform::Clock& clock = system_.clock();
    const std::uint64_t start = clock.now();
    bool done = false;
    for (;;) {
        std::uint8_t run = 0xFF;
        if (ReadBlock(map_->RunByte, 1, &run) && run == 0) {
            done = true;
            break;
        }
        if (clock.now() - start < kKeyWaitLimitMs) {
            clock.sleep(kKeyPollSleepMs);
            continue;
        }
        break;
    }
    if (done) runByte_ = 0;
    else runByte_.reset();
    log_.note([&] {
        return "keys \"" + describer::KeysText(keysLoaded_) + (done ? "\" done after " : "\" not reported done in ") +
               common::milliseconds(clock.now() - start);
    });
    RelockIfLocked();
}

void Zelvar12Device::RelockIfLocked() {
    if (keyboardLocked_) LockKeyboard();
}

// The lock and unlock writes set states (the lock value, 0, the control and
// internal bytes around them): written twice they leave the register as
// written once, so their attempts stay plain retries.
Outcome Zelvar12Device::LockKeyboard() {
    if (const Outcome o = WriteBlock(map_->RunByte, map_->lockValue); !o) {
        runByte_.reset();
        return o;
    }
    runByte_ = map_->lockValue;
    keyboardLocked_ = true;
    unlockPending_ = false;  // a lock supersedes an owed unlock (a poll tick that locks gives it back itself)
    return kErrOk;
}

void Zelvar12Device::RetryPendingUnlock() {
    if (unlockPending_ && UnlockKeyboard()) unlockPending_ = false;
}

Outcome Zelvar12Device::UnlockKeyboard() {
    if (map_->unlock == UnlockSequence::None) {  // unidentified firmware: no request
        keyboardLocked_ = false;
        unlockPending_ = false;
        return kErrOk;
    }
    const bool clearInternal = map_->unlock == UnlockSequence::ClearInternal;
    if (const Outcome o = WriteBlock(map_->ControlByte, kControlUnlockOn); !o) return o;
    if (clearInternal)
        if (const Outcome o = WriteInternal(kInternalUnlock, 0); !o) return o;
    if (const Outcome o = WriteBlock(map_->RunByte, 0); !o) {
        runByte_.reset();
        return o;
    }
    runByte_ = 0;
    if (const Outcome o = WriteBlock(map_->ControlByte, 0); !o) return o;
    if (clearInternal)
        if (const Outcome o = WriteInternal(kInternalUnlock, 0); !o) return o;
    keyboardLocked_ = false;
    unlockPending_ = false;
    return kErrOk;
}

Outcome Zelvar12Device::ServiceAttempts(std::uint16_t service) {
    if (Repeat(kAttempts, [&] { return RunService(service); })) {
        settleFirst_ = false;
        return kErrOk;
    }
    return Fail(kErrInterface, [&] {
        return describer::Request(*map_, kCmdRunService, Low(service), High(service), 0, 0) + ": given up after " +
               std::to_string(kAttempts) + " attempts";
    });
}

// One byte of working memory read as data and check byte, both equal. With
// requireQueued the attempt fails unless both bytes were queued in time;
// otherwise the read's own time-out may still pick up a late byte.
bool Zelvar12Device::ReadByteTwice(std::uint16_t address, std::uint32_t limitMs, bool requireQueued, std::uint8_t& value) {
    if (!SendRequest(kCmdReadBlock, Low(address), High(address), 1)) return false;
    if (const int queued = WaitForBytes(2, limitMs); queued < 2 && requireQueued) {
        log_.note([&] { return "only " + std::to_string(queued) + " of 2 bytes in " + common::milliseconds(limitMs); });
        return false;
    }
    std::uint8_t b[2] = {0, 0};
    const std::size_t got = ReadBytes(b, 2);
    LogReply(b, got < 1 ? got : 1, 1, got == 2 ? &b[1] : nullptr, b[0], limitMs);
    if (got != 2) return false;
    if (b[0] != b[1]) return false;
    value = b[0];
    settleFirst_ = false;
    return true;
}

Outcome Zelvar12Device::CheckPaper() {
    system_.clock().sleep(kPaperSleepMs);
    if (const Outcome o = ServiceAttempts(kServiceStatusRefresh); !o) return o;
    std::uint8_t status = 0;
    const bool read =
        Repeat(kAttempts, [&] { return ReadByteTwice(map_->PaperStatus, kPaperStatusLimitMs, true, status); });
    if (!read) return Fail(kErrInterface, "paper status: given up after " + std::to_string(kAttempts) + " attempts");
    if (status & kPaperMissingBit) return kErrNoPaper;
    return kErrOk;
}

Outcome Zelvar12Device::FeedPaper(int lines) {
    if (lines < 1 || lines > kMaxFeedLines) return kErrFeedLines;
    RetryPendingUnlock();
    for (int i = 0; i < lines; ++i) {
        if (const Outcome o = CheckPaper(); !o) return o;
        if (const Outcome o = ServiceAttempts(kServiceFeedLine); !o) return o;
    }
    return kErrOk;
}

Outcome Zelvar12Device::ReadRegisterNumber(int& number) {
    RetryPendingUnlock();
    std::uint8_t b[kRegisterNumberBytes];
    if (const Outcome o = ReadBlock(map_->RegisterNumber, kRegisterNumberBytes, b); !o) return o;
    number = static_cast<int>(FromBcd(b, kRegisterNumberBytes));
    return kErrOk;
}

Outcome Zelvar12Device::ReadDrawerCash(double& amount) {
    std::uint8_t b[kCashBytes];
    if (const Outcome o = ReadBlock(map_->DrawerCash, kCashBytes, b); !o) return o;
    amount = static_cast<double>(FromBcd(b, kCashBytes)) / 100.0;
    return kErrOk;
}

Outcome Zelvar12Device::ReadClock(DateTime& t) {
    std::uint8_t b[kClockAreaBytes];
    if (const Outcome o = ReadBlock(map_->ClockArea, kClockAreaBytes, b); !o) return o;
    t = ClockAreaTime(b);
    return kErrOk;
}

Outcome Zelvar12Device::WriteClock(const DateTime& pc) {
    const std::uint8_t minutes = ToBcdByte(pc.minute);
    const std::uint8_t hours = ToBcdByte(pc.hour);
    switch (map_->clock) {
    case ClockWrite::Direct: {
        // Minutes and hours follow day, month and year in ClockArea.
        const std::uint8_t b[2] = {minutes, hours};
        return WriteBlock(static_cast<std::uint16_t>(map_->ClockArea + kClockMinutesOffset), 2, b);
    }
    case ClockWrite::ThroughControl:
        // The register takes the minutes from KeyBuffer while ControlByte
        // asks for it; the hours cannot be set this way.
        NameNextData("clock minutes");
        if (const Outcome o = WriteBlock(map_->KeyBuffer, minutes); !o) return o;
        if (const Outcome o = WriteBlock(map_->ControlByte, kControlSetMinutes); !o) return o;
        system_.clock().sleep(kClockSetSleepMs);
        return WriteBlock(map_->ControlByte, 0);
    case ClockWrite::None:
        break;
    }
    return kErrOk;  // unidentified firmware: no request
}

Outcome Zelvar12Device::CountPaymentRecords(int& count) {
    std::uint8_t b = 0;
    if (const Outcome o = ReadPaymentMemory(0, 1, &b); !o) return o;
    const int base = b == 0xF7 ? 2048 : 0;
    auto freeAt = [&](int p, bool& isFree) -> Outcome {
        std::uint8_t first = 0;
        if (const Outcome o = ReadPaymentMemory(static_cast<std::uint16_t>(p), 1, &first); !o) return o;
        isFree = false;
        if (first != 0xFF) return kErrOk;
        std::uint8_t rec[5];
        if (const Outcome o = ReadPaymentMemory(static_cast<std::uint16_t>(p), 5, rec); !o) return o;
        isFree = true;
        for (std::uint8_t x : rec) isFree = isFree && x == 0xFF;
        return kErrOk;
    };
    // Coarse search in steps of 40 records.
    int p = base;
    bool found = false;
    for (int step = 0; step < 30 && !found; ++step) {
        p += 200;
        if (const Outcome o = freeAt(p, found); !o) return o;
    }
    // Fine search record by record.
    int steps = 20;  // 30 coarse steps without a free record: p = base + 6000
    if (found) {
        p -= 200;
        steps = 41;
    }
    for (int step = 0; step < steps; ++step) {
        bool isFree = false;
        if (const Outcome o = freeAt(p, isFree); !o) return o;
        if (isFree) break;
        p += 5;
    }
    count = (p - base) / 5 + 1;
    return kErrOk;
}

Outcome Zelvar12Device::CheckIdleState() {
    std::uint8_t a = 0, b = 0;
    if (const Outcome o = ReadInternal(kInternalState, a); !o) return o;
    if (a != 5 && a != 6 && a != 0x30 && a != 0x31) return kErrNotIdle;
    if (const Outcome o = ReadInternal(kInternalSubState, b); !o) return o;
    if (a != 0x30 && b != 1) return kErrNotIdle;
    return kErrOk;
}

bool Zelvar12Device::PollStatus(bool& request, std::string& digits) {
    // The status service answers a state byte, then 11 bytes: 6 of digits,
    // 4 more and a check byte over the state byte and the ten.
    std::uint8_t s = 0;
    std::uint8_t d[11] = {};
    bool got = false;
    Repeat(kPollAttempts, [&] {
        if (!RunService(kServiceStatusPoll)) return false;
        WaitForBytes(1, kStatusByteLimitMs);
        if (ReadBytes(&s, 1) != 1) {
            log_.note([] { return "no status byte in " + common::milliseconds(kStatusByteLimitMs); });
            return false;
        }
        if (s != 1 && s != 2) {
            log_.received(&s, 1, [&] { return "state " + std::to_string(s) + ": not a status, the poll ends"; });
            return true;  // no further attempt
        }
        WaitForBytes(11, kStatusRestLimitMs);
        const std::size_t n = ReadBytes(d, 11);
        const auto expected = static_cast<std::uint8_t>(s + SumLow(d, 10));
        LogStatus(s, d, n, expected);
        got = n == 11 && d[10] == expected;
        return got;
    });
    if (!got) return false;
    settleFirst_ = false;
    // While the cashier's request is pending (state 2) the digits lose their
    // leading zeros, so the request shows as "0".
    std::string text = BcdDigits(d, 6);
    if (s == 2) {
        const std::size_t first = text.find_first_not_of('0');
        text = first == std::string::npos ? "0" : text.substr(first);
    }
    request = s == 2;
    digits = text;
    // The poll ends with ReturnFlag read as data and check byte.
    std::uint8_t flag = 0;
    return Repeat(kPollAttempts, [&] { return ReadByteTwice(map_->ReturnFlag, kReturnFlagLimitMs, false, flag); });
}

void Zelvar12Device::LogStatus(std::uint8_t state, const std::uint8_t* d, std::size_t n, std::uint8_t expected) {
    Bytes all{state};  // the state byte and the rest on one line (12 bytes at most)
    all.insert(all.end(), d, d + n);
    const char* what = state == 2 ? "state 2 (request)" : "state 1";
    log_.received(all, [&] {
        if (n < 11)
            return what + (", only " + std::to_string(n) + " of 11 bytes in " + common::milliseconds(kStatusRestLimitMs));
        if (d[10] != expected) return what + (", check wrong, expected " + common::hexByte(expected));
        return what + (", digits " + BcdDigits(d, 6) + ", check right");
    });
}

}  // namespace rivona
