/*
 * Derives one line fault from a seed and applies it to the bytes that cross the line. Bytes are
 * counted per direction in pass(), and the fault fires once, when the count in its direction meets
 * atByte. From then on bytes go through unchanged unless the fault left a state behind: a hold,
 * ended by release() or by the next pass() at or after its time, or a cut window compared with the
 * time given. The owner supplies the time on each call, so the result depends on its arguments
 * alone.
 */
#include "sim/core/LineFaults.h"

#include <cstdio>

namespace sim {
namespace {

struct KindName {
    FaultKind kind;
    const char* name;
};

constexpr KindName kKindNames[] = {{FaultKind::Drop, "drop"},   {FaultKind::Flip, "flip"},
                                   {FaultKind::Insert, "insert"}, {FaultKind::Delay, "delay"},
                                   {FaultKind::Duplicate, "duplicate"}, {FaultKind::Cut, "cut"}};

// Uniform in [0, n) (n > 0); the tiny modulo bias does not matter here.
std::uint64_t below(std::uint64_t& state, std::uint64_t n) { return n ? splitMix64(state) % n : 0; }

std::string hex2(std::uint8_t b) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    return buf;
}

}  // namespace

// The state moves on by a fixed step and the result is a scrambled copy of it. The unsigned
// arithmetic wraps modulo 2^64, which the language defines, so a seed gives the same sequence on
// each platform.
std::uint64_t splitMix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

const char* faultKindName(FaultKind kind) {
    for (const auto& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "?";
}

// Matches the whole name, case included; kind is left untouched when nothing matches.
bool parseFaultKind(const std::string& text, FaultKind& kind) {
    for (const auto& k : kKindNames)
        if (text == k.name) {
            kind = k.kind;
            return true;
        }
    return false;
}

const char* faultDirectionName(FaultDirection dir) {
    return dir == FaultDirection::ToDevice ? "to-device" : "from-device";
}

bool parseFaultDirection(const std::string& text, FaultDirection& dir) {
    if (text == "to-device") dir = FaultDirection::ToDevice;
    else if (text == "from-device") dir = FaultDirection::FromDevice;
    else return false;
    return true;
}

std::string LineFault::describe() const {
    std::string s = faultKindName(kind);
    switch (kind) {
    case FaultKind::Flip: s += " mask " + hex2(flipMask); break;
    case FaultKind::Insert: s += " byte " + hex2(inserted); break;
    case FaultKind::Delay:
    case FaultKind::Cut: s += " " + std::to_string(durationMs) + " ms"; break;
    default: break;
    }
    return s + " at byte " + std::to_string(atByte) + " " + faultDirectionName(direction);
}

LineFault randomFault(std::uint64_t seed, const FaultChoice& choice) {
    std::uint64_t state = seed;
    LineFault f;
    // Every draw is made whatever was given, so that a seed picks the same
    // moment with the kind fixed as with the kind mixed.
    const std::uint64_t kindDraw = below(state, 6);
    const std::uint64_t dirDraw = below(state, 2);
    f.kind = choice.kind ? *choice.kind : kAllFaultKinds[kindDraw];
    f.direction = choice.direction ? *choice.direction
                                   : (dirDraw ? FaultDirection::FromDevice : FaultDirection::ToDevice);
    const std::uint64_t window =
        f.direction == FaultDirection::ToDevice ? choice.windowToDevice : choice.windowFromDevice;
    // A window of 0 is treated as 1 and gives byte 0. below() makes no draw for 0, which would
    // shift the values drawn after it.
    f.atByte = below(state, window ? window : 1);
    // 1 plus 0 ... 254 is never 0, so a flip always changes the byte.
    f.flipMask = static_cast<std::uint8_t>(1 + below(state, 255));
    f.inserted = static_cast<std::uint8_t>(below(state, 256));
    // One draw serves both ranges, ends included: 5000 gives a delay of 300 + 5000 % 1701 = 1898
    // ms, or a cut of 1000 + 5000 % 4001 = 1999 ms.
    const std::uint64_t duration = below(state, 1u << 20);
    if (f.kind == FaultKind::Delay) f.durationMs = kDelayMinMs + static_cast<std::uint32_t>(duration % (kDelayMaxMs - kDelayMinMs + 1));
    if (f.kind == FaultKind::Cut) f.durationMs = kCutMinMs + static_cast<std::uint32_t>(duration % (kCutMaxMs - kCutMinMs + 1));
    return f;
}

void LineFaults::note(std::uint64_t nowUs, const std::string& what) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f ms: ", nowUs / 1000.0);
    events_.push_back(t + what);
}

void LineFaults::pass(FaultDirection dir, std::uint8_t byte, std::uint64_t nowUs, Bytes& out) {
    // Counted before any check, so bytes that are lost or held still use up an index.
    const std::uint64_t n = seen_[index(dir)]++;
    // Held bytes go out before the current one, which keeps the order; the hold is then over and
    // this byte passes normally.
    if (heldUntilUs_ && dir == fault_.direction && nowUs >= *heldUntilUs_) {
        const Bytes held = release(dir, nowUs);
        out.insert(out.end(), held.begin(), held.end());
    }
    // No direction is checked here: a cut takes bytes both ways. These further losses are only
    // counted, without an event line.
    if (cutAt(nowUs)) {
        ++lost_;
        return;
    }
    if (heldUntilUs_ && dir == fault_.direction) {
        held_.push_back(byte);
        return;
    }
    if (fired_ || dir != fault_.direction || n != fault_.atByte) {
        out.push_back(byte);
        return;
    }
    // Set before the fault acts, so no later byte can trigger it again.
    fired_ = true;
    const std::string at = " byte " + std::to_string(n) + " " + faultDirectionName(dir);
    switch (fault_.kind) {
    case FaultKind::Drop:
        ++lost_;
        note(nowUs, "drop" + at + ": " + hex2(byte));
        return;
    case FaultKind::Flip: {
        const auto flipped = static_cast<std::uint8_t>(byte ^ fault_.flipMask);
        out.push_back(flipped);
        note(nowUs, "flip " + hex2(fault_.flipMask) + " of" + at + ": " + hex2(byte) + " -> " + hex2(flipped));
        return;
    }
    case FaultKind::Insert:
        out.push_back(fault_.inserted);
        out.push_back(byte);
        note(nowUs, "insert " + hex2(fault_.inserted) + " before" + at + " (" + hex2(byte) + ")");
        return;
    case FaultKind::Duplicate:
        out.push_back(byte);
        out.push_back(byte);
        note(nowUs, "duplicate" + at + ": " + hex2(byte));
        return;
    case FaultKind::Delay:
        // Milliseconds to microseconds: 750 ms from 12,000 us is due at 762,000 us.
        heldUntilUs_ = nowUs + std::uint64_t(fault_.durationMs) * 1000;
        held_.push_back(byte);
        note(nowUs, "delay " + std::to_string(fault_.durationMs) + " ms from" + at + " (" + hex2(byte) + ")");
        return;
    case FaultKind::Cut:
        cutFromUs_ = nowUs;
        // The end is exclusive: a byte arriving exactly then gets through.
        cutUntilUs_ = nowUs + std::uint64_t(fault_.durationMs) * 1000;
        ++lost_;
        note(nowUs, "cut " + std::to_string(fault_.durationMs) + " ms from" + at + " (" + hex2(byte) + ")");
        return;
    }
}

std::optional<std::uint64_t> LineFaults::heldUntilUs(FaultDirection dir) const {
    if (dir != fault_.direction) return std::nullopt;
    return heldUntilUs_;
}

// Hands the bytes over once: the swap empties held_ and the hold is reset, so a second call
// returns nothing.
Bytes LineFaults::release(FaultDirection dir, std::uint64_t nowUs) {
    if (!heldUntilUs_ || dir != fault_.direction || nowUs < *heldUntilUs_) return {};
    Bytes held;
    held.swap(held_);
    heldUntilUs_.reset();
    note(nowUs, "release " + std::to_string(held.size()) + " held byte(s) " + faultDirectionName(dir));
    return held;
}

}  // namespace sim
