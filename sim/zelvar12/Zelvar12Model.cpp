// The ЗЕЛВАР-12 model: frames, memories, services, keys, clock and faults.
// Printing is in Zelvar12Printer.cpp.
#include "sim/zelvar12/SimBcd.h"
#include "sim/zelvar12/Zelvar12Model.h"

#include <algorithm>

namespace sim {
namespace {

// Keeps the last two decimal digits of a non-negative number: 47 becomes 0x47, and a year such as
// 124 becomes 0x24.
std::uint8_t bcdByte(int v) { return static_cast<std::uint8_t>(((v / 10 % 10) << 4) | (v % 10)); }
// Inverse of bcdByte for valid BCD. Nibbles above 9 are not rejected: 0x1F gives 10 + 15 = 25.
int fromBcdByte(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Tests two half-open ranges, so ranges that merely touch do not overlap. The sums are made in
// size_t: a range ending at 0xFFFF has the end 0x10000 instead of wrapping to 0.
bool overlaps(std::uint16_t address, std::size_t n, std::uint16_t from, std::size_t len) {
    return std::size_t(address) < std::size_t(from) + len && std::size_t(from) < std::size_t(address) + n;
}

}  // namespace

// Carries out of the low byte are dropped: 0x80 + 0x90 = 0x110 gives 0x10. No bytes give 0, which
// is also the echo of an empty write.
std::uint8_t zelvar12Sum(const Bytes& bytes) {
    unsigned s = 0;
    for (std::uint8_t b : bytes) s += b;
    return static_cast<std::uint8_t>(s & 0xFF);
}

// map_ has to be chosen before the body runs, because the mode setters, the paper status and the
// clock find their addresses through it. Payment memory starts as 0xFF throughout, which means
// every record is free.
Zelvar12Model::Zelvar12Model(Zelvar12Options options)
    : options_(options),
      map_(options.versionByte == 0x22 ? &kSimMap22 : &kSimMap23),
      working_(0x10000, 0),
      internal_(0x100, 0),
      payment_(kPaymentSize, 0xFF),
      identity_(0x10000, 0xFF) {
    identity_[0xFFFD] = options_.versionByte;
    identity_[0xFFFE] = 0x01;
    identity_[0xFFFF] = 0x00;
    setIntegerMode(options_.integerMode);
    setDiscountMode(options_.discountMode);
    // Eight digits fill four bytes, so the default 12345678 is stored as 12 34 56 78.
    setMemory(map_->registerNumber, packBcd(options_.registerNumber, 4));
    setMemory(map_->drawerCash, packBcd(options_.drawerCashHundredths, 6));
    setIdle(true);
    refreshPaperStatus();
    // A fixed clock until a wall clock is given: 14.05.24 10:30.
    setMemory(map_->clockArea, Bytes{0x14, 0x05, 0x24, 0x30, 0x10});
    // The marker in byte 0 must be in place before fillPaymentRecords, which asks paymentBase()
    // where the records begin.
    if (options_.paymentBase == 2048) {
        std::fill(payment_.begin(), payment_.begin() + 2048, 0x00);
        payment_[0] = 0xF7;
    }
    fillPaymentRecords(options_.paymentRecords);
}

void Zelvar12Model::onAttach(DeviceLink& link) { link_ = &link; }

void Zelvar12Model::onLineSettings(const platform::LineSettings& settings, DeviceLink& link) {
    // The link is borrowed, not owned. It is stored again on later calls too, so scheduled work
    // and replies use the link that called last.
    link_ = &link;
    line_ = settings;
    event("LINE " + settings.describe());
}

// ---- configuration ----

void Zelvar12Model::setVersionByte(std::uint8_t v) {
    // Any version byte other than 0x22 selects the 2.3 map. Switching changes where later accesses
    // go; bytes already stored at the old map's addresses are not moved.
    options_.versionByte = v;
    identity_[0xFFFD] = v;
    map_ = v == 0x22 ? &kSimMap22 : &kSimMap23;
}

void Zelvar12Model::setIntegerMode(bool on) {
    options_.integerMode = on;
    working_[map_->commaModeByte] = on ? 0 : 1;
}

void Zelvar12Model::setDiscountMode(bool on) {
    options_.discountMode = on;
    working_[map_->discountModeByte] = on ? 0x11 : 0x01;
}

// Replaces the whole fault plan, including a skip count that was partly used up. A negative count
// never runs down, since takeFault decrements positive counts only.
void Zelvar12Model::setFault(Fault fault, int count, int command, int skip, std::optional<std::uint16_t> address) {
    fault_ = fault;
    faultCount_ = count;
    faultCommand_ = command;
    faultSkip_ = skip;
    faultAddress_ = address;
}

void Zelvar12Model::setPaper(bool present) { paper_ = present; }

// Bit 0x40 means that paper is missing; the other bits of the byte are kept. setPaper changes just
// the flag, so the computer sees no difference until service 0x0401 calls this.
void Zelvar12Model::refreshPaperStatus() {
    std::uint8_t& s = working_[map_->paperStatus];
    s = paper_ ? static_cast<std::uint8_t>(s & ~0x40) : static_cast<std::uint8_t>(s | 0x40);
}

void Zelvar12Model::setIdle(bool idle) {
    internal_[0x50] = idle ? 5 : 7;
    internal_[0x47] = 1;
}

void Zelvar12Model::setTapeFull(bool full) { working_[map_->tapeState] = full ? 3 : 0; }

// The clock bytes are updated at once. Passing an empty function stops the updates and leaves the
// last time standing in ClockArea.
void Zelvar12Model::setWallClock(std::function<CivilTime()> wall) {
    wall_ = std::move(wall);
    refreshClock();
}

// Sets the offset rather than adding to it, so a correction made earlier through setRegisterClock
// is lost. -5 minutes gives -300 seconds.
void Zelvar12Model::setClockSkewMinutes(int minutes) {
    clockOffsetSeconds_ = std::int64_t(minutes) * 60;
    refreshClock();
}

// The bytes lie in the order day, month, year, minute, hour. The year has two digits and is taken
// as 20xx, and seconds are not stored, so they read as 0.
CivilTime Zelvar12Model::registerTime() {
    refreshClock();
    const std::uint16_t c = map_->clockArea;
    CivilTime t;
    t.day = fromBcdByte(working_[c]);
    t.month = fromBcdByte(working_[c + 1]);
    t.year = 2000 + fromBcdByte(working_[c + 2]);
    t.minute = fromBcdByte(working_[c + 3]);
    t.hour = fromBcdByte(working_[c + 4]);
    t.second = 0;
    return t;
}

// No timer keeps ClockArea current: it is recomputed when something is about to read it, such as a
// 0x04 frame covering it or registerTime(). The memory() accessors do not refresh it.
void Zelvar12Model::refreshClock() {
    if (!wall_) return;
    const CivilTime t = addSeconds(wall_(), clockOffsetSeconds_);
    const std::uint16_t c = map_->clockArea;
    working_[c] = bcdByte(t.day);
    working_[c + 1] = bcdByte(t.month);
    working_[c + 2] = bcdByte(t.year % 100);
    working_[c + 3] = bcdByte(t.minute);
    working_[c + 4] = bcdByte(t.hour);
}

// With a wall clock the new time is kept as an offset, because the next refreshClock would
// overwrite bytes stored directly. Example: at wall time 10:30:20 with offset 0, setting minute 45
// gives a target of 10:45:00 and an offset of 880 seconds. Without an hour, the register's present
// hour stays.
void Zelvar12Model::setRegisterClock(std::optional<int> hour, int minute) {
    if (!wall_) {
        working_[map_->clockArea + 3] = bcdByte(minute);
        if (hour) working_[map_->clockArea + 4] = bcdByte(*hour);
        return;
    }
    // The wall clock is read once, so the target and the difference below refer to the same
    // instant.
    const CivilTime wall = wall_();
    CivilTime target = addSeconds(wall, clockOffsetSeconds_);
    target.minute = minute;
    if (hour) target.hour = *hour;
    target.second = 0;
    clockOffsetSeconds_ = toEpochSeconds(target) - toEpochSeconds(wall);
    refreshClock();
    event("CLOCK set to " + std::to_string(target.hour) + ":" + (minute < 10 ? "0" : "") + std::to_string(minute));
}

// An empty state ends the override, and the poll answers from the pending request and the display
// digits again.
void Zelvar12Model::setStatusOverride(std::optional<std::uint8_t> state, const std::string& digits) {
    statusState_ = state;
    statusDigits_ = digits;
}

// ---- the cashier ----

void Zelvar12Model::pressCashierRequest() {
    requestPending_ = true;
    event("REQUEST ФЦ ВВ (the cashier asks for the receipt)");
}

void Zelvar12Model::setKeyboardLocked(bool locked) {
    // Writes the byte directly instead of through applyWorking, so no LOCK or UNLOCK event is
    // raised. The flag must change with it, as applyWorking compares against the flag.
    working_[map_->runByte] = locked ? map_->lockValue : 0;
    keyboardLocked_ = locked;
}

void Zelvar12Model::scheduleCashierRequest(std::uint32_t delayMs) {
    // Does nothing before a link is known. The callback captures this, so the model has to outlive
    // it.
    if (link_) link_->schedule(delayMs, [this] { pressCashierRequest(); });
}

// ---- memories ----

Bytes Zelvar12Model::memory(std::uint16_t address, std::size_t n) const {
    Bytes out(n);
    // Addresses wrap within 64 KiB: two bytes from 0xFFFF are those at 0xFFFF and 0x0000.
    for (std::size_t i = 0; i < n; ++i) out[i] = working_[(address + i) & 0xFFFF];
    return out;
}

void Zelvar12Model::setMemory(std::uint16_t address, const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) working_[(address + i) & 0xFFFF] = bytes[i];
}

// Unlike working memory, this area does not wrap. Addresses past its 10240 bytes read as 0xFF,
// like free records, so four bytes from 10238 are two stored bytes and two of 0xFF.
Bytes Zelvar12Model::payment(std::size_t address, std::size_t n) const {
    Bytes out(n, 0xFF);
    for (std::size_t i = 0; i < n; ++i)
        if (address + i < payment_.size()) out[i] = payment_[address + i];
    return out;
}

void Zelvar12Model::setPayment(std::size_t address, const Bytes& bytes) {
    for (std::size_t i = 0; i < bytes.size() && address + i < payment_.size(); ++i) payment_[address + i] = bytes[i];
}

// Derived from the contents on each call, so setPayment on byte 0 can move the base. Records made
// by fillPaymentRecords start with 0x80 and cannot be taken for the marker.
int Zelvar12Model::paymentBase() const { return payment_[0] == 0xF7 ? 2048 : 0; }

// Counts up to the first record whose five bytes are all 0xFF; used records behind such a gap are
// not counted. Full memory gives 2048 records from base 0, or 1638 from base 2048, where the last
// two bytes are too few for a record.
int Zelvar12Model::paymentRecordCount() const {
    const std::size_t base = static_cast<std::size_t>(paymentBase());
    int n = 0;
    for (std::size_t p = base; p + 5 <= payment_.size(); p += 5, ++n) {
        bool free = true;
        for (std::size_t i = 0; i < 5; ++i) free = free && payment_[p + i] == 0xFF;
        if (free) break;
    }
    return n;
}

// Goes through the memory to its end, so records beyond count are freed as well, and a count above
// the capacity simply fills it. The third record, index 2, has the sum 300 and is stored as 80 00
// 00 03 00.
void Zelvar12Model::fillPaymentRecords(int count) {
    const std::size_t base = static_cast<std::size_t>(paymentBase());
    for (std::size_t p = base; p + 5 <= payment_.size(); p += 5) {
        const int index = static_cast<int>((p - base) / 5);
        if (index < count) {
            // Department 1, quantity 1, a sum of (index + 1) x 1.00.
            const Bytes sum = packBcd(static_cast<std::uint64_t>(index + 1) * 100 % 100000000, 4);
            payment_[p] = 0x80;
            std::copy(sum.begin(), sum.end(), payment_.begin() + static_cast<std::ptrdiff_t>(p + 1));
        } else {
            std::fill(payment_.begin() + static_cast<std::ptrdiff_t>(p),
                      payment_.begin() + static_cast<std::ptrdiff_t>(p + 5), 0xFF);
        }
    }
}

Bytes Zelvar12Model::identity(std::uint16_t address, std::size_t n) const {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = identity_[(address + i) & 0xFFFF];
    return out;
}

// Receipts and the feed, byte and request counters are kept.
void Zelvar12Model::clearLogs() {
    frames_.clear();
    writes_.clear();
    keySequences_.clear();
}

void Zelvar12Model::event(const std::string& text) {
    // Calling an empty std::function would throw, so a missing listener is checked for here.
    if (onEvent) onEvent(text);
}

// ---- the wire ----

std::uint64_t Zelvar12Model::nowUs() const {
    // An injected microsecond clock wins over the link's millisecond clock. The time is 0 while
    // neither exists.
    if (nowUs_) return nowUs_();
    return link_ ? link_->now() * 1000 : 0;
}

// With replyBaud set, the delay covers turnaround plus wire time. At 9600 baud a byte takes about
// 1042 us, so five bytes after a 1 ms delay end at 1000 + 5208 = 6208 us and are sent with a delay
// of 6 ms. Bytes count as sent when queued, not when they arrive.
void Zelvar12Model::reply(const Bytes& bytes, std::uint32_t delayMs) {
    if (!link_ || bytes.empty()) return;
    bytesSent_ += bytes.size();
    if (options_.replyBaud == 0) {
        link_->send(bytes, delayMs);  // the line paces the bytes
        return;
    }
    // Own pacing (a pty shows 10416 baud as 38400): the whole reply arrives
    // when its last byte would have crossed a wire of replyBaud (8N1).
    const double byteUs = 10.0 * 1e6 / options_.replyBaud;
    const std::uint64_t now = nowUs();
    std::uint64_t start = now + std::uint64_t(delayMs) * 1000;
    // A reply starts no earlier than the end of the one before. This keeps a read's data behind
    // its acknowledgement, although the data are queued with no delay while the acknowledgement
    // has one.
    if (replyFreeUs_ > start) start = replyFreeUs_;
    const std::uint64_t end = start + static_cast<std::uint64_t>(byteUs * double(bytes.size()) + 0.5);
    replyFreeUs_ = end;
    link_->send(bytes, static_cast<std::uint32_t>((end - now + 500) / 1000));
}

void Zelvar12Model::lateReply(const Bytes& bytes) {
    // Passing the delay to reply() moves replyFreeUs_ forward when the model paces, so later
    // replies wait behind this one. The other path calls reply() only when the time has come and
    // leaves the queue free until then.
    if (lateHoldsLine_ || !link_) {
        reply(bytes, lateReplyMs_);
        return;
    }
    // Held back on the way (a converter's buffer, say): the register goes on
    // answering, and these bytes turn up later among the next answers.
    link_->schedule(lateReplyMs_, [this, bytes] { reply(bytes); });
}

void Zelvar12Model::onReceive(const std::uint8_t* data, std::size_t n, DeviceLink& link) {
    link_ = &link;
    bytesReceived_ += n;
    // replyBaud 0 must take this path as well, since the pacing below divides by it.
    if (!options_.paceInput || options_.replyBaud == 0) {
        process(data, n);
        return;
    }
    // The bytes reached the pty at once; the register sees them when their
    // last one would have crossed the wire, behind the bytes before them.
    const double byteUs = 10.0 * 1e6 / options_.replyBaud;
    const std::uint64_t now = nowUs();
    // Chunks queue behind each other. Two chunks of ten bytes arriving together at 9600 baud are
    // due after 10417 and 20834 us, thus 10 and 21 ms.
    const std::uint64_t start = inputFreeUs_ > now ? inputFreeUs_ : now;
    inputFreeUs_ = start + static_cast<std::uint64_t>(byteUs * double(n) + 0.5);
    const std::uint32_t delayMs = static_cast<std::uint32_t>((inputFreeUs_ - now + 500) / 1000);
    // The bytes are copied because the scheduled call runs after this one has returned, when the
    // caller's buffer may be gone.
    Bytes chunk(data, data + n);
    link.schedule(delayMs, [this, chunk] { process(chunk.data(), chunk.size()); });
}

void Zelvar12Model::process(const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) byteIn(data[i]);
}

// Hunt looks for at least six F0 bytes, Body collects seven bytes starting with the command, and
// Data collects the payload of a write. State survives between calls, so a frame may arrive in any
// split of chunks.
void Zelvar12Model::byteIn(std::uint8_t b) {
    switch (state_) {
    case State::Hunt:
        if (b == 0xF0) {
            ++headerCount_;
        } else if (headerCount_ >= 6) {
            // The first byte other than F0 after the run is the command itself and must be kept.
            // Longer runs of F0 are accepted; shorter ones start the count again.
            body_.assign(1, b);
            state_ = State::Body;
            headerCount_ = 0;
        } else {
            headerCount_ = 0;
        }
        return;
    case State::Body: {
        body_.push_back(b);
        if (body_.size() < 7) return;
        // Set before the frame is handled, because handleFrame may move on to Data and must not be
        // overruled. The bytes of a rejected frame are not searched again for a header.
        state_ = State::Hunt;
        const unsigned sum = unsigned(body_[0]) + body_[1] + body_[2] + body_[3] + body_[4] + body_[5];
        // Reading 4 bytes at 0x1234 sends 04 34 12 04 0F 0F. These add up to 0x6C, so the check
        // byte is 0xFF - 0x6C = 0x93.
        const std::uint8_t check = static_cast<std::uint8_t>(0xFF - (sum & 0xFF));
        if (body_[4] != 0x0F || body_[5] != 0x0F || body_[6] != check) return;  // not a frame: no answer
        handleFrame(FrameRecord{body_[0], body_[1], body_[2], body_[3]});
        return;
    }
    case State::Data:
        data_.push_back(b);
        if (data_.size() >= dataLength_) finishData();
        return;
    }
}

// Filters by command and address come before the skip count, so other frames use up neither skip
// nor count. With command 0x01, skip 2 and count 1, the third write frame gets the fault and the
// fourth is served normally.
Zelvar12Model::Fault Zelvar12Model::takeFault(const FrameRecord& frame) {
    if (fault_ == Fault::None || faultCount_ == 0) return Fault::None;
    if (faultCommand_ != kAnyCommand && faultCommand_ != frame.command) return Fault::None;
    if (faultAddress_ && *faultAddress_ != frame.address()) return Fault::None;
    if (faultSkip_ > 0) {
        --faultSkip_;
        return Fault::None;
    }
    if (faultCount_ > 0) --faultCount_;
    return fault_;
}

void Zelvar12Model::handleFrame(const FrameRecord& f) {
    frames_.push_back(f);
    // The frame is already logged, but it leaves before takeFault, so a frame ignored while busy
    // does not use up a planned fault.
    if (running_ && !options_.readings.answersWhileRunning) return;  // busy with the keys: no answer
    const Fault fault = takeFault(f);
    if (fault == Fault::Silent) return;
    // 0x1E stands for the two 0F bytes, so this repeats the sum from byteIn and the
    // acknowledgement equals the check byte received.
    const std::uint8_t check =
        static_cast<std::uint8_t>(0xFF - ((unsigned(f.command) + f.addressLow + f.addressHigh + f.length + 0x1E) & 0xFF));
    if (fault == Fault::BadAck) {
        // XOR with a nonzero value is sure to differ from the right byte. Returning here means the
        // command has no effect.
        reply(Bytes{static_cast<std::uint8_t>(check ^ 0x5A)}, options_.ackDelayMs);
        return;
    }
    if (fault == Fault::LateAck) lateReply(Bytes{check});
    else reply(Bytes{check}, options_.ackDelayMs);
    const std::uint16_t address = f.address();
    switch (f.command) {
    case 0x00:
        sendRead(identity(address, f.length), fault);
        break;
    case 0x01:
        beginData(Space::Working, address, f.length, fault);
        break;
    case 0x02:
        runService(address, fault);
        break;
    case 0x03:
        // Command 0x03 serves both directions: high address byte 0x01 writes internal memory, any
        // other value reads one byte of it. The read reply is that byte twice, since the sum of a
        // single byte is the byte itself.
        if (f.addressHigh == 0x01) {
            beginData(Space::Internal, f.addressLow, f.length, fault);
        } else {
            const std::uint8_t d = internal_[f.addressLow];
            if (fault == Fault::DropSecond) reply(Bytes{d});
            else reply(Bytes{d, static_cast<std::uint8_t>(fault == Fault::BadCheck ? d + 1 : d)});
        }
        break;
    case 0x04:
        if (overlaps(address, f.length, map_->clockArea, 5)) refreshClock();
        sendRead(memory(address, f.length), fault);
        break;
    case 0x07:
        sendRead(payment(address, f.length), fault);
        break;
    default:
        break;  // acknowledged, nothing else
    }
}

void Zelvar12Model::sendRead(const Bytes& data, Fault fault) {
    Bytes out = data;
    const std::uint8_t sum = zelvar12Sum(data);
    // The addition wraps from 0xFF to 0x00, which still differs from the true sum. A read of
    // length 0 sends the sum byte 0 alone.
    out.push_back(fault == Fault::BadCheck ? static_cast<std::uint8_t>(sum + 1) : sum);
    reply(out);
}

void Zelvar12Model::beginData(Space space, std::uint16_t address, std::size_t length, Fault fault) {
    dataSpace_ = space;
    dataAddress_ = address;
    dataLength_ = length;
    dataFault_ = fault;
    data_.clear();
    if (length == 0) {
        // No byte will arrive to complete an empty write, so it is finished here and echoes 0.
        finishData();
        return;
    }
    state_ = State::Data;
    // A data phase that the computer abandons ends after a while, unless
    // the register waits for its data however long it takes.
    const std::uint64_t generation = ++dataGeneration_;
    if (link_ && options_.readings.dataPhase == DataPhase::GivesUp)
        link_->schedule(static_cast<std::uint32_t>(200 + 2 * length), [this, generation] {
            if (state_ == State::Data && dataGeneration_ == generation) state_ = State::Hunt;
        });
}

void Zelvar12Model::finishData() {
    state_ = State::Hunt;
    ++dataGeneration_;
    const std::uint8_t sum = zelvar12Sum(data_);
    // Leaves before the write is logged or stored. A late echo, by contrast, delays just the
    // answer; the data take effect now.
    if (dataFault_ == Fault::BadEcho) {
        reply(Bytes{static_cast<std::uint8_t>(sum + 1)});
        return;
    }
    if (dataFault_ == Fault::LateEcho) lateReply(Bytes{sum});
    else reply(Bytes{sum});
    if (dataSpace_ == Space::Internal) {
        writes_.push_back({Space::Internal, dataAddress_, data_});
        for (std::size_t i = 0; i < data_.size(); ++i) internal_[(dataAddress_ + i) & 0xFF] = data_[i];
    } else {
        writes_.push_back({Space::Working, dataAddress_, data_});
        // The write is already in the log, so writes() shows it although memory does not. The
        // whole write is dropped, not just the chosen byte, and its control bytes trigger nothing.
        // The loss happens once.
        if (lostWriteAt_ && overlaps(dataAddress_, data_.size(), *lostWriteAt_, 1)) {
            lostWriteAt_.reset();
            event("WRITE lost");
            return;
        }
        applyWorking(dataAddress_, data_);
    }
}

// Stores the whole block first and then looks for control bytes in it. A run write reads KeyCount
// and KeyBuffer from memory, so keys and run value sent in one block must all be in place before
// runWrite is called.
void Zelvar12Model::applyWorking(std::uint16_t address, const Bytes& bytes) {
    const Zelvar12SimMap& m = *map_;
    const bool clockWrite = m.firmware == 22 && overlaps(address, bytes.size(), m.clockArea + 3, 2);
    setMemory(address, bytes);
    // The bytes stored above would be overwritten at the next refresh, so the time is turned into
    // an offset. Without a wall clock, storing them is enough.
    if (clockWrite && wall_) {
        // 2.2: minutes and hours written straight into the clock.
        setRegisterClock(fromBcdByte(working_[m.clockArea + 4]), fromBcdByte(working_[m.clockArea + 3]));
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint16_t a = static_cast<std::uint16_t>(address + i);
        const std::uint8_t v = bytes[i];
        if (a == m.runByte) {
            if (v == m.runValue) {
                runWrite();
            } else if (v == m.lockValue) {
                if (!keyboardLocked_) event("LOCK keyboard");
                keyboardLocked_ = true;
            } else if (v == 0) {
                if (keyboardLocked_) event("UNLOCK keyboard");
                keyboardLocked_ = false;
            }
        } else if (a == m.requestByte && v == 2) {
            // A 2 written with no request pending is harmless and is not counted as a request
            // taken.
            if (requestPending_) {
                event("REQUEST seen by the computer");
                ++requestsTaken_;
            }
            requestPending_ = false;
        } else if (a == m.controlByte && v == 0x56 && m.firmware == 23) {
            // The minute is expected as BCD in the first byte of KeyBuffer: 0x45 sets minute 45
            // and keeps the hour.
            setRegisterClock(std::nullopt, fromBcdByte(working_[m.keyBuffer]));  // 2.3: the minutes only
        } else if (a == m.keyCount) {
            // The write itself counts, whatever its value, so loading the same number of keys
            // again still allows a new run.
            keysLoaded_ = true;
        } else if (a == m.headerEndMark && v == 3) {
            receiptArmed_ = false;  // a new receipt's control bytes follow
        } else if (a == m.receiptFlag1 && v == 1) {
            receiptArmed_ = true;
        }
    }
}

// ---- services ----

void Zelvar12Model::runService(std::uint16_t service, Fault fault) {
    switch (service) {
    case 0x0105: {  // status poll
        std::uint8_t s = requestPending_ ? 2 : 1;
        std::string digits = requestPending_ ? "000000000000" : displayDigits_;
        // The override replaces state and digits even while a request is pending, but it does not
        // clear that request.
        if (statusState_) {
            s = *statusState_;
            digits = statusDigits_;
        }
        // The loop below reads exactly twelve characters. Shorter text is filled with zeros on the
        // right and longer text is cut.
        digits.resize(12, '0');
        Bytes out{s};
        // Two digits go into a byte, so "12" becomes 0x12. With the state byte, four zero bytes
        // and the sum, the reply is 12 bytes long.
        for (std::size_t i = 0; i < 6; ++i)
            out.push_back(static_cast<std::uint8_t>(((digits[2 * i] - '0') << 4) | ((digits[2 * i + 1] - '0') & 0x0F)));
        out.insert(out.end(), 4, 0x00);
        std::uint8_t sum = zelvar12Sum(out);
        if (fault == Fault::BadCheck) ++sum;
        out.push_back(sum);
        if (fault == Fault::DropSecond) out.resize(1);  // the state byte only
        reply(out);
        break;
    }
    case 0x0401:  // status refresh
        // Sends nothing beyond the acknowledgement; the result is found by reading the paper
        // status byte.
        refreshPaperStatus();
        break;
    case 0x0301:  // feed one line
        ++feeds_;
        event("FEED");
        break;
    default:
        break;
    }
}

// ---- keys ----

// The run value reached RunByte: the register takes the key codes loaded
// now and runs them once the runs before them are done.
void Zelvar12Model::runWrite() {
    // applyWorking has already stored the run value, so leaving here keeps RunByte set and the
    // computer waits in vain.
    if (keysStuck_) {
        event("KEYS stuck: RunByte is never cleared");
        return;
    }
    const Zelvar12Readings& r = options_.readings;
    // Under this reading a run needs a KeyCount write since the last run was taken; otherwise the
    // same keys would execute twice.
    if (r.repeatedRun == RepeatedRun::Ignored && !keysLoaded_) {
        event("KEYS run again: nothing to run");
        if (!running_) working_[map_->runByte] = 0;  // done at once
        return;
    }
    keysLoaded_ = false;
    if (r.runByteClear == RunByteClear::AtOnce) {
        working_[map_->runByte] = 0;
        keyboardLocked_ = false;
    }
    // The codes are copied now, so the computer may load new keys while this run waits or
    // executes.
    runs_.push_back(memory(map_->keyBuffer, working_[map_->keyCount]));
    // When a run is in progress, finishRun will start this one.
    if (!running_) startNextRun();
}

// Needs a queued run. Three keys at 10 ms take 30 ms, and an empty run still takes 1 ms. Without a
// link there is nothing to wait on, so the keys execute at once.
void Zelvar12Model::startNextRun() {
    running_ = true;
    const std::uint32_t n = static_cast<std::uint32_t>(runs_.front().size());
    const std::uint32_t delay = std::max<std::uint32_t>(1, options_.keyMs * n);
    if (link_) link_->schedule(delay, [this] { executeKeys(); });
    else executeKeys();
}

void Zelvar12Model::executeKeys() {
    const Bytes codes = runs_.front();
    keySequences_.push_back(codes);
    const bool printsAgain = options_.readings.repeatedRun == RepeatedRun::PrintsAgain;
    std::string names;
    std::size_t printedLines = 0;
    for (std::uint8_t code : codes) {
        static const char* const kNames[] = {"00", ".", "1Д", "2В", "3Т", "4С", "%", "ВТ", "-", "+", "*",
                                             "/",  "=", "СБ", "ФЦ", "КН", "КР", "КЛ", "КЧ", "КЗ", "НЛ", "ВВ"};
        std::string name;
        // The table has 22 names for 0x0A to 0x1F, so the index runs from 0 to 21: 0x0A is "00"
        // and 0x1F is "ВВ".
        if (code >= 0x0A && code <= 0x1F) name = kNames[code - 0x0A];
        else if (code >= 0x30 && code <= 0x39) name = std::string(1, static_cast<char>(code));
        else if (code == 0x27) name = "^";
        else name = "?";
        names += (names.empty() ? "" : ",") + name;
        if (code == 0x1F && working_[map_->commandByte] == 0x13) {
            // Cleared before printing, so another "ВВ" does not print the same receipt again
            // unless CommandByte is written anew.
            if (!printsAgain) working_[map_->commandByte] = 0;
            const std::size_t before = receipts_.size();
            print();
            // print() may add no receipt; comparing the sizes keeps an older receipt from being
            // used for the print time.
            if (receipts_.size() > before) printedLines = receipts_.back().lines.size();
        }
    }
    event("KEYS " + names);
    // The register stays busy while it prints: 20 lines at 50 ms add 1000 ms before finishRun.
    const std::uint32_t printDelay = static_cast<std::uint32_t>(printedLines) * options_.printLineMs;
    if (printDelay && link_) link_->schedule(printDelay, [this] { finishRun(); });
    else finishRun();
}

void Zelvar12Model::finishRun() {
    // The run stays at the front of the queue until here, because executeKeys reads it there.
    runs_.pop_front();
    if (!runs_.empty()) {
        startNextRun();
        return;
    }
    running_ = false;
    // Reached when the queue is empty, so with several runs waiting RunByte stays set until the
    // last is done. The lock flag goes too, since the same byte carries the lock value and now
    // reads 0.
    if (options_.readings.runByteClear == RunByteClear::AfterKeys) {
        working_[map_->runByte] = 0;
        keyboardLocked_ = false;
    }
}

void Zelvar12Model::useVariant(const Zelvar12Variant& variant) {
    // The other options stay as they are, and delays already scheduled keep their old times.
    setReadings(variant.readings);
    setKeyMs(variant.keyMs);
    setPrintLineMs(variant.printLineMs);
}

}  // namespace sim
