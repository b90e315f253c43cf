// The 1251 codec on any bytes: every 1251 text survives the trip through
// UTF-16 and through UTF-8 unchanged, any UTF-16 units and any bytes read as
// UTF-8 convert without fault, one byte per unit (at most one per UTF-8
// sequence), and a unit that has a byte comes back from that byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "common/Cp1251.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* kTarget = "cp1251";
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::u16string units = text::fromCp1251(bytes);
    ZV_FUZZ_EXPECT(kTarget, units.size() == bytes.size(), "one UTF-16 unit per byte");
    ZV_FUZZ_EXPECT(kTarget, text::toCp1251(units) == bytes, "1251 -> UTF-16 -> 1251 changes the text: " + zvfuzz::hex(bytes));
    ZV_FUZZ_EXPECT(kTarget, text::utf8ToCp1251(text::cp1251ToUtf8(bytes)) == bytes,
                   "1251 -> UTF-8 -> 1251 changes the text: " + zvfuzz::hex(bytes));

    // The same bytes as UTF-16 units (little-endian pairs).
    std::u16string other;
    for (std::size_t i = 0; i + 1 < size; i += 2) other.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    const std::string narrowed = text::toCp1251(other);
    ZV_FUZZ_EXPECT(kTarget, narrowed.size() == other.size(), "one byte per UTF-16 unit");
    for (std::size_t i = 0; i < other.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(narrowed[i]);
        ZV_FUZZ_EXPECT(kTarget, b == text::utf16ToCp1251(other[i]), "toCp1251 differs from utf16ToCp1251");
        if (b != '?')
            ZV_FUZZ_EXPECT(kTarget, text::cp1251ToUtf16(b) == other[i], "a unit does not come back from its byte");
    }

    // The same bytes as (possibly broken) UTF-8.
    const std::string fromUtf8 = text::utf8ToCp1251(bytes);
    ZV_FUZZ_EXPECT(kTarget, fromUtf8.size() <= bytes.size(), "UTF-8 gave more bytes than it had");
    return 0;
}
