// A faulty cable between the computer and a simulated device: one fault,
// hitting one byte chosen beforehand (the n-th byte that crosses in one
// direction), in virtual time (SimulatedLine) or on a pty (PtyDevice).
//
// The six kinds:
//   drop       the byte is lost;
//   flip       some of its bits are inverted (a non-zero mask);
//   insert     a stray byte arrives just before it;
//   delay      it and every byte of the same direction that follows within
//              300 ... 2000 ms are held back, then delivered together;
//   duplicate  it arrives twice;
//   cut        the line is dead for 1 ... 5 s from that byte on (it too):
//              everything in both directions is lost.
// A seed picks the kind (or takes the one given), the direction, the byte
// and the fault's own values, the same way on every platform (splitmix64,
// no std distributions).
//
// LineFaults knows no clock: its owner passes each byte with the time it
// reaches the far end and delivers what comes back; held bytes are asked
// for with release() at heldUntilUs().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/DeviceModel.h"

namespace sim {

enum class FaultKind { Drop, Flip, Insert, Delay, Duplicate, Cut };
enum class FaultDirection { ToDevice, FromDevice };

inline constexpr FaultKind kAllFaultKinds[] = {FaultKind::Drop,  FaultKind::Flip,      FaultKind::Insert,
                                               FaultKind::Delay, FaultKind::Duplicate, FaultKind::Cut};

const char* faultKindName(FaultKind kind);            // "drop", "flip", ...
bool parseFaultKind(const std::string& text, FaultKind& kind);
const char* faultDirectionName(FaultDirection dir);   // "to-device", "from-device"
bool parseFaultDirection(const std::string& text, FaultDirection& dir);

struct LineFault {
    FaultKind kind = FaultKind::Drop;
    FaultDirection direction = FaultDirection::ToDevice;
    std::uint64_t atByte = 0;       // 0-based index among the bytes of `direction`
    std::uint8_t flipMask = 0x01;   // flip: the bits inverted
    std::uint8_t inserted = 0x00;   // insert: the stray byte
    std::uint32_t durationMs = 0;   // delay: the hold; cut: how long the line is dead
    std::string describe() const;   // "delay 750 ms at byte 12 from-device"
};

// What a seed may choose from. Unset kind: any of the six; unset direction:
// either. The byte is uniform in [0, window) of the chosen direction.
struct FaultChoice {
    std::optional<FaultKind> kind;
    std::optional<FaultDirection> direction;
    std::uint64_t windowToDevice = 1000;
    std::uint64_t windowFromDevice = 1000;
};

inline constexpr std::uint32_t kDelayMinMs = 300, kDelayMaxMs = 2000;
inline constexpr std::uint32_t kCutMinMs = 1000, kCutMaxMs = 5000;

LineFault randomFault(std::uint64_t seed, const FaultChoice& choice);

// splitmix64: a small, generator defined bit for bit (for seeds of seeds).
std::uint64_t splitMix64(std::uint64_t& state);

class LineFaults {
public:
    explicit LineFaults(LineFault fault) : fault_(fault) {}

    const LineFault& fault() const { return fault_; }

    // One byte of `dir` reaching the far end at nowUs. Appends what arrives
    // there now, in order: nothing (dropped, cut, held), the byte (perhaps
    // flipped), or two bytes (inserted, duplicated). Held bytes whose time
    // has come go out first.
    void pass(FaultDirection dir, std::uint8_t byte, std::uint64_t nowUs, Bytes& out);

    // Delay: when the bytes held back in `dir` are due; none held: nullopt.
    std::optional<std::uint64_t> heldUntilUs(FaultDirection dir) const;
    // The held bytes of `dir` once nowUs has reached their time (else nothing).
    Bytes release(FaultDirection dir, std::uint64_t nowUs);

    bool fired() const { return fired_; }
    bool cutAt(std::uint64_t nowUs) const { return cutUntilUs_ && nowUs >= cutFromUs_ && nowUs < *cutUntilUs_; }
    std::uint64_t bytesSeen(FaultDirection dir) const { return seen_[index(dir)]; }
    std::uint64_t bytesLost() const { return lost_; }
    // What the fault did, one line per step ("12.345 ms: flip 0x41 of byte 7
    // to-device: 04 -> 45"); empty until it fired.
    const std::vector<std::string>& events() const { return events_; }

private:
    static int index(FaultDirection dir) { return dir == FaultDirection::ToDevice ? 0 : 1; }
    void note(std::uint64_t nowUs, const std::string& what);

    LineFault fault_;
    std::uint64_t seen_[2] = {0, 0};
    bool fired_ = false;
    std::uint64_t cutFromUs_ = 0;
    std::optional<std::uint64_t> cutUntilUs_;
    std::optional<std::uint64_t> heldUntilUs_;   // the delay's hold, in fault_.direction
    Bytes held_;
    std::uint64_t lost_ = 0;
    std::vector<std::string> events_;
};

}  // namespace sim
