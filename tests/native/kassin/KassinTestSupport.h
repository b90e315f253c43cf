// Shared pieces of the kassin native tests: the register link on a simulated
// COM port with the simulated register at the far end (virtual time), the
// alerts recorded, and the computer's wire traffic as readable requests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "kassin/commands/Zelvar15Register.h"
#include "sim/core/VirtualSystem.h"
#include "sim/zelvar15/Zelvar15Model.h"
#include "sim/zelvar15/Zelvar15Tape.h"

namespace ktest {

using sim::Bytes;
using Strings = std::vector<std::string>;

inline constexpr int kPort = 1;

inline std::string u8(const char* utf8) { return text::utf8ToCp1251(utf8); }

inline Bytes hexBytes(const std::string& hex) {
    Bytes out;
    unsigned v = 0;
    int n = 0, used = 0;
    while (std::sscanf(hex.c_str() + used, "%2x%n", &v, &n) == 1) {
        out.push_back(static_cast<std::uint8_t>(v));
        used += n;
        while (hex[static_cast<std::size_t>(used)] == ' ') ++used;
    }
    return out;
}

inline std::string hexText(const std::uint8_t* d, std::size_t n) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", d[i]);
        out += buf;
    }
    return out;
}
inline std::string hexText(const Bytes& b) { return hexText(b.data(), b.size()); }

inline std::uint8_t sum8(const Bytes& b, std::size_t n) {
    unsigned s = 0;
    for (std::size_t i = 0; i < n; ++i) s += b[i];
    return static_cast<std::uint8_t>(s);
}

// The computer's writes as requests:
//   "R1 0014 x1"   read header (read command, address, count field)
//   "W2 0043 =02"  byte-write header
//   "W8 0000 x16"  block-write header, then "B <data and check byte>"
//   "CHECK", "SPEED xF8", "FM", "TIME", "DATE", "PAPER"
//   "X 02 | 00 00 00 01 23 40"  an execute block (its 0xFF prefix header is left out; "PREFIX" when no block followed)
//   "T <16 bytes and their sum>"  the text block after execute 02 (two writes)
inline Strings requests(const sim::SimulatedLine& line) {
    Strings out;
    const std::vector<Bytes> frames = line.framesToDevice();
    bool prefix = false, textNext = false, blockNext = false;
    char buf[64];
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Bytes& f = frames[i];
        const bool header = f.size() == 8 && static_cast<std::uint8_t>(~sum8(f, 7)) == f[7];
        if (prefix && !header && f.size() == 8) {
            out.push_back("X " + hexText(f.data(), 1) + " | " + hexText(f.data() + 1, 6));
            textNext = f[0] == 0x02;
            prefix = false;
            continue;
        }
        if (prefix) out.push_back("PREFIX");
        prefix = false;
        // The text block goes in two writes: its 16 bytes, then their sum.
        if (textNext && f.size() == 16 && i + 1 < frames.size() && frames[i + 1].size() == 1) {
            out.push_back("T " + hexText(f) + " " + hexText(frames[i + 1]));
            ++i;
            textNext = false;
            continue;
        }
        if (blockNext && !header) {
            out.push_back("B " + hexText(f));
            blockNext = false;
            continue;
        }
        textNext = blockNext = false;
        if (!header) {
            out.push_back("? " + hexText(f));
            continue;
        }
        const unsigned cmd = f[3], addr = f[4] << 8 | f[5], count = f[6];
        switch (cmd) {
        case 0x01: case 0x03: case 0x05: case 0x07:
            std::snprintf(buf, sizeof buf, "R%u %04X x%u", cmd, addr, count ? count : 256);
            break;
        case 0x02: case 0x04:
            std::snprintf(buf, sizeof buf, "W%u %04X =%02X", cmd, addr, count);
            break;
        case 0x06: case 0x08:
            std::snprintf(buf, sizeof buf, "W%u %04X x%u", cmd, addr, count ? count : 256);
            blockNext = true;
            break;
        case 0x00: std::snprintf(buf, sizeof buf, "CHECK"); break;
        case 0x0A: std::snprintf(buf, sizeof buf, "SPEED x%02X", count); break;
        case 0x09: std::snprintf(buf, sizeof buf, "FM"); break;
        case 0x0B: std::snprintf(buf, sizeof buf, "TIME"); break;
        case 0x0C: std::snprintf(buf, sizeof buf, "DATE"); break;
        case 0x0D: std::snprintf(buf, sizeof buf, "PAPER"); break;
        case 0xFF: prefix = true; continue;
        default: std::snprintf(buf, sizeof buf, "H%02X %04X x%u", cmd, addr, count); break;
        }
        out.push_back(buf);
    }
    if (prefix) out.push_back("PREFIX");
    return out;
}

// Concatenates request lists (a readable way to spell expected sequences).
inline Strings seq(std::initializer_list<Strings> parts) {
    Strings out;
    for (const Strings& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Strings times(int n, const Strings& part) {
    Strings out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The link and the commands against the simulated register on COM1.
struct RegisterFixture : ::testing::Test {
    sim::VirtualSystem sys{1000};
    sim::Zelvar15Model model;
    sim::SimulatedLine& line = sys.ports().attach(kPort, model);
    kassin::RecordingLinkAlerts alerts;
    kassin::Zelvar15Register reg{sys, alerts};
    kassin::RegisterLink& link = reg.link;
    sim::Zelvar15Tape tape{model.memory()};

    void SetUp() override {
        ASSERT_EQ(link.OpenLink(kPort, 0), 0);
        forget();
    }
    // Starts the wire log and the model's log afresh.
    void forget() {
        line.clearLog();
        model.clearLog();
    }
    Strings wire() const { return requests(line); }
    std::uint64_t now() { return sys.clock().now(); }
    sim::Zelvar15Memory& mem() { return model.memory(); }
    std::vector<std::uint8_t> settings(std::uint16_t address, std::size_t count) {
        return mem().read(sim::Zelvar15Space::Settings, address, count);
    }
    // The register's clock (by the link's virtual time).
    void clockAt(int day, int month, int year, int hour, int minute) {
        model.setNow(sim::ShortDateTime{day, month, year, hour, minute, 0});
    }
};

}  // namespace ktest
