// The fixed serial line of the display and the timing of its port object.
#pragma once

#include <cstdint>

#include "platform/LineSettings.h"

namespace dislet {

inline constexpr uint32_t kReadTimeoutMs = 200;    // per byte
inline constexpr uint32_t kWriteTimeoutMs = 500;
inline constexpr uint32_t kWriteMsPerByte = 2;     // about twice a character's wire time at 9600
inline constexpr uint32_t kPollIntervalMs = 50;    // unsolicited input
inline constexpr int kReadBackLength = 40;         // bytes read after 04 01 54 17

// 9600 8N1, DTR and RTS on, no flow control, queues 2048/2048.
// Time-outs: a read of n bytes waits at most 200 * n ms (readTotalMultiplier
// 200, no interval or constant), so each one-byte read gives up after 200 ms;
// a write of n bytes gives up after 2 * n + 500 ms (the bytes' own wire time
// with room to spare, plus the 500 ms in which no byte could be handed over).
platform::LineSettings displayLineSettings();

}  // namespace dislet
