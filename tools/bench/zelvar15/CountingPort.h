// A platform::SerialPort that passes everything to another one and counts
// the bytes each way, the writes and among them the link headers of the
// register "ЗЕЛВАР-15" (8 bytes whose last is the inverted sum of the rest).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/SerialPort.h"
#include "tools/bench/ForwardingPort.h"

namespace bench {

// Running totals that CountingPort only ever adds to; a measurement starts afresh when the owner
// assigns a new WireStats over it. Bytes are those the wrapped port reported as moved, not those
// asked for.
struct WireStats {
    std::uint64_t bytesOut = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t headers = 0;
    std::uint64_t writes = 0;
};

class CountingPort : public ForwardingPort {
public:
    CountingPort(std::unique_ptr<platform::SerialPort> port, WireStats& stats)
        : ForwardingPort(std::move(port)), stats_(stats) {}

    std::size_t read(std::uint8_t* buffer, std::size_t n) override {
        const std::size_t got = ForwardingPort::read(buffer, n);
        stats_.bytesIn += got;
        return got;
    }
    std::size_t write(const std::uint8_t* data, std::size_t n) override {
        const std::size_t put = ForwardingPort::write(data, n);
        stats_.bytesOut += put;
        ++stats_.writes;
        if (n == 8) {
            unsigned sum = 0;
            for (int i = 0; i < 7; ++i) sum += data[i];
            if (static_cast<std::uint8_t>(~sum) == data[7]) ++stats_.headers;
        }
        return put;
    }

private:
    WireStats& stats_;
};

}  // namespace bench
