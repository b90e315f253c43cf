/*
 * Plays the register's side of the serial protocol on top of its memory, clock and executor.
 * Received bytes gather in a buffer, and process() cuts them into headers and the blocks that some
 * headers announce, with expect_ telling which comes next. Memory and clock commands are answered
 * directly, while execute blocks go to the executor and leave through finishExecute(). Replies
 * pass through reply(), where queued barcodes are spliced in. Injected faults are consumed at the
 * step they disturb, so the place of each take() decides which occasions count. Unsolicited
 * messages need a link, which is known only after the first receive.
 */
#include "sim/zelvar15/Zelvar15Model.h"

#include <cstdio>

#include "sim/zelvar15/Zelvar15Records.h"

namespace sim {
namespace {

// The sum is kept modulo 256. Headers and data blocks carry its complement as their check byte,
// but execute and text blocks carry the sum itself.
std::uint8_t plainSum(const std::uint8_t* d, std::size_t n) {
    unsigned s = 0;
    for (std::size_t i = 0; i < n; ++i) s += d[i];
    return static_cast<std::uint8_t>(s);
}

std::string hex(const Bytes& bytes, std::size_t limit = 16) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", bytes[i]);
        out += buf;
    }
    if (bytes.size() > limit) out += " ...";
    return out;
}

std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

struct SpaceOf {
    bool valid;
    Zelvar15Space space;
    bool write;
};

// The space in the default result is a filler, so callers test valid before using it for a command
// that may be none of these.
SpaceOf spaceOfCommand(std::uint8_t command) {
    switch (command) {
    case 0x01: return {true, Zelvar15Space::Settings, false};
    case 0x02: return {true, Zelvar15Space::Settings, true};
    case 0x03: return {true, Zelvar15Space::Extension, false};
    case 0x04: return {true, Zelvar15Space::Extension, true};
    case 0x05: return {true, Zelvar15Space::Tape, false};
    case 0x06: return {true, Zelvar15Space::Tape, true};
    case 0x07: return {true, Zelvar15Space::PluNames, false};
    case 0x08: return {true, Zelvar15Space::PluNames, true};
    default: return {false, Zelvar15Space::Settings, false};
    }
}

}  // namespace

Zelvar15Model::Zelvar15Model() : executor_(memory_, clock_) {}

// Packs the lowest six decimal digits as BCD, last pair first in the loop: 123456 gives 12 34 56,
// and 1234567 gives 23 45 67. The sign is dropped.
std::array<std::uint8_t, 3> Zelvar15Model::addressOf(int number) {
    std::array<std::uint8_t, 3> address{};
    unsigned n = static_cast<unsigned>(number < 0 ? -number : number);
    for (int i = 2; i >= 0; --i) {
        const unsigned units = n % 10;
        n /= 10;
        const unsigned tens = n % 10;
        n /= 10;
        address[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(tens << 4 | units);
    }
    return address;
}

void Zelvar15Model::setDeviceNumber(int number) {
    deviceNumber_ = number;
    address_ = addressOf(number);
}

void Zelvar15Model::setSpeedIndex(int index) {
    if (index >= 0 && index < 6) speedIndex_ = index;
}

// Before the first receive there is no link to take the time from, so the clock is read at 0 ms.
ShortDateTime Zelvar15Model::now() const { return clock_.at(link_ ? link_->now() : 0); }

void Zelvar15Model::setNow(const ShortDateTime& value) { clock_.set(value, link_ ? link_->now() : 0); }

bool Zelvar15Model::standardTermiosSpeed(std::uint32_t baud) {
    static const std::uint32_t kStandard[] = {50,   75,   110,  134,   150,   200,   300,   600,    1200,  1800,
                                              2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    for (std::uint32_t s : kStandard)
        if (s == baud) return true;
    return false;
}

// A mismatch makes onReceive() drop the bytes. A register at 9600 needs exactly 9600, whereas one
// at a speed missing from the standard table also accepts 38400.
bool Zelvar15Model::understands(const platform::LineSettings& line) const {
    const std::uint32_t own = kZelvar15Speeds[speedIndex_];
    if (line.baud == own) return true;
    // A pty shows every non-standard speed as 38400.
    return line.baud == 38400 && !standardTermiosSpeed(own);
}

void Zelvar15Model::clearLog() {
    log_.clear();
    executes_.clear();
    traffic_ = Zelvar15Traffic{};
    paperFeeds_ = 0;
}

void Zelvar15Model::note(const std::string& line) {
    log_.push_back(line);
    if (listener_) listener_(line);
}

// ---- input ----

void Zelvar15Model::onReceive(const std::uint8_t* data, std::size_t n, DeviceLink& link) {
    // The link is remembered for barcodes, print requests and timers sent outside this call, so it
    // must outlive them.
    link_ = &link;
    traffic_.bytesIn += n;
    const std::uint64_t now = link.now();
    if (!understands(link.lineSettings())) {
        note("ignored " + std::to_string(n) + " byte(s) at " + std::to_string(link.lineSettings().baud) +
             " baud (the register is at " + std::to_string(kZelvar15Speeds[speedIndex_]) + ")");
        return;
    }
    // Timeouts are noticed only when new bytes arrive. This one measures the silence since the
    // last input and drops a partial frame, so its remains are not joined to the new bytes.
    if (!input_.empty() && now - lastInputMs_ > kFrameTimeoutMs) input_.clear();
    // This one runs from the moment the block was announced, so a block that trickles in too
    // slowly is given up even without a long pause. Bytes still buffered are then searched for a
    // header.
    if (expect_ != Expect::Header && now - expectSinceMs_ > kFrameTimeoutMs) {
        note("frame timed out, waiting for a header");
        expect_ = Expect::Header;
        expectBytes_ = 8;
    }
    lastInputMs_ = now;
    input_.insert(input_.end(), data, data + n);
    // The fault is tested last because take() counts it down, and that should happen only while a
    // text block is awaited. Dropping one byte leaves a block that came whole at 16 of its 17
    // bytes, so onTextBlock() does not run for it.
    if (expect_ == Expect::TextBlock && !input_.empty() && faults_.take(Zelvar15Fault::LostTextByte)) {
        input_.pop_back();
        note("a byte of the text block lost on the way (fault)");
    }
    process(link);
}

// The caller must have checked that at least n bytes are buffered.
Bytes Zelvar15Model::take(std::size_t n) {
    Bytes out(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

void Zelvar15Model::expect(Expect what, std::size_t bytes, DeviceLink& link) {
    expect_ = what;
    expectBytes_ = bytes;
    expectSinceMs_ = link.now();
}

bool Zelvar15Model::takeHeader(Header& header) {
    while (input_.size() >= 8) {
        std::uint8_t h[8];
        for (int i = 0; i < 8; ++i) h[i] = input_[static_cast<std::size_t>(i)];
        // A check byte that does not match may just mean the window is out of step, so it slides
        // by one byte. For 00 00 01 00 00 00 00 the sum is 01 and the eighth byte must be FE.
        if (static_cast<std::uint8_t>(~plainSum(h, 7)) != h[7]) {
            input_.pop_front();   // not a header here: look one byte further
            continue;
        }
        // A valid header is removed whole even when it is addressed elsewhere, so the scan does
        // not restart inside it.
        take(8);
        if (h[0] != address_[0] || h[1] != address_[1] || h[2] != address_[2]) continue;   // another device's
        header.command = h[3];
        header.address = static_cast<std::uint16_t>(h[4] << 8 | h[5]);
        header.count = h[6];
        header.check = h[7];
        return true;
    }
    return false;
}

void Zelvar15Model::process(DeviceLink& link) {
    for (;;) {
        if (expect_ == Expect::Header) {
            Header header;
            if (!takeHeader(header)) return;
            onHeader(header, link);
            continue;
        }
        if (input_.size() < expectBytes_) return;
        const Expect what = expect_;
        // The state returns to Header before the handler runs, because the handler may itself call
        // expect(), as an execute block with code 0x02 does for its text. Resetting afterwards
        // would lose that next stage.
        expect_ = Expect::Header;
        switch (what) {
        case Expect::ExecuteBlock: onExecuteBlock(link); break;
        case Expect::TextBlock: onTextBlock(link); break;
        case Expect::WriteBlock: onWriteBlock(link); break;
        case Expect::Header: break;
        }
        if (expect_ == Expect::Header) expectBytes_ = 8;
    }
}

// ---- headers ----

void Zelvar15Model::sendDataBlock(const Bytes& data, Bytes prefix, DeviceLink& link) {
    // The check covers the data alone, not the echo in front of it.
    std::uint8_t check = static_cast<std::uint8_t>(~plainSum(data.data(), data.size()));
    if (faults_.take(Zelvar15Fault::BadBlockCheck)) check ^= 0xFF;
    prefix.insert(prefix.end(), data.begin(), data.end());
    prefix.push_back(check);
    reply(link, prefix);
}

void Zelvar15Model::reply(DeviceLink& link, const Bytes& bytes) {
    // Barcodes go into a copy before the bytes are counted, so bytesOut includes them.
    Bytes out = bytes;
    spliceBarcodes(out);
    traffic_.bytesOut += out.size();
    link.send(out, replyDelayMs_);
}

void Zelvar15Model::onHeader(const Header& h, DeviceLink& link) {
    // Both faults act before the exchange is counted and before the command has any effect. A
    // silent header returns first and so does not use up a wrong echo.
    if (faults_.take(Zelvar15Fault::Silent)) {
        note("header " + hex(Bytes{h.command}) + " @" + hex4(h.address) + ": no answer (fault)");
        return;
    }
    if (faults_.take(Zelvar15Fault::WrongEcho)) {
        note("header " + hex(Bytes{h.command}) + " @" + hex4(h.address) + ": wrong echo (fault)");
        reply(link, Bytes{static_cast<std::uint8_t>(h.check ^ 0xFF)});
        return;
    }
    ++traffic_.exchanges;
    const Bytes echo{h.check};
    const SpaceOf space = spaceOfCommand(h.command);
    if (space.valid && !space.write) {
        // The count is a single byte, so 0 stands for 256. The reply is then 258 bytes: echo, data
        // and check.
        const std::size_t count = h.count ? h.count : 256;
        const Bytes data = memory_.read(space.space, h.address, count);
        ++traffic_.memoryReads;
        traffic_.readDataBytes += count;
        if (logReads_) note(std::string("read ") + spaceName(space.space) + " @" + hex4(h.address) + " x" +
                            std::to_string(count) + ": " + hex(data));
        sendDataBlock(data, echo, link);
        return;
    }
    // These two commands write one byte, and the count field carries its value. No block follows,
    // and the second reply byte repeats the value as the acknowledgement.
    if (space.valid && (h.command == 0x02 || h.command == 0x04)) {
        memory_.set(space.space, h.address, h.count);
        std::uint8_t ack = h.count;
        const bool spoilt = faults_.take(Zelvar15Fault::NoWriteAck);
        if (spoilt) ack ^= 0xFF;
        note(std::string("write ") + spaceName(space.space) + " @" + hex4(h.address) + " = " + hex(Bytes{h.count}) +
             (spoilt ? " (wrong acknowledgement: fault)" : ""));
        reply(link, Bytes{h.check, ack});
        return;
    }
    if (space.valid) {   // 0x06, 0x08: a block follows
        pendingHeader_ = h;
        reply(link, echo);
        // One byte more than the data is awaited, for the check byte.
        expect(Expect::WriteBlock, (h.count ? h.count : 256) + 1u, link);
        return;
    }
    switch (h.command) {
    case 0x00:
        note("link check");
        reply(link, echo);
        return;
    case 0x0A: {
        // The index arrives complemented: FF selects 0 and FA selects 5. Values past 5 are echoed
        // too but leave the speed alone, which keeps the index inside the speed table.
        const int index = static_cast<std::uint8_t>(~h.count);
        reply(link, echo);
        if (index < 6) {
            speedIndex_ = index;
            note("speed " + std::to_string(kZelvar15Speeds[index]) + " baud");
        } else {
            note("speed index " + std::to_string(index) + " refused");
        }
        return;
    }
    case 0x09:
        note("fiscal-memory version " + hex(Bytes{fmVersion_}));
        sendDataBlock(Bytes{fmVersion_}, echo, link);
        return;
    case 0x0B:
    case 0x0C: {
        const ShortDateTime t = clock_.at(link.now());
        const Bytes data = h.command == 0x0B ? Bytes{toBcd(t.hour), toBcd(t.minute), toBcd(t.second)}
                                             : Bytes{toBcd(t.day), toBcd(t.month), toBcd(t.year)};
        if (logReads_) note(std::string(h.command == 0x0B ? "time " : "date ") + hex(data));
        sendDataBlock(data, echo, link);
        return;
    }
    case 0x0D:
        ++paperFeeds_;
        note("paper feed");
        reply(link, echo);
        return;
    case 0xFF:
        reply(link, echo);
        // The eight bytes are the code, six data bytes and their sum.
        expect(Expect::ExecuteBlock, 8, link);
        return;
    default:
        note("header with unknown command " + hex(Bytes{h.command}));
        reply(link, echo);
        return;
    }
}

void Zelvar15Model::onWriteBlock(DeviceLink& link) {
    const std::size_t count = pendingHeader_.count ? pendingHeader_.count : 256;
    Bytes data = take(count + 1);
    const std::uint8_t check = data.back();
    data.pop_back();
    const SpaceOf space = spaceOfCommand(pendingHeader_.command);
    const std::string where = std::string(spaceName(space.space)) + " @" + hex4(pendingHeader_.address) + " x" +
                              std::to_string(count);
    // A spoilt block gets no answer at all, and the memory stays as it was.
    if (static_cast<std::uint8_t>(~plainSum(data.data(), data.size())) != check) {
        note("write block " + where + ": bad check byte, not written");
        return;
    }
    memory_.write(space.space, pendingHeader_.address, data);
    // The acknowledgement is the low byte of the count, so a 256-byte block is acknowledged with
    // 00.
    std::uint8_t ack = static_cast<std::uint8_t>(count);
    const bool spoilt = faults_.take(Zelvar15Fault::NoWriteAck);
    if (spoilt) ack ^= 0xFF;
    note("write block " + where + ": " + hex(data) + (spoilt ? " (wrong acknowledgement: fault)" : ""));
    reply(link, Bytes{ack});
}

// ---- execute blocks ----

void Zelvar15Model::onExecuteBlock(DeviceLink& link) {
    const Bytes block = take(8);
    if (plainSum(block.data(), 7) != block[7]) {
        note("execute block with a bad sum: " + hex(block));
        return;
    }
    Zelvar15Execute exec;
    exec.code = block[0];
    for (int i = 0; i < 6; ++i) exec.data[static_cast<std::size_t>(i)] = block[static_cast<std::size_t>(i + 1)];
    if (faults_.take(Zelvar15Fault::WrongExecuteAck)) {
        note("execute " + hex(Bytes{exec.code}) + ": wrong acknowledgement (fault)");
        reply(link, Bytes{static_cast<std::uint8_t>(block[7] ^ 0xFF)});
        return;
    }
    // A price takes two steps: this block is acknowledged at once, and the result follows after
    // the text block. The pending execute carries the data across, and the text is awaited even
    // when the acknowledgement was lost.
    if (exec.code == 0x02) {
        if (faults_.take(Zelvar15Fault::LostExecuteAck))
            note("execute 02: acknowledgement lost (fault)");
        else
            reply(link, Bytes{static_cast<std::uint8_t>(faults_.take(Zelvar15Fault::SpoiltExecuteAck) ? block[7] ^ 0xFF
                                                                                                   : block[7])});
        pendingExecute_ = exec;
        expect(Expect::TextBlock, 17, link);
        return;
    }
    pendingExecute_ = exec;
    std::uint8_t forced = 0;
    // A forced result skips the executor, so neither memory nor receipt changes.
    if (faults_.takeResult(forced)) {
        finishExecute({{forced}, std::string(Zelvar15Executor::codeName(exec.code)) + ": result forced"},
                      Bytes{block[7]}, link);
        return;
    }
    finishExecute(carryOut(exec.code, [&] { return executor_.execute(exec.code, exec.data, link.now()); }, link),
                  Bytes{block[7]}, link);
}

Zelvar15Executor::Outcome Zelvar15Model::carryOut(std::uint8_t code,
                                                  const std::function<Zelvar15Executor::Outcome()>& run,
                                                  DeviceLink& link) {
    // Without this the new command would run on memory that still lacks the previous effect, and
    // its own journal would start from old values.
    showHeldBackEffect();   // an earlier command's effect comes first
    const std::uint32_t delay = readings().effectDelayMs;
    const bool changesReceipt = code == 0x07 || code == 0x09 || code == 0x0A || code == 0x0D || code == 0x0E ||
                                code == 0x12;
    if (delay == 0 || !changesReceipt) return run();
    std::vector<Zelvar15Memory::Change> changes;
    memory_.keepJournal(&changes);
    Zelvar15Executor::Outcome outcome = run();
    // The journal must be off before the undo below, which writes through set() and would
    // otherwise append to the list being walked.
    memory_.keepJournal(nullptr);
    if (changes.empty()) return outcome;
    // Undoing runs backwards because a byte may have changed twice: for 1 to 2 and then 2 to 3, it
    // restores 2 and then 1. Replaying forwards ends at 3 again.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) memory_.set(it->space, it->address, it->before);
    heldBack_ = std::move(changes);
    // The number ties the timer to this effect. If a later command shows the effect early, the
    // generation moves on and the old timer does nothing.
    const std::uint64_t mine = ++heldBackGeneration_;
    link.schedule(delay, [this, mine] {
        if (mine == heldBackGeneration_) showHeldBackEffect();
    });
    outcome.text += " (memory shows it in " + std::to_string(delay) + " ms)";
    return outcome;
}

void Zelvar15Model::showHeldBackEffect() {
    if (heldBack_.empty()) return;
    for (const Zelvar15Memory::Change& c : heldBack_) memory_.set(c.space, c.address, c.after);
    heldBack_.clear();
    ++heldBackGeneration_;
    note("the memory shows the last command's effect now");
}

void Zelvar15Model::onTextBlock(DeviceLink& link) {
    const Bytes text = take(17);
    pendingExecute_.text.assign(text.begin(), text.begin() + 16);
    const bool textOk = plainSum(text.data(), 16) == text[16];
    std::uint8_t forced = 0;
    if (faults_.takeResult(forced)) {
        finishExecute({{forced}, "price: result forced"}, Bytes{}, link);
        return;
    }
    finishExecute(executor_.setPrice(pendingExecute_.data, text.data(), textOk, link.now()), Bytes{}, link);
}

void Zelvar15Model::finishExecute(Zelvar15Executor::Outcome outcome, Bytes ack, DeviceLink& link) {
    std::uint8_t status = 0;
    // The status byte is the one after the result (cancelling a sale sends its status first).
    const std::size_t statusAt = pendingExecute_.code == 0x12 ? 0 : 1;
    if (faults_.takeStatus(status)) {
        // A forced status overwrites the byte in place, or is appended when the reply is too
        // short: for a code other than 0x12, a lone 00 with status 05 becomes 00 05.
        if (outcome.reply.size() > statusAt) outcome.reply[statusAt] = status;
        else outcome.reply.push_back(status);
    }
    if (faults_.take(Zelvar15Fault::NoResult)) {
        outcome.text += " (no result: fault)";
        outcome.reply.clear();
    }
    pendingExecute_.reply = outcome.reply;
    // The record keeps the reply as the register gave it, before the line faults below alter what
    // is sent.
    executes_.push_back(pendingExecute_);
    note("execute " + hex(Bytes{pendingExecute_.code}) + " " + outcome.text + " -> " +
         (outcome.reply.empty() ? std::string("nothing") : hex(outcome.reply)));
    // What the line makes of the answer (the register did its part).
    Bytes sent = std::move(ack);
    sent.insert(sent.end(), outcome.reply.begin(), outcome.reply.end());
    if (!sent.empty() && !outcome.reply.empty()) {
        std::uint8_t mask = 0;
        if (faults_.takeFlip(mask)) {
            // The index skips the acknowledgement: it is 1 when one precedes the answer and 0 for
            // a price, whose acknowledgement went out earlier.
            sent[sent.size() - outcome.reply.size()] ^= mask;
            note("its first answer byte arrives as " + hex(Bytes{sent[sent.size() - outcome.reply.size()]}) + " (fault)");
        }
    }
    // Code 0x02 is left out because onExecuteBlock() already consumed these two faults for it, and
    // taking them here would count them twice.
    if (!sent.empty() && pendingExecute_.code != 0x02) {
        if (faults_.take(Zelvar15Fault::LostExecuteAck)) {
            note("its acknowledgement and answer are lost (fault)");
            return;
        }
        if (faults_.take(Zelvar15Fault::SpoiltExecuteAck)) {
            sent[0] ^= 0xFF;
            note("its acknowledgement arrives spoilt (fault)");
        }
    }
    if (!sent.empty()) reply(link, sent);
}

// ---- unsolicited messages ----

Bytes Zelvar15Model::barcodeMessage(const std::string& digits, int fromDevice, std::string& twelve) const {
    // Non-digits are dropped, the first twelve digits kept and shorter codes padded on the left,
    // so 4601 becomes 000000004601. The message is ten bytes: three of address, six of BCD and the
    // complemented sum of those nine.
    twelve.clear();
    for (char c : digits)
        if (c >= '0' && c <= '9') twelve += c;
    if (twelve.size() > 12) twelve.resize(12);
    twelve.insert(0, 12 - twelve.size(), '0');
    const int sender = fromDevice < 0 ? deviceNumber_ : fromDevice;
    const std::array<std::uint8_t, 3> address = addressOf(sender);
    Bytes block(address.begin(), address.end());
    for (std::size_t i = 0; i < 12; i += 2)
        block.push_back(static_cast<std::uint8_t>((twelve[i] - '0') << 4 | (twelve[i + 1] - '0')));
    block.push_back(static_cast<std::uint8_t>(~plainSum(block.data(), block.size())));
    return block;
}

void Zelvar15Model::sendBarcode(const std::string& digits, int fromDevice) {
    if (!link_) return;
    std::string twelve;
    const Bytes block = barcodeMessage(digits, fromDevice, twelve);
    note("barcode " + twelve + " from device " + std::to_string(fromDevice < 0 ? deviceNumber_ : fromDevice));
    traffic_.bytesOut += block.size();
    link_->send(block);
}

void Zelvar15Model::sendBarcodeInReply(const std::string& digits, std::size_t afterBytes, int fromDevice) {
    BarcodeInReply b;
    b.message = barcodeMessage(digits, fromDevice, b.twelve);
    b.sender = fromDevice < 0 ? deviceNumber_ : fromDevice;
    // The offset counts reply bytes from the previous spliced message, or from the next reply when
    // nothing is queued ahead, and may reach over several replies.
    b.afterBytes = afterBytes;
    inReply_.push_back(std::move(b));
}

void Zelvar15Model::sendRandomBarcodesInReplies(std::uint32_t seed, int count, std::size_t spread) {
    randomState_ = seed * 2654435761u + 1;
    randomLeft_ = count > 0 ? count : 0;
    randomSpread_ = spread ? spread : 1;
    // With messages already queued nothing is armed here; spliceBarcodes() does it once the queue
    // has drained.
    if (inReply_.empty()) armRandomBarcode();
}

void Zelvar15Model::armRandomBarcode() {
    if (randomLeft_ <= 0) return;
    --randomLeft_;
    const auto next = [this] {   // a 64-bit linear congruential step, upper bits
        randomState_ = randomState_ * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so the upper 31 are used.
        return static_cast<std::uint32_t>(randomState_ >> 33);
    };
    std::string digits;
    for (int i = 0; i < 12; ++i) digits += static_cast<char>('0' + next() % 10);
    sendBarcodeInReply(digits, next() % randomSpread_);
}

void Zelvar15Model::spliceBarcodes(Bytes& bytes) {
    std::size_t at = 0, spliced = 0;   // spliced: message bytes put in so far
    while (!inReply_.empty()) {
        BarcodeInReply& b = inReply_.front();
        // An offset beyond this reply is reduced by the bytes that remain and waits for the next
        // one. With 3 bytes left, 4 becomes 1, while exactly 3 puts the message at the end.
        if (b.afterBytes > bytes.size() - at) {
            b.afterBytes -= bytes.size() - at;
            return;
        }
        at += b.afterBytes;
        const std::size_t replyBytes = bytes.size() - spliced;
        note("barcode " + b.twelve + " from device " + std::to_string(b.sender) + ", amid a reply: after " +
             std::to_string(at - spliced) + " of its " + std::to_string(replyBytes) + " bytes");
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), b.message.begin(), b.message.end());
        // Stepping past the inserted message keeps the next offset counting reply bytes alone. In
        // a 5-byte reply, offsets 2 and 1 place the messages after reply bytes 2 and 3.
        at += b.message.size();
        spliced += b.message.size();
        barcodesInReplies_.push_back(b.twelve);
        inReply_.pop_front();
        // Arming inside the loop lets the next random barcode land in this same reply. The loop
        // still ends, as each arming uses up one of the remaining count.
        if (inReply_.empty()) armRandomBarcode();
    }
}

void Zelvar15Model::sendPrintRequest() {
    if (!link_) return;
    note("print request");
    ++traffic_.bytesOut;
    link_->sendByte(0xFF);
}

void Zelvar15Model::schedulePeriodic(std::uint64_t& generation, std::uint32_t periodMs, std::function<void()> send) {
    // The generation is raised before the early return, so a period of 0 stops a running series.
    const std::uint64_t mine = ++generation;
    if (!link_ || periodMs == 0) return;
    periodicTick(&generation, mine, periodMs, std::move(send));
}

void Zelvar15Model::periodicTick(std::uint64_t* generation, std::uint64_t mine, std::uint32_t periodMs,
                                 std::function<void()> send) {
    // Each tick schedules the next one itself, after sending. The generation is passed by pointer
    // so that a pending tick sees later changes, which means the model must outlive its ticks.
    link_->schedule(periodMs, [this, generation, mine, periodMs, send] {
        if (*generation != mine) return;   // stopped or replaced
        send();
        periodicTick(generation, mine, periodMs, send);
    });
}

void Zelvar15Model::sendBarcodeEvery(std::uint32_t periodMs, const std::string& digits) {
    schedulePeriodic(barcodeGeneration_, periodMs, [this, digits] { sendBarcode(digits); });
}

void Zelvar15Model::sendPrintRequestEvery(std::uint32_t periodMs) {
    schedulePeriodic(printGeneration_, periodMs, [this] { sendPrintRequest(); });
}

}  // namespace sim
