/*
 * Fills in the one set of serial settings and time-outs with which DisplayPort opens the display's
 * port.
 */
#include "dislet/protocol/DisplayLine.h"

namespace dislet {

platform::LineSettings displayLineSettings() {
    platform::LineSettings s;
    s.baud = 9600;
    s.dataBits = 8;
    s.parity = platform::Parity::None;
    s.stopBits = platform::StopBits::One;
    s.dtr = true;
    s.rts = true;
    s.ctsFlow = false;
    s.xonXoff = false;
    s.inQueue = 2048;
    s.outQueue = 2048;
    s.timeouts.readInterval = 0;
    s.timeouts.readTotalMultiplier = kReadTimeoutMs;
    s.timeouts.readTotalConstant = 0;
    // Added per byte to the constant below: a 6-byte frame gets 2 * 6 + 500 = 512 ms.
    s.timeouts.writeTotalMultiplier = kWriteMsPerByte;
    s.timeouts.writeTotalConstant = kWriteTimeoutMs;
    return s;
}

}  // namespace dislet
