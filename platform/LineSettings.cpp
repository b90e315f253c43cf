/*
 * Derives wire timing, a one-line summary and equality from the settings, and changes none of
 * them. byteTimeUs builds on bitsPerByte. describe leaves out xonChar and xoffChar, so settings
 * that differ under operator== can print the same text.
 */
#include "platform/LineSettings.h"

#include <sstream>

namespace platform {

double LineSettings::bitsPerByte() const {
    // The leading 1.0 is the start bit; 8 data bits with even parity and two stop bits give 12.
    double bits = 1.0 + dataBits + (parity == Parity::None ? 0.0 : 1.0);
    switch (stopBits) {
    case StopBits::One: bits += 1.0; break;
    case StopBits::OnePointFive: bits += 1.5; break;
    case StopBits::Two: bits += 2.0; break;
    }
    return bits;
}

double LineSettings::byteTimeUs() const {
    // A baud of 0 counts as 1 to avoid dividing by zero. 8N1 at 9600 gives 10 * 1e6 / 9600, about
    // 1042 microseconds.
    const double rate = baud ? static_cast<double>(baud) : 1.0;
    return bitsPerByte() * 1e6 / rate;
}

std::string LineSettings::describe() const {
    // Indexed by enum value, so both tables must keep the order of Parity and StopBits.
    static const char kParity[] = {'N', 'O', 'E', 'M', 'S'};
    static const char* const kStop[] = {"1", "1.5", "2"};
    auto sw = [](const std::optional<bool>& v) { return v ? (*v ? "on" : "off") : "keep"; };
    std::ostringstream os;
    os << baud << ' ' << int(dataBits) << kParity[static_cast<int>(parity)] << kStop[static_cast<int>(stopBits)]
       << " dtr=" << sw(dtr) << " rts=" << sw(rts) << " cts=" << sw(ctsFlow) << " xonxoff=" << sw(xonXoff);
    if (xonLim) os << " xonlim=" << *xonLim;
    if (xoffLim) os << " xofflim=" << *xoffLim;
    os << " queues=" << inQueue << '/' << outQueue << " timeouts=" << timeouts.readInterval << ','
       << timeouts.readTotalMultiplier << ',' << timeouts.readTotalConstant << ',' << timeouts.writeTotalMultiplier
       << ',' << timeouts.writeTotalConstant;
    return os.str();
}

bool LineSettings::operator==(const LineSettings& o) const {
    return baud == o.baud && dataBits == o.dataBits && parity == o.parity && stopBits == o.stopBits &&
           dtr == o.dtr && rts == o.rts && ctsFlow == o.ctsFlow && xonXoff == o.xonXoff && xonLim == o.xonLim &&
           xoffLim == o.xoffLim && xonChar == o.xonChar && xoffChar == o.xoffChar && inQueue == o.inQueue &&
           outQueue == o.outQueue && timeouts == o.timeouts;
}

}  // namespace platform
