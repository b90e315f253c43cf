// Shared pieces of the fuzz targets: reading a fuzz input piece by piece, a
// device that answers the driver with bytes from the input (through the
// simulated serial port, in virtual time), a recorder that turns a real
// simulator's answers into an input of the same shape (seed corpora), and
// the checks that stop a run with a readable message.
//
// Wire input: one reply per driver write, each a length byte and that many
// bytes; a length byte of 255 means 255 bytes and another length byte after
// them (a longer reply). When the input runs out the device is silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/LineSettings.h"
#include "sim/core/DeviceModel.h"

namespace zvfuzz {

using sim::Bytes;

// A seed being recorded: the target's own bytes (operations, parameters) as
// it reads them, interleaved with the replies of a real simulator, in the
// order the target meets them.
class Recording {
public:
    void raw(const std::uint8_t* data, std::size_t n) {
        if (pieces_.empty() || pieces_.back().reply) pieces_.push_back({false, {}});
        pieces_.back().bytes.insert(pieces_.back().bytes.end(), data, data + n);
    }
    void newReply() { pieces_.push_back({true, {}}); }
    void toReply(const std::uint8_t* data, std::size_t n) {
        if (pieces_.empty() || !pieces_.back().reply) newReply();
        pieces_.back().bytes.insert(pieces_.back().bytes.end(), data, data + n);
    }
    Bytes bytes() const;

private:
    struct Piece {
        bool reply;
        Bytes bytes;
    };
    std::vector<Piece> pieces_;
};

// The bytes of one fuzz input, taken from the front. While recording, the
// bytes taken are written down as they are.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size, Recording* recording = nullptr)
        : p_(data), n_(size), recording_(recording) {}
    explicit Input(const Bytes& bytes, Recording* recording = nullptr)
        : Input(bytes.data(), bytes.size(), recording) {}

    bool empty() const { return n_ == 0; }
    std::size_t left() const { return n_; }
    // 0 when nothing is left.
    std::uint8_t byte() {
        if (n_ == 0) return 0;
        if (recording_) recording_->raw(p_, 1);
        --n_;
        return *p_++;
    }
    std::uint16_t word() {
        const std::uint8_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }
    // Up to n bytes (fewer at the end).
    Bytes take(std::size_t n) {
        if (n > n_) n = n_;
        Bytes out(p_, p_ + n);
        if (recording_ && n) recording_->raw(p_, n);
        p_ += n;
        n_ -= n;
        return out;
    }
    // One reply in the wire format above.
    Bytes reply() {
        Bytes out;
        for (;;) {
            if (empty()) return out;
            const std::uint8_t len = byte();
            const Bytes part = take(len);
            out.insert(out.end(), part.begin(), part.end());
            if (len != 255) return out;
        }
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    Recording* recording_;
};

// Appends one reply in the wire format.
inline void appendReply(Bytes& out, const Bytes& reply) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t len = reply.size() - at;
        if (len >= 255) {
            out.push_back(255);
            out.insert(out.end(), reply.begin() + static_cast<long>(at), reply.begin() + static_cast<long>(at + 255));
            at += 255;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(len));
        out.insert(out.end(), reply.begin() + static_cast<long>(at), reply.end());
        return;
    }
}

inline Bytes Recording::bytes() const {
    Bytes out;
    for (const Piece& p : pieces_) {
        if (p.reply)
            appendReply(out, p.bytes);
        else
            out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    }
    return out;
}

// ZV_FUZZ_TRACE=1 prints the driver's writes (">") and the device's replies
// ("<") of a run, to read what an input does.
inline bool tracing() {
    static const bool on = std::getenv("ZV_FUZZ_TRACE") != nullptr;
    return on;
}
inline void trace(char direction, const std::uint8_t* data, std::size_t n) {
    if (!tracing()) return;
    std::fprintf(stderr, "%c", direction);
    for (std::size_t i = 0; i < n; ++i) std::fprintf(stderr, " %02X", data[i]);
    std::fprintf(stderr, "\n");
}

// Answers every driver write (and every opening of the port) with the next
// reply of the input; sendNext() lets a target push a reply on the device's
// own account (unsolicited input).
class ScriptedDevice : public sim::DeviceModel {
public:
    explicit ScriptedDevice(Input& input) : input_(input) {}

    void onAttach(sim::DeviceLink& link) override { link_ = &link; }
    void onReceive(const std::uint8_t* data, std::size_t n, sim::DeviceLink& link) override {
        trace('>', data, n);
        if (input_.empty()) return;
        const Bytes r = input_.reply();
        trace('<', r.data(), r.size());
        if (!r.empty()) link.send(r);
    }
    // Opening the port is a reply's turn too (a device may greet it).
    void onHostOpen(sim::DeviceLink& link) override { onReceive(nullptr, 0, link); }
    void sendNext() {
        if (link_ == nullptr || input_.empty()) return;
        const Bytes r = input_.reply();
        trace('<', r.data(), r.size());
        if (!r.empty()) link_->send(r);
    }

private:
    Input& input_;
    sim::DeviceLink* link_ = nullptr;
};

// Runs a real simulator and writes down, per driver write, what it sent back
// (what it sends on a schedule counts towards the latest write) as the next
// reply of the recording; unsolicited() starts a reply for what the target
// makes the simulator send on its own (ScriptedDevice::sendNext() in a run).
class RecordingDevice : public sim::DeviceModel {
public:
    RecordingDevice(sim::DeviceModel& real, Recording& recording) : real_(real), recording_(recording), link_(*this) {}

    void onAttach(sim::DeviceLink& link) override {
        link_.outer = &link;
        real_.onAttach(link_);
    }
    void onReceive(const std::uint8_t* data, std::size_t n, sim::DeviceLink& link) override {
        link_.outer = &link;
        trace('>', data, n);
        recording_.newReply();
        real_.onReceive(data, n, link_);
    }
    void onLineSettings(const platform::LineSettings& s, sim::DeviceLink& link) override {
        link_.outer = &link;
        real_.onLineSettings(s, link_);
    }
    void onHostOpen(sim::DeviceLink& link) override {
        link_.outer = &link;
        recording_.newReply();
        real_.onHostOpen(link_);
    }
    void onHostClose(sim::DeviceLink& link) override {
        link_.outer = &link;
        real_.onHostClose(link_);
    }
    void unsolicited() { recording_.newReply(); }

private:
    struct Link : sim::DeviceLink {
        explicit Link(RecordingDevice& owner) : owner(owner) {}
        void send(const std::uint8_t* data, std::size_t n, std::uint32_t delayMs) override {
            trace('<', data, n);
            owner.recording_.toReply(data, n);
            outer->send(data, n, delayMs);
        }
        using sim::DeviceLink::send;
        ActionId schedule(std::uint32_t delayMs, Action action) override { return outer->schedule(delayMs, std::move(action)); }
        bool cancel(ActionId id) override { return outer->cancel(id); }
        std::uint64_t now() const override { return outer->now(); }
        platform::LineSettings lineSettings() const override { return outer->lineSettings(); }
        bool hostOpen() const override { return outer->hostOpen(); }
        RecordingDevice& owner;
        sim::DeviceLink* outer = nullptr;
    };

    sim::DeviceModel& real_;
    Recording& recording_;
    Link link_;
};

// A broken expectation: prints it and aborts, which libFuzzer reports as a
// crash with the input that caused it. The "ERROR:" line is what libFuzzer's
// fork mode (./run fuzz) copies into its log.
[[noreturn]] inline void fail(const char* target, const std::string& what) {
    std::fprintf(stderr, "\nZVFUZZ ERROR: %s: %s\n", target, what.c_str());
    std::fflush(stderr);
    std::abort();
}
#define ZV_FUZZ_EXPECT(target, cond, what)          \
    do {                                            \
        if (!(cond)) ::zvfuzz::fail(target, what);  \
    } while (0)

// Findings already filed and not yet fixed in the driver code. The smoke run
// of `./run test` sets ZV_FUZZ_TOLERATE_KNOWN=1 so that it passes until they
// are fixed; `./run fuzz` leaves it unset and reports them. Each use names
// the finding; remove the use with the fix.
inline bool tolerateKnown() {
    static const bool on = [] {
        const char* v = std::getenv("ZV_FUZZ_TOLERATE_KNOWN");
        return v != nullptr && *v != '\0' && *v != '0';
    }();
    return on;
}

// Printable text of bytes for messages.
inline std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

}  // namespace zvfuzz
