/*
 * Fills in the settings that RegisterLink::OpenPort applies; its time-outs decide how long a
 * missing answer costs, for one byte about 3 * 1 + 100 = 103 ms.
 */
#include "kassin/link/LinkLine.h"

namespace kassin {

platform::LineSettings RegisterLineSettings(std::uint32_t baud) {
    platform::LineSettings s;
    s.baud = baud;
    s.dataBits = 8;
    s.parity = platform::Parity::None;
    s.stopBits = platform::StopBits::One;
    s.xonLim = 1;
    s.xoffLim = 1;
    s.inQueue = kLinkQueueBytes;
    s.outQueue = kLinkQueueBytes;
    s.timeouts.readInterval = 30;
    s.timeouts.readTotalMultiplier = 3;
    s.timeouts.readTotalConstant = 100;
    s.timeouts.writeTotalMultiplier = 10;
    s.timeouts.writeTotalConstant = 10;
    return s;
}

}  // namespace kassin
