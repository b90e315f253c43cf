/*
 * Builds the 13-byte request frames and converts between numbers and packed BCD for the register's
 * protocol. BuildFrame takes its last byte from FrameCheckByte, and ClockAreaTime decodes each
 * clock field with FromBcdByte. The functions keep no state and leave range checks to their
 * callers.
 */
#include "rivona/zelvar12/Zelvar12Codec.h"

#include "common/Hex.h"

namespace rivona {

std::uint8_t FrameCheckByte(std::uint8_t command, std::uint8_t addressLow, std::uint8_t addressHigh,
                            std::uint8_t length) {
    // The two 0x0F terms are the fixed bytes BuildFrame puts before the check byte. Command 0x04,
    // address 0x1234 and length 2 sum to 0x6A, so the check byte is 0x95.
    const unsigned sum = unsigned(command) + addressLow + addressHigh + length + 0x0F + 0x0F;
    return static_cast<std::uint8_t>(0xFF - (sum & 0xFF));
}

Frame BuildFrame(std::uint8_t command, std::uint8_t addressLow, std::uint8_t addressHigh, std::uint8_t length) {
    return Frame{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, command, addressLow, addressHigh, length, 0x0F, 0x0F,
                 FrameCheckByte(command, addressLow, addressHigh, length)};
}

std::uint8_t SumLow(const std::uint8_t* data, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += data[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

Bytes ToBcd(std::uint64_t value, int digits) {
    Bytes out(static_cast<std::size_t>(digits / 2), 0);
    // Filled from the last byte backwards, two digits a pass: 1234 in six digits gives 00 12 34.
    for (int i = static_cast<int>(out.size()) - 1; i >= 0; --i) {
        const unsigned low = static_cast<unsigned>(value % 10);
        value /= 10;
        const unsigned high = static_cast<unsigned>(value % 10);
        value /= 10;
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((high << 4) | low);
    }
    return out;
}

std::string BcdDigits(const std::uint8_t* data, std::size_t n) { return common::hexDigits(data, n); }

std::uint64_t FromBcd(const std::uint8_t* data, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v * 10 + (data[i] >> 4)) * 10 + (data[i] & 0x0F);
    return v;
}

std::uint8_t ToBcdByte(int value) {
    // A negative value becomes 0 and hundreds are dropped, so 145 gives 0x45.
    if (value < 0) value = 0;
    return static_cast<std::uint8_t>(((value / 10 % 10) << 4) | (value % 10));
}

int FromBcdByte(std::uint8_t byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

DateTime ClockAreaTime(const std::uint8_t* bytes) {
    DateTime t;
    t.day = FromBcdByte(bytes[0]);
    t.month = FromBcdByte(bytes[1]);
    t.year = 2000 + FromBcdByte(bytes[2]);
    t.minute = FromBcdByte(bytes[3]);
    t.hour = FromBcdByte(bytes[4]);
    t.second = 0;
    return t;
}

}  // namespace rivona
