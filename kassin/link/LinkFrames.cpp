/*
 * Builds the 8-byte frames and check bytes that RegisterLink sends and compares. A header closes
 * with the inverted sum of its first seven bytes, an execute block with the plain sum.
 */
#include "kassin/link/LinkFrames.h"

namespace kassin {

std::uint8_t PlainSum(const std::uint8_t* bytes, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    // The cast keeps the low 8 bits: 0xFF + 0x02 = 0x101 gives 0x01.
    return static_cast<std::uint8_t>(sum);
}

std::uint8_t InvertedSum(const std::uint8_t* bytes, std::size_t count) {
    return static_cast<std::uint8_t>(~PlainSum(bytes, count));
}

HeaderFrame BuildHeader(const DeviceAddressBytes& address, std::uint8_t command, std::uint16_t memoryAddress,
                        std::uint8_t count) {
    HeaderFrame h{address[0], address[1], address[2], command, static_cast<std::uint8_t>(memoryAddress >> 8),
                  static_cast<std::uint8_t>(memoryAddress & 0xFF), count, 0};
    h[7] = InvertedSum(h.data(), 7);
    return h;
}

ExecuteFrame BuildExecuteBlock(std::uint8_t code, const ExecuteData& data) {
    ExecuteFrame b{code, data[0], data[1], data[2], data[3], data[4], data[5], 0};
    b[7] = PlainSum(b.data(), 7);
    return b;
}

DeviceAddressBytes DeviceAddressFor(std::int64_t number) {
    // Negated as unsigned, because the smallest int64 has no positive counterpart.
    std::uint64_t n = number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    DeviceAddressBytes address{0, 0, 0};
    // Fills the last byte first, two digits a turn: 1234567 gives 0x67, 0x45, 0x23, and the 1 is
    // left over.
    for (int i = 2; i >= 0; --i) {
        const unsigned units = static_cast<unsigned>(n % 10);
        n /= 10;
        const unsigned tens = static_cast<unsigned>(n % 10);
        n /= 10;
        address[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(tens << 4 | units);
    }
    return address;
}

}  // namespace kassin
