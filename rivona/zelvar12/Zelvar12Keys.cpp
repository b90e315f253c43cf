/*
 * Translates key names to register codes and back by a linear search of one table. Its names are
 * UTF-8 while callers use code page 1251, so each is converted before it is compared or returned.
 */
#include "rivona/zelvar12/Zelvar12Keys.h"

#include "common/Cp1251.h"

namespace rivona {
namespace {

struct KeyEntry {
    const char* utf8Name;
    std::uint8_t code;
};

const KeyEntry kKeys[] = {
    {"00", 0x0A}, {".", 0x0B},  {"1Д", 0x0C}, {"2В", 0x0D}, {"3Т", 0x0E}, {"4С", 0x0F}, {"%", 0x10},
    {"ВТ", 0x11}, {"-", 0x12},  {"+", 0x13},  {"*", 0x14},  {"/", 0x15},  {"=", 0x16},  {"СБ", 0x17},
    {"ФЦ", 0x18}, {"КН", 0x19}, {"КР", 0x1A}, {"КЛ", 0x1B}, {"КЧ", 0x1C}, {"КЗ", 0x1D}, {"НЛ", 0x1E},
    {"ВВ", 0x1F}, {"^", 0x27},  {"0", 0x30},  {"1", 0x31},  {"2", 0x32},  {"3", 0x33},  {"4", 0x34},
    {"5", 0x35},  {"6", 0x36},  {"7", 0x37},  {"8", 0x38},  {"9", 0x39},
};

}  // namespace

std::optional<std::uint8_t> KeyCode(const std::string& name) {
    for (const KeyEntry& k : kKeys)
        if (text::utf8ToCp1251(k.utf8Name) == name) return k.code;
    return std::nullopt;
}

std::string KeyName(std::uint8_t code) {
    for (const KeyEntry& k : kKeys)
        if (k.code == code) return text::utf8ToCp1251(k.utf8Name);
    return {};
}

std::vector<std::uint8_t> KeySequenceCodes(const std::string& sequence) {
    std::vector<std::uint8_t> codes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = sequence.find(',', start);
        const std::string piece = sequence.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // ".,00" gives 0x0B, 0x0A. An empty piece, as from an empty sequence, matches no key and
        // adds nothing.
        if (auto code = KeyCode(piece)) codes.push_back(*code);
        // Must come before the step below: npos + 1 wraps to 0 and the scan would start over
        // without end.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return codes;
}

}  // namespace rivona
