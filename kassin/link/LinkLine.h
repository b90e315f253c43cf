// The line the register link applies at every open.
#pragma once

#include <cstdint>

#include "platform/LineSettings.h"

namespace kassin {

inline constexpr std::uint32_t kLinkQueueBytes = 512;

// baud, 8N1, XonLim and XoffLim 1, queues 512/512, time-outs: read interval
// 30 ms, read 3 ms a byte plus 100 ms, write 10 ms a byte plus 10 ms. Every
// other line flag (flow control, DTR, RTS) stays as the port reports it.
platform::LineSettings RegisterLineSettings(std::uint32_t baud);

}  // namespace kassin
