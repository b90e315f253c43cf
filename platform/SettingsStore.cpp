/*
 * Typed access over the raw read and write of a store. Text is checked for control characters,
 * quoted where a reader would trim it, then written; integers travel as decimal text. A missing
 * key yields the caller's default, as does an integer that fails to parse.
 */
#include "platform/SettingsStore.h"

#include <climits>

namespace platform {

std::string SettingsStore::readString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) {
    std::optional<std::string> v = read(section, key);
    return v ? *v : defaultValue;
}

bool SettingsStore::writeString(const std::string& section, const std::string& key, const std::string& value) {
    if (!isStorableText(value)) return false;
    return write(section, key, fileFormOf(value));
}

bool SettingsStore::isStorableText(const std::string& value) {
    for (const char c : value) {
        // Unsigned, so that 1251 letters from 0x80 up do not turn negative and fail the test
        // below.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

std::string SettingsStore::fileFormOf(const std::string& value) {
    if (value.empty()) return value;
    auto changedByReader = [](char c) { return c == ' ' || c == '"' || c == '\''; };
    // The reader strips one pair of quotes, so 'a' in its own quotes must gain an outer pair to
    // survive.
    if (changedByReader(value.front()) || changedByReader(value.back())) return '"' + value + '"';
    return value;
}

int SettingsStore::readInt(const std::string& section, const std::string& key, int defaultValue) {
    std::optional<std::string> v = read(section, key);
    if (!v) return defaultValue;
    std::optional<int> n = parseDecimal(*v);
    return n ? *n : defaultValue;
}

bool SettingsStore::writeInt(const std::string& section, const std::string& key, int value) {
    return write(section, key, std::to_string(value));
}

std::optional<int> SettingsStore::parseDecimal(const std::string& text) {
    std::size_t i = 0, end = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < end && blank(text[i])) ++i;
    while (end > i && blank(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Blank text or a lone sign is no number, not 0.
    if (i == end) return std::nullopt;
    long long value = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Tested per digit so long input cannot overflow; the extra 1 admits -2147483648, while
        // unsigned 2147483648 fails the last check.
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace platform
