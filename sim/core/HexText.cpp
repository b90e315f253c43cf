/*
 * Builds the text by appending two-digit groups, each after the first preceded by a blank; no
 * bytes give an empty string.
 */
#include "sim/core/HexText.h"

#include <cstdio>

namespace sim {

std::string hexText(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) out += ' ';
        out += buf;
    }
    return out;
}

}  // namespace sim
